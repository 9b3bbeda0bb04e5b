#include "util/Unicode.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

namespace util {
namespace {

// One property of every code point, ours against ICU's (which the tables were generated from):
// a new ICU with different data fails here until the tables are generated again.
struct Property {
  const char* name;
  uint32_t (*ours)(char32_t);
  uint32_t (*icu)(UChar32);
};

const Property kProperties[] = {
    {"Category", [](char32_t c) { return uint32_t(GeneralCategory(c)); },
     [](UChar32 c) { return uint32_t(u_charType(c)); }},
    {"Lower", [](char32_t c) { return uint32_t(SimpleLower(c)); }, [](UChar32 c) { return uint32_t(u_tolower(c)); }},
    {"Upper", [](char32_t c) { return uint32_t(SimpleUpper(c)); }, [](UChar32 c) { return uint32_t(u_toupper(c)); }},
    {"Fold", [](char32_t c) { return uint32_t(SimpleFold(c)); },
     [](UChar32 c) { return uint32_t(u_foldCase(c, U_FOLD_CASE_DEFAULT)); }},
    {"Printable", [](char32_t c) { return uint32_t(IsLetterMarkNumberPunctuationOrSymbol(c)); },
     [](UChar32 c) {
       return uint32_t((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0);
     }},
};

void PrintTo(const Property& p, std::ostream* os) { *os << p.name; }

class CharacterTables : public testing::TestWithParam<Property> {};

TEST_P(CharacterTables, AgreeWithIcuForEveryCodePoint) {
  const Property& p = GetParam();
  size_t differences = 0;
  std::ostringstream first;
  // Past U+10FFFF too: ICU calls those unassigned and caseless.
  for (char32_t cp = 0; cp <= 0x110100; ++cp) {
    const uint32_t ours = p.ours(cp), icu = p.icu(static_cast<UChar32>(cp));
    if (ours != icu && differences++ < 10)
      first << std::hex << " U+" << uint32_t(cp) << ": ours " << ours << ", ICU " << icu << ";";
  }
  EXPECT_EQ(differences, 0u) << first.str();
}

INSTANTIATE_TEST_SUITE_P(Unicode, CharacterTables, testing::ValuesIn(kProperties),
                         [](const testing::TestParamInfo<Property>& info) { return std::string(info.param.name); });

// A few answers known without ICU, so a generator that asked the wrong question shows too.
TEST(CharacterTables, KnownAnswers) {
  EXPECT_EQ(SimpleLower(U'\u0130'), U'i');        // I with dot: simple mapping only
  EXPECT_EQ(SimpleUpper(U'\u00DF'), U'\u00DF');   // sharp s has no single upper case
  EXPECT_EQ(SimpleFold(U'\u1E9E'), U'\u00DF');
  EXPECT_EQ(SimpleFold(U'\u03C2'), U'\u03C3');    // final sigma folds to sigma
  EXPECT_EQ(SimpleUpper(U'\U00010428'), U'\U00010400');
  EXPECT_EQ(SimpleLower(U'\u2C6F'), U'\u0250');  // the delta does not fit 16 bits
  EXPECT_EQ(GeneralCategory(0xD800), Category::kSurrogate);
  EXPECT_EQ(GeneralCategory(U'\U000F0000'), Category::kPrivateUse);
  EXPECT_EQ(GeneralCategory(U'\u00A0'), Category::kSpaceSeparator);
  EXPECT_EQ(GeneralCategory(U'\u00AD'), Category::kFormat);
  EXPECT_EQ(GeneralCategory(0x110000), Category::kUnassigned);
  EXPECT_EQ(SimpleUpper(0xFFFFFFFF), char32_t{0xFFFFFFFF});
}

}  // namespace
}  // namespace util
