// Decoders to UTF-8. Single-byte encodings and the GBK byte rule go through 16-bit tables
// generated from ICU (ByteTables.cpp); the multi-byte encodings of the label table follow the
// Encoding Standard over its index data (MultiByte.cpp).
#include <cstring>
#include <memory>
#include <optional>

#include "platform/charset/ByteTables.h"
#include "platform/charset/Charset.h"
#include "platform/charset/MultiByte.h"
#include "platform/charset/Utf8Out.h"

namespace platform::charset {
namespace {

using E = Encoding;

// Every output character is at most three bytes per input byte, four for four.
size_t Utf8Bound(size_t inputBytes) { return inputBytes * 3 + 4; }

// Every encoding outside the five without a table, and not handled as multi-byte, decodes through
// a high-half table.
bool IsSingleByte(Encoding encoding) {
  switch (encoding) {
    case E::kUtf8:
    case E::kReplacement:
    case E::kUtf16Be:
    case E::kUtf16Le:
    case E::kXUserDefined: return false;
    default: return !IsMultiByte(encoding);
  }
}

// UTF-16 units to UTF-8; a surrogate outside a high-low pair becomes U+FFFD. A high
// surrogate waiting for its partner is kept in `pendingHigh` between chunks.
class Utf16Writer {
 public:
  // pendingHigh refers to the decoder's own state, so a surrogate pair split across two Feed calls
  // is still joined.
  Utf16Writer(Utf8Out& out, char16_t& pendingHigh) : out_(out), pendingHigh_(pendingHigh) {}
  void Unit(char16_t u) {
    if (pendingHigh_) {
      char16_t high = pendingHigh_;
      pendingHigh_ = 0;
      if (u >= 0xDC00 && u <= 0xDFFF) {
        // For example, high D83D and low DE00 give 0x10000 + (0x3D << 10 | 0x200) = U+1F600.
        out_.Put(0x10000 + ((static_cast<char32_t>(high - 0xD800) << 10) | (u - 0xDC00)));
        return;
      }
      // A high surrogate not followed by a low one becomes U+FFFD. The current unit is then
      // handled below as usual, so it may start a new pair.
      out_.Put(0xFFFD);
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      pendingHigh_ = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      out_.Put(0xFFFD);
    } else {
      out_.Put(u);
    }
  }
  void Finish() {
    if (pendingHigh_) out_.Put(0xFFFD);
    pendingHigh_ = 0;
  }

