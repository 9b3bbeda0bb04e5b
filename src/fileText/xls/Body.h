// A record body read field by field through the checked cursor. A fixed part is read whole
// or, when the body holds fewer bytes, as zeros; counted runs take what the body still holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/binary/Cursor.h"
#include "platform/charset/Charset.h"

namespace fileText::xls {

class Body {
 public:
  explicit Body(std::string_view bytes) : cursor_(bytes) {}

  // The next `n` bytes (at most 32) as a cursor of their own, zeros when the body ends first.
  platform::binary::Cursor Fixed(size_t n);
  size_t remaining() const { return cursor_.remaining(); }
  bool atEnd() const { return cursor_.atEnd(); }
  // Up to `n` bytes, fewer when the body ends first.
  std::string_view Take(size_t n) { return cursor_.bytes(std::min(n, cursor_.remaining())); }

  // A string of `count` characters: in BIFF8 an option byte, the characters (8 or 16 bits),
  // then rich-text runs and an extension block skipped; in BIFF5 bytes of `codePage`.
  std::string String(size_t count, bool biff5, platform::charset::Encoding codePage);

 private:
  platform::binary::Cursor cursor_;
};

// Single bytes as the code points U+0000 to U+00FF, appended as UTF-8.
void AppendLatin1(std::string& out, std::string_view bytes);
// UTF-16LE units (an even count of bytes) appended as UTF-8; a lone surrogate is U+FFFD.
void AppendUtf16Le(std::string& out, std::string_view bytes);

}  // namespace fileText::xls
