// The single-byte code pages and the GBK pairs, generated from ICU by
// scripts/gen_unicode_tables.cpp (with the corrections where ICU's tables differ from the
// code pages as Windows decodes them).
#pragma once

#include <cstddef>

#include "platform/charset/Charset.h"

namespace platform::charset::bytes {

// The characters of bytes 0x80 to 0xFF (U+FFFD where the code page has none); null for the
// encodings that are not single-byte.
const char16_t* HighHalf(Encoding encoding);

// GBK pairs, indexed by (lead - 0x81) * kGbkTrails + (trail - 0x40); trail 0x7F is U+FFFD.
inline constexpr size_t kGbkLeads = 0xFE - 0x81 + 1;
inline constexpr size_t kGbkTrails = 0xFF - 0x40;
extern const char16_t kGbk[kGbkLeads * kGbkTrails];

}  // namespace platform::charset::bytes
