/*
 * Reads record-body fields without passing the body's end: a short fixed part becomes zeros and a
 * short run gives what is left. Strings decode to UTF-8.
 */
#include "fileText/xls/Body.h"

#include <algorithm>

#include "util/Text.h"

namespace fileText::xls {

platform::binary::Cursor Body::Fixed(size_t n) {
  static const std::string kZeros(32, '\0');
  // When the body is short, the rest of it is consumed, so later reads find it at its end.
  if (n <= cursor_.remaining()) return platform::binary::Cursor(cursor_.bytes(n));
  cursor_.skip(cursor_.remaining());
  return platform::binary::Cursor(std::string_view(kZeros).substr(0, std::min(n, kZeros.size())));
}

void AppendLatin1(std::string& out, std::string_view bytes) {
  size_t k = 0;
  while (k < bytes.size()) {
    // Runs of ASCII go in whole; only the upper half takes two bytes.
    size_t ascii = k;
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
    out.append(bytes.data() + k, ascii - k);
    // Each byte from 0x80 up is its own code point, so 0xE9 becomes U+00E9 in two UTF-8 bytes.
    for (k = ascii; k < bytes.size() && static_cast<unsigned char>(bytes[k]) >= 0x80; ++k)
      util::AppendUtf8(out, static_cast<unsigned char>(bytes[k]));
  }
}

void AppendUtf16Le(std::string& out, std::string_view bytes) {
  auto unitAt = [&](size_t k) {
    return char32_t(static_cast<unsigned char>(bytes[2 * k]) | static_cast<unsigned char>(bytes[2 * k + 1]) << 8);
  };
  util::ForEachUtf16CodePoint(bytes.size() / 2, unitAt, [&](char32_t cp) { util::AppendUtf8(out, cp); });
}

std::string Body::String(size_t count, bool biff5, platform::charset::Encoding codePage) {
  std::string text;
  if (biff5) return platform::charset::Decode(codePage, Take(count));
  if (atEnd()) return text;
  const uint8_t option = cursor_.u8();
  uint32_t runs = 0, extension = 0;
  // Bit 0x08 means a 16-bit count of 4-byte runs follows, and 0x04 a 32-bit extension size. A body
  // too short for either is consumed and the count is zero.
  if (option & 0x08) runs = remaining() >= 2 ? cursor_.u16() : (Take(2), 0);
  if (option & 0x04) extension = remaining() >= 4 ? cursor_.u32() : (Take(4), 0);
  if (option & 0x01) {
    text = platform::charset::Utf16LeToUtf8(Take(std::min(count, remaining() / 2) * 2));
  } else {
    AppendLatin1(text, Take(count));
  }
  Take(size_t(runs) * 4);
  Take(extension);
  return text;
}

}  // namespace fileText::xls
