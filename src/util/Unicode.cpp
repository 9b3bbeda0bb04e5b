/*
 * Every property of a code point comes from one Record, found by a two-level lookup; each case
 * mapping adds the record's signed difference to the code point.
 */
#include "util/Unicode.h"

#include <cstddef>

#include "util/UnicodeTables.h"

namespace util {
namespace {

using unicode::kBlockShift;
using unicode::kBlockSize;

// Past U+10FFFF: unassigned, no case.
constexpr unicode::Record kBeyond{0, 0, 0, 0};

const unicode::Record& RecordOf(char32_t cp) {
  if (cp >= unicode::kCodePoints) return kBeyond;
  // Example: U+0041 is in block 0x41 >> 7 = 0, at offset 0x41 of that block's row. Record numbers
  // are uint8_t, so at most 256 distinct records are reachable.
  const size_t row = unicode::kRowOf[cp >> kBlockShift];
  return unicode::kRecords[unicode::kRecordOf[row * kBlockSize + (cp & (kBlockSize - 1))]];
}

// A difference of 0, as in kBeyond, leaves the code point as it is.
char32_t Shift(char32_t cp, int32_t by) { return static_cast<char32_t>(static_cast<int32_t>(cp) + by); }

}  // namespace

Category GeneralCategory(char32_t cp) { return static_cast<Category>(RecordOf(cp).category); }

bool IsLetterMarkNumberPunctuationOrSymbol(char32_t cp) {
  switch (GeneralCategory(cp)) {
    case Category::kUnassigned:
    case Category::kSpaceSeparator:
    case Category::kLineSeparator:
    case Category::kParagraphSeparator:
    case Category::kControl:
    case Category::kFormat:
    case Category::kPrivateUse:
    case Category::kSurrogate:
      return false;
    default:
      return true;
  }
}

char32_t SimpleLower(char32_t cp) { return Shift(cp, RecordOf(cp).lower); }
char32_t SimpleUpper(char32_t cp) { return Shift(cp, RecordOf(cp).upper); }
char32_t SimpleFold(char32_t cp) { return Shift(cp, RecordOf(cp).fold); }

}  // namespace util