 private:
  Utf8Out& out_;
  char16_t& pendingHigh_;
};

}  // namespace

// Only lead bytes C2-F4 are accepted, which rejects C0, C1, F5 and above, and a stray continuation
// byte. The narrowed second-byte range rejects overlong forms after E0 and F0, surrogates after
// ED, and values above U+10FFFF after F4.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end of the input makes the whole input invalid.
    if (n - i < len) return false;
    unsigned char second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// A State holds only the fields its encoding uses; the others keep their defaults.
struct Decoder::State {
  Encoding encoding;
  const char16_t* highHalf = nullptr;  // single-byte encodings: bytes 0x80 to 0xFF
  std::optional<MultiByteDecoder> multiByte;
  char16_t pendingHigh = 0;  // UTF-16
  int carry = -1;            // a UTF-16 byte waiting for its partner
  bool sawInput = false;     // replacement
};

// UTF-8, UTF-16, replacement and x-user-defined need neither a table nor a multi-byte decoder.
Decoder::Decoder(Encoding encoding) : state_(std::make_unique<State>()) {
  state_->encoding = encoding;
  if (encoding == E::kUtf8 || encoding == E::kUtf16Be || encoding == E::kUtf16Le ||
      encoding == E::kReplacement || encoding == E::kXUserDefined)
    return;
  if (IsSingleByte(encoding)) {
    state_->highHalf = bytes::HighHalf(encoding);
    return;
  }
  if (IsMultiByte(encoding)) state_->multiByte.emplace(encoding);
}

Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

void Decoder::Feed(std::string_view bytes, std::string& text) {
  Utf8Out out(text, 0);
  feed(bytes, out);
}

void Decoder::Feed(std::string_view bytes, util::CText& text) {
  Utf8Out out(text, 0);
  feed(bytes, out);
}

void Decoder::Finish(std::string& text) {
  Utf8Out out(text, 0);
  finish(out);
}

void Decoder::Finish(util::CText& text) {
  Utf8Out out(text, 0);
  finish(out);
}

void Decoder::feed(std::string_view bytes, Utf8Out& out) {
  State& st = *state_;
  // Returning on empty input keeps the UTF-16 path from reading p[0] when a byte is carried. It
  // also keeps the replacement encoding from emitting U+FFFD for input of no bytes.
  if (bytes.empty()) return;
  switch (st.encoding) {
    case E::kUtf8:
      // UTF-8 input is copied as it is, without being checked.
      out.PutRun(bytes.data(), bytes.size());
      return;
    case E::kReplacement:
      // The whole input is one U+FFFD.
      if (!st.sawInput) out.Put(0xFFFD);
      st.sawInput = true;
      return;
    default:
      break;
  }
  if (st.highHalf) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      size_t run = AsciiRun(p, left);
      out.PutRun(p, run);
      p += run;
      left -= run;
      if (left == 0) break;
      // The byte minus 0x80 indexes the table; byte 0xE9, for example, reads highHalf[0x69].
      out.Put(st.highHalf[static_cast<unsigned char>(*p) - 0x80]);
      ++p;
      --left;
    }
    return;
  }
  if (st.encoding == E::kXUserDefined) {
    for (char c : bytes) {
      unsigned char b = static_cast<unsigned char>(c);
      // Bytes 0x80-0xFF map to U+F780-U+F7FF; byte 0xC1, for example, becomes U+F7C1.
      out.Put(b < 0x80 ? char32_t{b} : char32_t{0xF780} + (b - 0x80));
    }
    return;
  }
  if (st.encoding == E::kUtf16Be || st.encoding == E::kUtf16Le) {
    const bool big = st.encoding == E::kUtf16Be;
    Utf16Writer writer(out, st.pendingHigh);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    size_t i = 0;
    // The odd byte kept from the last chunk pairs with this chunk's first byte, in the byte order
    // of the encoding.
    if (st.carry >= 0) {
      unsigned char first = static_cast<unsigned char>(st.carry);
      writer.Unit(static_cast<char16_t>(big ? (first << 8 | p[0]) : (p[0] << 8 | first)));
      st.carry = -1;
      i = 1;
    }
    for (; i + 1 < n; i += 2)
      writer.Unit(static_cast<char16_t>(big ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i])));
    // An odd last byte is carried into the next Feed, or turned into U+FFFD by Finish.
    if (i < n) st.carry = p[i];
    return;
  }
  if (st.multiByte) st.multiByte->Feed(bytes, out);
}

// Each pending piece of state is flushed as U+FFFD, and the flags are reset so the decoder can
// start a new input.
void Decoder::finish(Utf8Out& out) {
  State& st = *state_;
  if (st.multiByte) st.multiByte->Finish(out);
  Utf16Writer writer(out, st.pendingHigh);
  writer.Finish();
  if (st.carry >= 0) out.Put(0xFFFD);
  st.carry = -1;
  st.sawInput = false;
}

size_t Decoder::OutputBound(size_t inputBytes) const {
  // UTF-8 passes through unchanged, so its bound is the input size; any other encoding of 10 bytes
  // is bounded by 34.
  return state_->encoding == E::kUtf8 ? inputBytes : Utf8Bound(inputBytes);
}

std::string Decode(Encoding encoding, std::string_view bytes) {
  Decoder decoder(encoding);
  std::string text;
  text.reserve(decoder.OutputBound(bytes.size()));
  decoder.Feed(bytes, text);
  decoder.Finish(text);
  return text;
}

std::string GbkToUtf8(std::string_view bytes) {
  std::string text;
  {
    Utf8Out out(text, Utf8Bound(bytes.size()));
    const char* p = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
      size_t run = AsciiRun(p + i, n - i);
      out.PutRun(p + i, run);
      i += run;
      if (i >= n) break;
      unsigned char b = static_cast<unsigned char>(p[i]);
      if (b == 0x80) {
        out.Put(0x20AC);
        ++i;
      } else if (b == 0xFF || i + 1 >= n) {
        out.Put(0xFFFD);
        ++i;
      } else {
        unsigned char t = static_cast<unsigned char>(p[i + 1]);
        // Only the lead byte is consumed here, so the rejected trail byte is read again as the
        // start of the next character.
        if (t < 0x40 || t == 0x7F || t == 0xFF) {
          out.Put(0xFFFD);
          ++i;
        } else {
          // Lead 0x82 with trail 0x41 indexes 1 * 191 + 1 = 192.
          out.Put(bytes::kGbk[(b - 0x81) * bytes::kGbkTrails + (t - 0x40)]);
          i += 2;
        }
      }
    }
  }
  return text;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
  return Decode(E::kUtf16Le, bytes);
}

}  // namespace platform::charset
