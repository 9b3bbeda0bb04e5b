#include "errorsXe/Error.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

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
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || plain == nullptr) return name;
  std::string out(plain);
  std::free(plain);
  return out;
}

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
  if (state == nullptr || pc_ == 0) return sym;
  auto on_line = [](void* data, uintptr_t, const char* file, int line, const char* function) -> int {
    auto* s = static_cast<Symbol*>(data);
    if (function == nullptr && file == nullptr) return 0;
    // The innermost entry (an inlined function, if any) is reported first; keep it.
    s->function = Demangle(function);
    s->file = file ? file : "unknown";
    s->line = line;
    s->known = true;
    return 1;
  };
  backtrace_pcinfo(state, pc_ - 1, on_line, [](void*, const char*, int) {}, &sym);
  if (!sym.known) {
    backtrace_syminfo(
        state, pc_ - 1,
        [](void* data, uintptr_t, const char* symname, uintptr_t, uintptr_t) {
          auto* s = static_cast<Symbol*>(data);
          if (symname == nullptr) return;
          s->function = Demangle(symname);
          s->file = "unknown";
          s->line = 0;
          s->known = true;
        },
        [](void*, const char*, int) {}, &sym);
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
  if (s.function == "unknown") return "unknown";
  return s.function + " " + s.file + ":" + std::to_string(s.line);
}

[[gnu::noinline]] stack stack::Capture(int skip) {
  void* buffer[kMaxDepth + 8];
  int want = kMaxDepth + skip + 1;
  if (want > kMaxDepth + 8) want = kMaxDepth + 8;
  int got = ::backtrace(buffer, want);
  stack out;
  for (int i = skip + 1; i < got && static_cast<int>(out.frames_.size()) < kMaxDepth; ++i)
    out.frames_.emplace_back(reinterpret_cast<std::uintptr_t>(buffer[i]));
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
  if (verb == "%s" || verb == "%v") return msg;
  if (verb == "%+v") return stack_ ? msg + stack_->Format("%+v") : msg;
  if (verb == "%q") return Quote(msg);
  return {};
}

[[gnu::noinline]] Error Error::New(std::string message) {
  auto rep = std::make_shared<fundamental>();
  rep->msg = std::move(message);
  rep->stack_ = std::make_shared<const stack>(stack::Capture(1));
  return Error(std::move(rep));
}

Error Error::Plain(std::string message) {
  auto rep = std::make_shared<fundamental>();
  rep->msg = std::move(message);
  return Error(std::move(rep));
}

const std::string& Error::message() const {
  static const std::string empty;
  return rep_ ? rep_->msg : empty;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace errorsXe
