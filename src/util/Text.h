// Small text helpers over UTF-8: Unicode White_Space trimming, simple case mapping and
// case-insensitive comparison. Invalid bytes are kept as they are and compare as themselves.
#pragma once

#include <string>
#include <string_view>

#include "util/CText.h"

namespace util {

// Decodes one code point at `pos`, advancing it; an invalid or truncated sequence yields
// U+FFFD and advances by one byte.
char32_t NextCodePoint(std::string_view text, size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);
void AppendUtf8(CText& out, char32_t cp);

// Calls `emit` with each code point of `count` UTF-16 units, `unitAt(k)` giving the k-th:
// surrogate pairs join, a lone surrogate reads as U+FFFD.
template <typename UnitAt, typename Emit>
void ForEachUtf16CodePoint(size_t count, UnitAt&& unitAt, Emit&& emit) {
  for (size_t k = 0; k < count; ++k) {
    const char32_t u = unitAt(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < count) {
      const char32_t low = unitAt(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        emit(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++k;
        continue;
      }
    }
    emit(u >= 0xD800 && u <= 0xDFFF ? char32_t(0xFFFD) : u);
  }
}

bool IsWhiteSpace(char32_t cp);
// Removes Unicode White_Space from both ends.
std::string_view TrimSpace(std::string_view text);

// Lower-case by Unicode simple case mapping, code point by code point.
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
// Unicode simple case folding, code point by code point: equal keys fold to equal texts.
std::string FoldCase(std::string_view text);
// Equal under Unicode simple case folding.
bool EqualFold(std::string_view a, std::string_view b);

// The extension of a path: from the last "." after the last "/", dot included; empty when
// there is none. Only "/" separates.
std::string_view PathExt(std::string_view path);
// PathExt lower-cased.
std::string LowerExt(std::string_view path);

}  // namespace util
