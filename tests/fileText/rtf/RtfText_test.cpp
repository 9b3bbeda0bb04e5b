#include "fileText/rtf/RtfText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileText/FileText.h"
#include "fileText/rtf/RtfWords.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace fileText {
namespace {

struct StripCase {
  const char* name;
  std::string rtf;
  std::string text;
};

std::ostream& operator<<(std::ostream& os, const StripCase& c) { return os << c.name; }

class Strip : public testing::TestWithParam<StripCase> {};

TEST_P(Strip, GivesTheExpectedText) { EXPECT_EQ(StripRichTextFormat(GetParam().rtf), GetParam().text); }

const std::string kThirtyTwoLetters(32, 'a');

INSTANTIATE_TEST_SUITE_P(
    Rules, Strip,
    testing::Values(
        StripCase{"HeaderWordsWriteNothingAndParTakesItsSpace",
                  "{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Times;}}Hello\\par World}", "Hello\nWorld"},
        StripCase{"StarDestinationDropsItsGroupOnly", "{\\rtf1{\\*\\generator Writer 7;}A{B}C}", "ABC"},
        StripCase{"UnknownStarGroupIsDropped", "{\\*\\unknownword text}after", "after"},
        StripCase{"ControlWordInDroppedGroupWritesNothing", "{\\fonttbl \\par x\\u65 y}z", "z"},
        StripCase{"SpecialWords",
                  "\\sect\\page\\line\\tab\\emdash\\endash\\emspace\\enspace\\qmspace\\bullet\\lquote\\rquote"
                  "\\ldblquote\\rdblquote",
                  "\n\n\n\n\n\t\u2014\u2013\u2003\u2002\u2005\u2022\u2018\u2019\u201C\u201D"},
        StripCase{"CapitalsMatchNoWord", "a\\PAR b\\Par c", "abc"},
        StripCase{"LineEndsWriteNothing", "a\r\nb\n\rc\r\r\nd", "abcd"},
        StripCase{"TextWithoutMarkupPassesThrough", "plain text; 100% (ok)", "plain text; 100% (ok)"},
        StripCase{"EscapedCharacters", "\\{\\}\\\\\\~\\-\\_\\:x", "{}\\\xC2\xA0x"},
        StripCase{"EscapedLineEndWritesNothing", "a\\\nb", "ab"},
        StripCase{"TrailingBackslashIsText", "a\\", "a\\"},
        StripCase{"UnicodeDropsOneFallback", "\\u8364?x", "\u20ACx"},
        StripCase{"UnicodeSpaceBelongsToTheWord", "\\u8364 ?x", "\u20ACx"},
        StripCase{"UcZeroDropsNothing", "\\uc0\\u8364?x", "\u20AC?x"},
        StripCase{"UcTwoDropsCharactersAndHexEscapes", "\\uc2\\u8364 ab c\\u8364\\'41\\'42C", "\u20AC c\u20ACC"},
        StripCase{"NegativeUcDropsNothing", "\\uc-1\\u65?x", "A?x"},
        StripCase{"UcIsRestoredWhenItsGroupCloses", "{\\uc3}\\u65??", "A?"},
        StripCase{"ControlWordEndsTheFallback", "\\uc3\\u65\\tab xyz", "A\txyz"},
        StripCase{"LineEndsKeepTheFallbackCount", "\\u65\r\n?x", "Ax"},
        StripCase{"FallbackOfOneMultiByteCharacter", "\\u65\xC3\xA9x", "Ax"},
        StripCase{"NegativeUnicode", "\\u-3913?", "\uF0B7"},
        StripCase{"UnicodeBeyondRangeOrSurrogate", "\\u1114112?\\u55296?\\u-10240?", "\uFFFD\uFFFD\uFFFD"},
        StripCase{"SurrogatePairIsOneCharacter", "\\u-10179?\\u-8704?x", "\U0001F600x"},
        StripCase{"LowSurrogateAloneIsReplaced", "\\u56832?x", "\uFFFDx"},
        StripCase{"HighSurrogateBeforeTextIsReplaced", "\\u55357?ab", "\uFFFDab"},
        StripCase{"ExplicitUnicodeZeroWritesNothing", "a\\u0 ?b", "ab"},
        StripCase{"CellsAndRowsAreSeparated", "\\trowd a\\cell b\\cell\\row c", "a\tb\t\nc"},
        StripCase{"UnicodeArgumentOfTenDigits", "\\uc0\\u00000000651", "A1"},
        StripCase{"BareUnicodeWritesNothing", "a\\u?b", "ab"},
        StripCase{"BareUnicodeWithMinusWritesNothing", "a\\u-?b", "a?b"},
        StripCase{"HexWithoutCodePageIsLatin1", "\\'e9\\'C9", "\xC3\xA9\xC3\x89"},
        StripCase{"HexUnder1252", "\\ansicpg1252\\'e9", "\xC3\xA9"},
        StripCase{"HexUnder1251", "\\ansicpg1251\\'e9", "\xD0\xB9"},
        StripCase{"UnknownCodePageIsLatin1", "\\ansicpg1251\\ansicpg9999\\'e9", "\xC3\xA9"},
        StripCase{"CodePageTextIsExact", "\\ansicpg0936\\'d6\\'d0", "\xC3\x96\xC3\x90"},
        StripCase{"GbkPair", "\\ansicpg936\\'d6\\'d0", "\xE4\xB8\xAD"},
        StripCase{"GbkPairSurvivesPlainCharacter", "\\ansicpg936\\'d6x\\'d0", "x\xE4\xB8\xAD"},
        StripCase{"GbkPairSurvivesControlWord", "\\ansicpg936\\'d6\\par\\'d0", "\n\xE4\xB8\xAD"},
        StripCase{"GbkLeadAtTheEndIsDropped", "\\ansicpg936 a\\'d6", "a"},
        StripCase{"IncompleteHexEscapeIsEscapedQuote", "\\'4x", "4x"},
        StripCase{"HexEscapeInDroppedGroup", "{\\*\\x \\'41}\\'42", "B"},
        StripCase{"UnescapedValidUtf8PassesThrough", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        StripCase{"UnescapedInvalidByteIsLatin1", "a\xE9" "b", "a\xC3\xA9" "b"},
        StripCase{"UnescapedInvalidByteUnder1251", "\\ansicpg1251 \xE9", "\xD0\xB9"},
        StripCase{"UnescapedGbkBytesPairUp", "\\ansicpg936 \xD6\xD0", "\xE4\xB8\xAD"},
        StripCase{"SurrogateBytesAreNotUtf8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        StripCase{"OverlongBytesAreNotUtf8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        StripCase{"InvalidByteIsOneFallbackCharacter", "\\u65\xE9x", "Ax"},
        StripCase{"StrayClosingBraceIsIgnored", "a}b}}", "ab"},
        StripCase{"BinarySkipsItsBytes", "a\\bin5 {}\\\x01\xFF" "b", "ab"},
        StripCase{"BinaryInDroppedGroupSkipsBraces", "{\\*\\pict\\bin2 }}x}y", "y"},
        StripCase{"BinaryPastTheEndStops", "a\\bin99 xyz", "a"},
        StripCase{"BinaryWithoutCountSkipsNothing", "a\\bin b", "ab"},
        StripCase{"WordOfThirtyThreeLettersLeavesTheRest", "\\" + kThirtyTwoLetters + "par x", "par x"},
        StripCase{"LongSLetterIsPartOfTheWord", "\\pa\xC5\xBF x", "x"},
        StripCase{"KelvinSignIsPartOfTheWord", "\\\xE2\x84\xAA" "ab x", "x"}),
    [](const testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

struct CodePageCase {
  const char* codePage;
  const char* text;
};

class CodePage : public testing::TestWithParam<CodePageCase> {};

// Expected texts from Python's codecs, an independent source of the same published tables.
TEST_P(CodePage, DecodesHexEscapesByItsTable) {
  const std::string rtf = std::string("{\\rtf1\\ansi\\ansicpg") + GetParam().codePage + " \\'84\\'9b\\'e0\\'e9}";
  EXPECT_EQ(StripRichTextFormat(rtf), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    All, CodePage,
    testing::Values(
      CodePageCase{"437", "\xC3\xA4\xC2\xA2\xCE\xB1\xCE\x98"},  // ä¢αΘ
      CodePageCase{"850", "\xC3\xA4\xC3\xB8\xC3\x93\xC3\x9A"},  // äøÓÚ
      CodePageCase{"852", "\xC3\xA4\xC5\xA4\xC3\x93\xC3\x9A"},  // äŤÓÚ
      CodePageCase{"860", "\xC3\xA3\xC2\xA2\xCE\xB1\xCE\x98"},  // ã¢αΘ
      CodePageCase{"862", "\xD7\x94\xC2\xA2\xCE\xB1\xCE\x98"},  // ה¢αΘ
      CodePageCase{"863", "\xC3\x82\xC2\xA2\xCE\xB1\xCE\x98"},  // Â¢αΘ
      CodePageCase{"865", "\xC3\xA4\xC3\xB8\xCE\xB1\xCE\x98"},  // äøαΘ
      CodePageCase{"866", "\xD0\x94\xD0\xAB\xD1\x80\xD1\x89"},  // ДЫрщ
      CodePageCase{"1250", "\xE2\x80\x9E\xE2\x80\xBA\xC5\x95\xC3\xA9"},  // „›ŕé
      CodePageCase{"1251", "\xE2\x80\x9E\xE2\x80\xBA\xD0\xB0\xD0\xB9"},  // „›ай
      CodePageCase{"1252", "\xE2\x80\x9E\xE2\x80\xBA\xC3\xA0\xC3\xA9"},  // „›àé
      CodePageCase{"1253", "\xE2\x80\x9E\xE2\x80\xBA\xCE\xB0\xCE\xB9"},  // „›ΰι
      CodePageCase{"1254", "\xE2\x80\x9E\xE2\x80\xBA\xC3\xA0\xC3\xA9"},  // „›àé
      CodePageCase{"1255", "\xE2\x80\x9E\xE2\x80\xBA\xD7\x90\xD7\x99"},  // „›אי
      CodePageCase{"1256", "\xE2\x80\x9E\xE2\x80\xBA\xC3\xA0\xC3\xA9"},  // „›àé
      CodePageCase{"1257", "\xE2\x80\x9E\xE2\x80\xBA\xC4\x85\xC3\xA9"},  // „›ąé
      CodePageCase{"1258", "\xE2\x80\x9E\xE2\x80\xBA\xC3\xA0\xC3\xA9"},  // „›àé
      CodePageCase{"936", "\xE5\x89\xBE\xE5\x9A\x85"}),
    [](const testing::TestParamInfo<CodePageCase>& info) { return std::string("cp") + info.param.codePage; });

TEST(RtfTables, HoldEveryDestinationWord) {
  EXPECT_EQ(rtf::DestinationCount(), 294u);
  ASSERT_NE(rtf::FindWord("moMath"), nullptr);
  EXPECT_EQ(rtf::FindWord("momath"), nullptr);
  EXPECT_EQ(rtf::FindWord("fonttbl")->kind, rtf::WordKind::kDestination);
}

TEST(RtfBounds, DeepNestingAndHugeGroupsFinish) {
  constexpr size_t kDepth = 5'000'000;
  std::string rtf(kDepth, '{');
  rtf += "deep";
  rtf.append(kDepth, '}');
  rtf += "{\\*\\pict ";
  rtf.append(8'000'000, 'a');
  rtf += "}{\\uc2{\\uc1{\\uc0 x}}}end";
  EXPECT_EQ(StripRichTextFormat(rtf), "deepxend");
}

struct FixtureCase {
  const char* name;
  const char* text;
};

class RtfFixture : public testing::TestWithParam<FixtureCase> {};

// LibreOffice-made documents (and hand-built ones for byte escapes and binary pictures), through
// the conversion road. Footnotes are a dropped destination; a cell ends with a tab and a row
// with a line end; an emoji written as two UTF-16 escapes is one character.
TEST_P(RtfFixture, ConvertsThroughTheConversionRoad) {
  Conversion got = CheckAndToString(testsupport::Fixture(std::string("rtf/") + GetParam().name + ".rtf"));
  ASSERT_EQ(got.code, kOk) << got.err.message();
  EXPECT_EQ(got.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, RtfFixture,
    testing::Values(
        FixtureCase{"binpict", "Before  after end.\n"},
        FixtureCase{"chinese", "\u4E2D\u6587\u6587\u672C\u7684\u4F8B\u5B50\u3002\u8FD9\u662F\u7B2C\u4E8C\u53E5\u8BDD\uFF0C\u5305\u542B\u6807\u70B9\u7B26\u53F7\u3002\nMixed \u4E2D\u6587 and Latin.\n"},
        FixtureCase{"cp1251", "\u0422\u0435\u043A\u0441\u0442 \u0432 \u043A\u043E\u0434\u0438\u0440\u043E\u0432\u043A\u0435 1251.\n"},
        FixtureCase{"cp936", "\u4E2D\u6587\u6587\u672C\uFF0C\u7F16\u7801\u4E3AGBK\u3002\n\u4E2D\u6587\n"},
        FixtureCase{"cyrillic", "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440! \u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 \u043C\u044F\u0433\u043A\u0438\u0445 \u0444\u0440\u0430\u043D\u0446\u0443\u0437\u0441\u043A\u0438\u0445 \u0431\u0443\u043B\u043E\u043A.\n"},
        FixtureCase{"footnotes", "Body text continues.\nClosing paragraph.\n"},
        FixtureCase{"latin", "The quick brown fox jumps over the lazy dog.\nCaf\u00E9 na\u00EFve fa\u00E7ade \u00FCber \u00C5ngstr\u00F6m \u2013 \u201Cquoted\u201D \u2014 done\u2026\nSecond paragraph with a tab\tand a line\nbreak.\n"},
        FixtureCase{"picture", "Before the picture.\n\nAfter the picture.\n"},
        FixtureCase{"table", "r1c1\tr1c2\tr1c3\t\nr2c1\tr2c2\tr2c3\t\nr3c1\tr3c2\tr3c3\t\nAfter the table.\n"},
        FixtureCase{"unicode", "Greek \u03B1\u03B2\u03B3 \u0394\u03A9, Hebrew \u05E9\u05DC\u05D5\u05DD, emoji \U0001F600, math \u2211\u221E, arrows \u2192\u21D2.\n"}),
    [](const testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

TEST(RtfFile, MissingFileGivesTheErrorAndNoText) {
  testsupport::ScratchDir dir;
  TextResult got = RtfText().ToText(dir.path() + "/absent.rtf");
  EXPECT_TRUE(got.text.empty());
  EXPECT_FALSE(got.err.ok());
}

TEST(RtfFile, ReadsTheWholeFile) {
  testsupport::ScratchDir dir;
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < 20000; ++i) rtf += "word\\par ";
  rtf += "}";
  TextResult got = RtfText().ToText(dir.Write("big.rtf", rtf));
  ASSERT_TRUE(got.err.ok()) << got.err.message();
  EXPECT_EQ(got.text.size(), 20000u * 5);
}

}  // namespace
}  // namespace fileText
