// The index data of the East Asian encodings, generated from the Encoding Standard's index
// files by scripts/gen_charset_indexes.py. A table maps a pointer to a code point; 0 marks a
// pointer without one (no index maps a pointer to U+0000).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::charset::index {

extern const char16_t kGb18030[23940];
// Pairs of (pointer, code point), ascending: the four-byte area of gb18030 below U+10000.
extern const uint32_t kGb18030Ranges[207 * 2];
extern const char32_t kBig5[19782];
extern const char16_t kJis0208[11280];
extern const char16_t kJis0212[8836];
extern const char16_t kEucKr[23940];

// The code point at `pointer`, or 0 when the table has none there.
template <typename T, size_t N>
char32_t At(const T (&table)[N], size_t pointer) {
  return pointer < N ? static_cast<char32_t>(table[pointer]) : 0;
}

}  // namespace platform::charset::index
