// The layout of the generated character tables (util/UnicodeTables.cpp, written by
// scripts/gen_unicode_tables.cpp): a code point's block of 2^kBlockShift code points picks a
// row of record numbers, and the record holds its category and case mappings as differences
// from the code point. Equal rows are stored once.
#pragma once

#include <cstdint>

namespace util::unicode {

inline constexpr unsigned kBlockShift = 7;
inline constexpr char32_t kBlockSize = char32_t{1} << kBlockShift;
inline constexpr char32_t kCodePoints = 0x110000;
inline constexpr char32_t kBlockCount = kCodePoints >> kBlockShift;

struct Record {
  uint8_t category;
  int32_t lower;  // SimpleLower(cp) - cp
  int32_t upper;
  int32_t fold;
};

// The row of record numbers of each block; row r starts at kRecordOf[r * kBlockSize].
extern const uint16_t kRowOf[kBlockCount];
extern const uint8_t kRecordOf[];
extern const Record kRecords[];

}  // namespace util::unicode
