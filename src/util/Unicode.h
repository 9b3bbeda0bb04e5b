// Unicode character properties from tables generated once from ICU (util/UnicodeTables.cpp):
// general categories and the simple, one-to-one case mappings. Code points past U+10FFFF are
// unassigned and map to themselves.
#pragma once

#include <cstdint>

namespace util {

// The general categories, numbered as ICU numbers them.
enum class Category : uint8_t {
  kUnassigned,            // Cn
  kUppercaseLetter,       // Lu
  kLowercaseLetter,       // Ll
  kTitlecaseLetter,       // Lt
  kModifierLetter,        // Lm
  kOtherLetter,           // Lo
  kNonSpacingMark,        // Mn
  kEnclosingMark,         // Me
  kCombiningSpacingMark,  // Mc
  kDecimalDigitNumber,    // Nd
  kLetterNumber,          // Nl
  kOtherNumber,           // No
  kSpaceSeparator,        // Zs
  kLineSeparator,         // Zl
  kParagraphSeparator,    // Zp
  kControl,               // Cc
  kFormat,                // Cf
  kPrivateUse,            // Co
  kSurrogate,             // Cs
  kDashPunctuation,       // Pd
  kStartPunctuation,      // Ps
  kEndPunctuation,        // Pe
  kConnectorPunctuation,  // Pc
  kOtherPunctuation,      // Po
  kMathSymbol,            // Sm
  kCurrencySymbol,        // Sc
  kModifierSymbol,        // Sk
  kOtherSymbol,           // So
  kInitialPunctuation,    // Pi
  kFinalPunctuation,      // Pf
};

Category GeneralCategory(char32_t cp);
// A letter, mark, number, punctuation or symbol: what prints as a glyph of its own.
bool IsLetterMarkNumberPunctuationOrSymbol(char32_t cp);

char32_t SimpleLower(char32_t cp);
char32_t SimpleUpper(char32_t cp);
char32_t SimpleFold(char32_t cp);

}  // namespace util
