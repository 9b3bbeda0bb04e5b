// Internal to the decoders: UTF-8 output through a local buffer and the ASCII scan they share.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "util/CText.h"

namespace platform::charset {

// Builds UTF-8 through a small local buffer, so that the text grows by large appends; the
// output's capacity is reserved up front from a bound on its size. The text is a std::string or
// a conversion's own text; only the large appends need to know which.
class Utf8Out {
 public:
  Utf8Out(std::string& out, size_t bound) : text_(&out), append_(&AppendTo<std::string>) {
    if (bound > 0) out.reserve(out.size() + bound);
  }
  Utf8Out(util::CText& out, size_t bound) : text_(&out), append_(&AppendTo<util::CText>) {
    if (bound > 0) out.reserve(out.size() + bound);
  }
  ~Utf8Out() { Flush(); }
  Utf8Out(const Utf8Out&) = delete;
  Utf8Out& operator=(const Utf8Out&) = delete;

  void Put(char32_t cp) {
    if (end_ - p_ < 4) Flush();
    if (cp < 0x80) {
      *p_++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      *p_++ = static_cast<char>(0xC0 | (cp >> 6));
      *p_++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *p_++ = static_cast<char>(0xE0 | (cp >> 12));
      *p_++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p_++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *p_++ = static_cast<char>(0xF0 | (cp >> 18));
      *p_++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *p_++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p_++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  // A run of ASCII bytes, as it is.
  void PutRun(const char* bytes, size_t n) {
    if (n <= static_cast<size_t>(end_ - p_)) {
      std::memcpy(p_, bytes, n);
      p_ += n;
      return;
    }
    Flush();
    append_(text_, bytes, n);
  }
  void Flush() {
    append_(text_, buf_, static_cast<size_t>(p_ - buf_));
    p_ = buf_;
  }

 private:
  template <typename Text>
  static void AppendTo(void* text, const char* bytes, size_t n) {
    static_cast<Text*>(text)->append(bytes, n);
  }

  void* text_;
  void (*append_)(void* text, const char* bytes, size_t n);
  char buf_[1 << 14];
  char* p_ = buf_;
  char* const end_ = buf_ + sizeof buf_;
};

// The length of the run of ASCII bytes at the start of `bytes`.
inline size_t AsciiRun(const char* bytes, size_t n) {
  size_t i = 0;
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

}  // namespace platform::charset
