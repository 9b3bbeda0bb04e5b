/*
 * Checks that ForEachUtf16CodePoint, given a unit count and an indexed getter, joins surrogate
 * pairs into one code point and turns each unpaired surrogate into U+FFFD without losing the unit
 * after it.
 */
#include "util/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace util {
namespace {

TEST(Utf16CodePoints, PairsJoinAndLoneSurrogatesBecomeReplacements) {
  // In the last case the first high surrogate meets another high and becomes U+FFFD, then D BFF
  // with DC00 gives 0x10000 + (0x3FF << 10) + 0 = U+10FC00.
  struct Case {
    const char* what;
    std::vector<uint16_t> units;
    std::u32string points;
  } cases[] = {
      {"nothing", {}, U""},
      {"plain units", {0x41, 0xE9, 0xFFFF}, U"A\u00E9\uFFFF"},
      {"a pair", {0xD83D, 0xDE00}, U"\U0001F600"},
      {"high at the end", {0x41, 0xD83D}, U"A\uFFFD"},
      {"lone low", {0xDE00, 0x42}, U"\uFFFDB"},
      {"high before a plain unit keeps the unit", {0xD83D, 0x43}, U"\uFFFDC"},
      {"two highs then a low", {0xD800, 0xDBFF, 0xDC00}, U"\uFFFD\U0010FC00"},
  };
  for (const Case& c : cases) {
    std::u32string got;
    // The getter uses at(), so any read past the given count throws and fails the test.
    ForEachUtf16CodePoint(
        c.units.size(), [&](size_t k) { return c.units.at(k); }, [&](char32_t cp) { got.push_back(cp); });
    EXPECT_EQ(got, c.points) << c.what;
  }
}

}  // namespace
}  // namespace util
