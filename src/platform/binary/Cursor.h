// A checked little-endian cursor over bytes. Every read is bounds-checked; a failed check
// throws errorsXe::RuntimeFault, so an offset read from a file can never index past the data.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "errorsXe/Fault.h"

namespace platform::binary {

class Cursor {
 public:
  Cursor() = default;
  explicit Cursor(std::string_view bytes) : data_(bytes) {}

  size_t pos() const { return pos_; }
  size_t size() const { return data_.size(); }
  size_t remaining() const { return data_.size() - pos_; }
  bool atEnd() const { return pos_ >= data_.size(); }
  std::string_view data() const { return data_; }

  void seek(size_t pos) {
    if (pos > data_.size()) Fail("seek", pos, 0);
    pos_ = pos;
  }
  void skip(size_t n) {
    need(n, "skip");
    pos_ += n;
  }

  uint8_t u8() { return static_cast<uint8_t>(take(1, "u8")[0]); }
  uint16_t u16() { return static_cast<uint16_t>(le(take(2, "u16"))); }
  uint32_t u32() { return static_cast<uint32_t>(le(take(4, "u32"))); }
  uint64_t u64() { return le(take(8, "u64")); }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  double f64() {
    uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  std::string_view bytes(size_t n) { return take(n, "bytes"); }

  // Reads at an absolute offset without moving the cursor.
  uint8_t u8At(size_t off) const { return static_cast<uint8_t>(at(off, 1)[0]); }
  uint16_t u16At(size_t off) const { return static_cast<uint16_t>(le(at(off, 2))); }
  uint32_t u32At(size_t off) const { return static_cast<uint32_t>(le(at(off, 4))); }
  std::string_view bytesAt(size_t off, size_t n) const { return at(off, n); }

  // A cursor over the next n bytes; this one moves past them.
  Cursor sub(size_t n) { return Cursor(take(n, "sub")); }

 private:
  [[noreturn]] static void Fail(const char* what, size_t pos, size_t n) {
    throw errorsXe::RuntimeFault(std::string("read out of range: ") + what + " of " + std::to_string(n) +
                                 " bytes at " + std::to_string(pos));
  }
  void need(size_t n, const char* what) const {
    if (n > data_.size() - pos_) Fail(what, pos_, n);
  }
  std::string_view take(size_t n, const char* what) {
    need(n, what);
    std::string_view out = data_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  std::string_view at(size_t off, size_t n) const {
    if (off > data_.size() || n > data_.size() - off) Fail("at", off, n);
    return data_.substr(off, n);
  }
  static uint64_t le(std::string_view b) {
    uint64_t v = 0;
    for (size_t i = b.size(); i-- > 0;) v = (v << 8) | static_cast<uint8_t>(b[i]);
    return v;
  }

  std::string_view data_;
  size_t pos_ = 0;
};

}  // namespace platform::binary
