// The library's error value: a message, and for errors made with New the call stack of the
// place that made it. An empty Error means success and costs one null pointer. Values are
// immutable once made and cheap to copy; they may be shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace errorsXe {

// One return address of a captured stack. Names are looked up from the address minus one
// (the call instruction), only when asked for; an address the symbol information does not
// know gives "unknown", "unknown" and 0.
class Frame {
 public:
  explicit Frame(std::uintptr_t pc) : pc_(pc) {}
  std::uintptr_t pc() const { return pc_; }
  std::string name() const;  // full function name
  std::string file() const;  // full source path
  int line() const;
  // Verbs: "%s" base file name, "%+s" name + "\n\t" + path, "%d" line, "%n" short name,
  // "%v" = "%s:%d", "%+v" = "%+s:%d"; any other verb writes nothing.
  std::string Format(std::string_view verb) const;
  std::string MarshalText() const;

 private:
  struct Symbol {
    std::string function, file;
    int line = 0;
    bool known = false;
  };
  Symbol lookup() const;
  std::uintptr_t pc_;
};

// Up to 32 return addresses, innermost first.
class stack {
 public:
  static constexpr int kMaxDepth = 32;
  // Captures the caller chain, dropping `skip` innermost frames besides this function's own.
  static stack Capture(int skip);
  const std::vector<Frame>& frames() const { return frames_; }
  // "%+v": every frame as "\n" + frame "%+v"; other verbs write nothing.
  std::string Format(std::string_view verb) const;

 private:
  std::vector<Frame> frames_;
};

// The error with a stack.
struct fundamental {
  std::string msg;
  std::shared_ptr<const stack> stack_;  // null for a plain error

  const std::string& Error() const { return msg; }
  // "%s", "%v": the message; "%+v": message and stack; "%q": quoted message; else nothing.
  std::string Format(std::string_view verb) const;
};

class Error {
 public:
  Error() = default;

  // An error carrying the call stack of the function that calls New.
  [[gnu::noinline]] static Error New(std::string message);
  // An error with a message only.
  static Error Plain(std::string message);

  explicit operator bool() const { return rep_ != nullptr; }
  bool ok() const { return rep_ == nullptr; }
  // The message; empty for success.
  const std::string& message() const;
  bool has_stack() const { return rep_ && rep_->stack_; }
  const fundamental* value() const { return rep_.get(); }
  std::string Format(std::string_view verb) const { return rep_ ? rep_->Format(verb) : std::string(); }

 private:
  explicit Error(std::shared_ptr<const fundamental> rep) : rep_(std::move(rep)) {}
  std::shared_ptr<const fundamental> rep_;
};

// A double-quoted string with C-style escapes, as "%q" writes it.
std::string Quote(std::string_view text);

}  // namespace errorsXe
