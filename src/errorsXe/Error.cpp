/*
 * Backs the error values with call stacks that are resolved lazily, and with C-style quoting.
 * Capture records raw return addresses through libbacktrace. A Frame resolves its function, file
 * and line only when formatted, merging debug line information with symbol-table names, and it
 * repeats the lookup on each call. Error::New attaches a captured stack to its message and Plain
 * does not; fundamental::Format picks the message, the stack or the quoted text by verb.
 */
#include "errorsXe/Error.h"

#include <backtrace.h>
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "util/Text.h"
#include "util/Unicode.h"

namespace errorsXe {
namespace {

backtrace_state* SymbolState() {
  // Created once, lazily: symbol tables are read only when a frame is formatted.
  static backtrace_state* state = backtrace_create_state(nullptr, /*threaded=*/1, nullptr, nullptr);
  return state;
}

std::string Demangle(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  // __cxa_demangle returns malloc'd memory, hence std::free. A name that does not demangle
  // (nonzero status) is returned as given.
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || plain == nullptr) return name;
  std::string out(plain);
  std::free(plain);
  return out;
}

// Trailing slashes go first, so "/a/b/" gives "b" and "///" gives "/". An empty path gives ".".
std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return ".";
  if (path == "/") return "/";
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Frame::Symbol Frame::lookup() const {
  Symbol sym;
  backtrace_state* state = SymbolState();
  if (state == nullptr || pc_ == 0) {
    sym.function = "unknown";
    sym.file = "unknown";
    return sym;
  }
  // The debug information gives the innermost (possibly inlined) function first, by its plain
  // name; the symbol table gives the full name of the function the code belongs to.
  struct Lines {
    Symbol innermost;
    int count = 0;
  } lines;
  auto on_line = [](void* data, uintptr_t, const char* file, int line, const char* function) -> int {
    auto* l = static_cast<Lines*>(data);
    // A report with neither file nor function carries nothing, so it is not counted.
    if (function == nullptr && file == nullptr) return 0;
    // Only the first report is kept, the innermost inline level; count records how many levels
    // came.
    if (l->count++ == 0) {
      l->innermost.function = Demangle(function);
      l->innermost.file = file ? file : "unknown";
      l->innermost.line = line;
      l->innermost.known = true;
    }
    return 0;
  };
  // pc_ - 1 lies inside the call instruction, so the line found is the call's and not the one
  // after it. Failures are ignored through the empty error callbacks.
  backtrace_pcinfo(state, pc_ - 1, on_line, [](void*, const char*, int) {}, &lines);
  std::string symbolName;
  backtrace_syminfo(
      state, pc_ - 1,
      [](void* data, uintptr_t, const char* symname, uintptr_t, uintptr_t) {
        if (symname != nullptr) *static_cast<std::string*>(data) = Demangle(symname);
      },
      [](void*, const char*, int) {}, &symbolName);
  if (lines.count > 0) {
    sym = lines.innermost;
    // With one level there is no inlining, so the symbol table's full name replaces the debug
    // information's plain name. With several levels the symbol names the outer function, so the
    // innermost name stays.
    if (lines.count == 1 && !symbolName.empty()) sym.function = symbolName;
    if (sym.function.empty()) sym.function = "unknown";
  } else if (!symbolName.empty()) {
    sym.function = symbolName;
    sym.file = "unknown";
    sym.line = 0;
    sym.known = true;
  }
  if (!sym.known) {
    sym.function = "unknown";
    sym.file = "unknown";
    sym.line = 0;
  }
  return sym;
}

std::string Frame::name() const { return lookup().function; }
std::string Frame::file() const { return lookup().file; }
int Frame::line() const { return lookup().line; }

std::string Frame::Format(std::string_view verb) const {
  if (verb == "%s") return BaseName(file());
  if (verb == "%+s") {
    Symbol s = lookup();
    return s.function + "\n\t" + s.file;
  }
  if (verb == "%d") return std::to_string(line());
  // Keeps what follows the last '/' and then the first '.', so "pkg/mod.Func" gives "Func". A name
  // with neither comes back whole.
  if (verb == "%n") {
    std::string n = name();
    auto slash = n.rfind('/');
    if (slash != std::string::npos) n = n.substr(slash + 1);
    auto dot = n.find('.');
    if (dot != std::string::npos) n = n.substr(dot + 1);
    return n;
  }
  if (verb == "%v") {
    Symbol s = lookup();
    return BaseName(s.file) + ":" + std::to_string(s.line);
  }
  if (verb == "%+v") {
    Symbol s = lookup();
    return s.function + "\n\t" + s.file + ":" + std::to_string(s.line);
  }
  return {};
}

std::string Frame::MarshalText() const {
  Symbol s = lookup();
  // An unresolved frame marshals as the single word unknown, not "unknown unknown:0".
  if (!s.known) return "unknown";
  return s.function + " " + s.file + ":" + std::to_string(s.line);
}

// noinline keeps Capture's own frame on the stack, so that skip + 1 drops exactly it and the
// requested callers.
[[gnu::noinline]] stack stack::Capture(int skip) {
  stack out;
  out.frames_.reserve(kMaxDepth);
  backtrace_state* state = SymbolState();
  if (state == nullptr) return out;
  // libbacktrace hands each frame's address already moved back into the call instruction; the
  // frames keep return addresses, so one is added back.
  backtrace_simple(
      state, skip + 1,  // this function and `skip` more
      [](void* data, uintptr_t pc) -> int {
        auto* frames = static_cast<std::vector<Frame>*>(data);
        frames->emplace_back(pc + 1);
        // Returning 1 stops the walk once kMaxDepth frames are held.
        return frames->size() >= static_cast<size_t>(kMaxDepth) ? 1 : 0;
      },
      [](void*, const char*, int) {}, &out.frames_);
  return out;
}

std::string stack::Format(std::string_view verb) const {
  std::string out;
  if (verb != "%+v") return out;
  for (const Frame& f : frames_) {
    out += '\n';
    out += f.Format("%+v");
  }
  return out;
}

std::string fundamental::Format(std::string_view verb) const {
  // Flags change nothing for the message alone ("%+s" is the message).
  if (verb == "%s" || verb == "%v" || verb == "%+s") return msg;
  // A plain error has no stack, so "%+v" gives the message alone.
  if (verb == "%+v") return stack_ ? msg + stack_->Format("%+v") : msg;
  if (verb == "%q") return Quote(msg);
  return {};
}

[[gnu::noinline]] Error Error::New(std::string message) {
  auto rep = std::make_shared<fundamental>();
  rep->msg = std::move(message);
  // Capture(1) drops New's own frame, which noinline keeps real, so the stack starts at New's
  // caller.
  rep->stack_ = std::make_shared<const stack>(stack::Capture(1));
  return Error(std::move(rep));
}

Error Error::Plain(std::string message) {
  auto rep = std::make_shared<fundamental>();
  rep->msg = std::move(message);
  return Error(std::move(rep));
}

const std::string& Error::message() const {
  // A static empty string lets an empty Error still return a reference.
  static const std::string empty;
  return rep_ ? rep_->msg : empty;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  char buf[16];
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t cp = util::NextCodePoint(text, pos);
    // NextCodePoint gives U+FFFD for an invalid byte. A real encoded U+FFFD is told apart by its
    // three bytes and is printed as it is.
    if (cp == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD") {
      // An invalid byte is written as a byte escape.
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[start]));
      out += buf;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    // Printable: letters, marks, numbers, punctuation, symbols and the ASCII blank.
    if (cp == ' ' || util::IsLetterMarkNumberPunctuationOrSymbol(cp)) {
      // Printable code points are copied as their original bytes, not re-encoded.
      out.append(text.substr(start, pos - start));
    } else if (cp < 0x20 || cp == 0x7f) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
      out += buf;
    } else if (cp < 0x10000) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
      out += buf;
    }
  }
  out += '"';
  return out;
}

}  // namespace errorsXe
