/*
 * Tests the RTF-to-text stripper by feeding RTF strings to StripRichTextFormat and comparing the
 * UTF-8 result exactly. The tables cover control words, escapes, Unicode fallback counting, code
 * pages from \ansicpg and font charsets, fields and binary data. Other suites check the word table
 * through rtf::FindWord and DestinationCount, and check that very large or deeply nested input
 * finishes. They also check how group state is restored past kMaxRtfGroupRuns, whole fixture files
 * through CheckAndToString, and RtfText's file reading. Each parameterized suite pairs a case
 * struct, a printer for failure messages, one TEST_P and an instantiation whose name generator
 * turns each case into its test name.
 */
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

// One row of the stripping table: name becomes the test name through the generator, so it must be
// unique and use only letters, digits and underscores; rtf is the input and text the exact
// expected UTF-8.
struct StripCase {
  const char* name;
  std::string rtf;
  std::string text;
};

// Lets gtest show a failing case by its name instead of dumping the raw RTF bytes.
std::ostream& operator<<(std::ostream& os, const StripCase& c) { return os << c.name; }

class Strip : public testing::TestWithParam<StripCase> {};

// The whole output is compared, so one extra or missing newline, tab or replacement character
// fails the case.
TEST_P(Strip, GivesTheExpectedText) { EXPECT_EQ(StripRichTextFormat(GetParam().rtf), GetParam().text); }

// Put after a backslash and followed by "par x", these letters make a control word longer than the
// stripper reads. The case expects the stripper to consume them as one word and then write "par x"
// as text instead of reading a \par.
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
        StripCase{"KelvinSignIsPartOfTheWord", "\\\xE2\x84\xAA" "ab x", "x"},
        // Fonts' character sets decide the code page of their bytes.
        StripCase{"FontCharsetOverridesAnsiCodePage",
                  "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                  "{\\f1\\fswiss\\fcharset238 Arial CE;}}\\pard\\plain\\f1 \\'c8l\\'e1nek\\par}",
                  "\u010Cl\u00E1nek\n"},
        StripCase{"GroupRestoresTheFont",
                  "{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 B;}}\\f0\\'e9{\\f1 \\'e9{\\f0\\'e9}\\'e9}\\'e9",
                  "\u00E9\u0439\u00E9\u0439\u00E9"},
        StripCase{"DefaultFontAppliesWithoutFontWord",
                  "\\ansicpg1252\\deff1{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 B;}}\\'e9", "\u0439"},
        StripCase{"PlainReturnsToTheDefaultFont",
                  "\\deff1{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 B;}}\\f0\\'e9\\plain\\'e9",
                  "\u00E9\u0439"},
        StripCase{"PlainWithoutDefaultFontKeepsAnsiCodePage",
                  "\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 A;}}\\f0\\'e9\\plain\\'e9", "\u00E9\u0439"},
        StripCase{"FontTableIsNotText", "{\\fonttbl{\\f0\\fcharset238{\\*\\panose 0}Arial CE{\\*\\falt X};}}x", "x"},
        StripCase{"FontTableWithoutGroups",
                  "{\\fonttbl\\f0\\fcharset0 Helvetica;\\f1\\fcharset204 Times;}\\f1\\'e9\\f0\\'e9",
                  "\u0439\u00E9"},
        StripCase{"UndeclaredFontKeepsAnsiCodePage", "\\ansicpg1251{\\fonttbl{\\f0\\fcharset238 A;}}\\f5\\'e9",
                  "\u0439"},
        StripCase{"FontDeclaredAgainStartsAfresh",
                  "\\ansicpg1251{\\fonttbl{\\f0\\fcharset238 A;}{\\f0 B;}}\\f0\\'e9", "\u0439"},
        StripCase{"CharsetBeforeAnyFontIsIgnored", "\\ansicpg1251{\\fonttbl\\fcharset238 A;}\\'e9", "\u0439"},
        StripCase{"FontWordInDroppedGroupChangesNothing",
                  "\\ansicpg1251{\\fonttbl{\\f1\\fcharset0 A;}}{\\stylesheet{\\s0\\f1 Normal;}\\'e9}\\'e9", "\u0439"},
        StripCase{"LaterAnsiCodePageRulesFontsWithoutCharset",
                  "{\\fonttbl{\\f0 A;}}\\f0\\'e9\\ansicpg1251\\'e9", "\u00E9\u0439"},
        StripCase{"GbkByFontCharset", "\\ansicpg1252{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0\\'d6\\'d0",
                  "\u4E2D"},
        StripCase{"ShiftJisByFontCharset",
                  "\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset128 MS Mincho;}}\\f0 a\\'e9{\\f1 \\'93\\'fa}",
                  "a\u00E9\u65E5"},
        // Double-byte code pages: the expected texts below come from tests/fixtures/rtf/make_charset_cases.py,
        // which encodes them with Python's codecs.
        StripCase{"ShiftJis", "\\ansicpg932 \\'93\\'fa\\'96\\'7b\\'8c\\'ea\\'82\\'cc\\'83\\'65\\'83\\'4c\\'83\\'58\\'83\\'67\\'81\\'42", "\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3002"},
        StripCase{"ShiftJisHalfWidthKatakana", "\\ansicpg932 \\'c3\\'bd\\'c4", "\uFF83\uFF7D\uFF84"},
        StripCase{"EucKr", "\\ansicpg949 \\'c7\\'d1\\'b1\\'b9\\'be\\'ee \\'c5\\'d8\\'bd\\'ba\\'c6\\'ae", "\uD55C\uAD6D\uC5B4 \uD14D\uC2A4\uD2B8"},
        StripCase{"Big5", "\\ansicpg950 \\'c1\\'63\\'c5\\'e9\\'a4\\'a4\\'a4\\'e5\\'a1\\'43", "\u7E41\u9AD4\u4E2D\u6587\u3002"},
        StripCase{"DoubleByteLeadWaitsAcrossTokens", "\\ansicpg932\\'93x\\par{\\b\\'fa}", "x\n\u65E5"},
        StripCase{"DoubleByteAsciiEscapeIsOneCharacter", "\\ansicpg932\\'41\\'93\\'fa", "A\u65E5"},
        StripCase{"DoubleByteLeadAtTheEndIsDropped", "\\ansicpg949 a\\'c7", "a"},
        StripCase{"DoubleByteBadTrailIsReplaced", "\\ansicpg932\\'93\\'20x", "\uFFFD x"},
        StripCase{"DoubleByteLeadIsDroppedWhenThePageChanges",
                  "{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset128 B;}}\\f1\\'93\\f0\\'e9\\f1\\'93\\'fa",
                  "\u00E9\u65E5"},
        StripCase{"DoubleByteFallbackSkippedAfterUnicode", "\\ansicpg932\\uc2\\u26085\\'93\\'fa\\u26412\\'96\\'7b",
                  "\u65E5\u672C"},
        StripCase{"UnescapedShiftJisBytes", "\\ansicpg932 \x93\xFA", "\u65E5"},
        // A field's result is text; its instruction is not.
        StripCase{"FieldResultIsText", "a {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}} b",
                  "a link b"},
        StripCase{"FieldResultKeepsParagraphBreaks",
                  "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt one\\par two}}\\par", "one\ntwo\n"},
        StripCase{"FieldInstructionWithoutStarIsDropped", "{\\field{\\fldinst PAGE}{\\fldrslt 3}}", "3"},
        StripCase{"FieldInInstructionIsDropped",
                  "{\\field{\\*\\fldinst {\\field{\\*\\fldinst X}{\\fldrslt inner}}}{\\fldrslt outer}}", "outer"},
        StripCase{"FieldInDroppedGroupIsDropped", "{\\header {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}x", "x"}),
    [](const testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

// codePage is spliced as digits straight after \ansicpg; text is the exact UTF-8 expected for the
// four fixed escapes.
struct CodePageCase {
  const char* codePage;
  const char* text;
};
// Printed as "cp" plus the number, so a failure names the code page instead of dumping the struct.
void PrintTo(const CodePageCase& c, std::ostream* os) { *os << "cp" << c.codePage; }

class CodePage : public testing::TestWithParam<CodePageCase> {};

// Expected texts from Python's codecs, an independent source of the same published tables.
TEST_P(CodePage, DecodesHexEscapesByItsTable) {
  // Every case decodes the same four escaped bytes, so only the code page changes between rows.
  // The space after the number ends the control word and is not written. Under 936 the four bytes
  // pair into two characters, which is why that row expects two three-byte sequences.
  const std::string rtf = std::string("{\\rtf1\\ansi\\ansicpg") + GetParam().codePage + " \\'84\\'9b\\'e0\\'e9}";
  EXPECT_EQ(StripRichTextFormat(rtf), GetParam().text);
}

// The generator yields names like "cp1252"; the trailing comments show each expected text
// readably.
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

// charset is written after \fcharset for font f1; escapes is the body as RTF hex escapes, and text
// is the UTF-8 it must become.
struct CharsetCase {
  int charset;
  const char* escapes;
  const char* text;
};
void PrintTo(const CharsetCase& c, std::ostream* os) { *os << "fcharset" << c.charset; }

class FontCharset : public testing::TestWithParam<CharsetCase> {};

// The document's code page is 1251 throughout: the character sets that keep it read Cyrillic.
// Escapes and texts come from tests/fixtures/rtf/make_charset_cases.py (Python's codecs).
TEST_P(FontCharset, DecodesTheFontsBytesByItsCodePage) {
  // \deff0 makes f0, with charset 204, the default font, and \plain\f1 then selects f1, so the
  // case's charset decides the bytes. The rows for 1, 2, 130 and 99 expect the same text as the
  // 204 row from the same escapes.
  const std::string rtf = std::string("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 A;}{\\f1\\fcharset") +
                          std::to_string(GetParam().charset) + " B;}}\\pard\\plain\\f1 " + GetParam().escapes + "}";
  EXPECT_EQ(StripRichTextFormat(rtf), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    All, FontCharset,
    testing::Values(
      CharsetCase{0, "Caf\\'e9 \\'fcber", "Caf\u00E9 \u00FCber"},
      CharsetCase{77, "Caf\\'8e \\'9fber", "Caf\u00E9 \u00FCber"},
      CharsetCase{128, "\\'93\\'fa\\'96\\'7b\\'8c\\'ea\\'83\\'65\\'83\\'4c\\'83\\'58\\'83\\'67", "\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8"},
      CharsetCase{129, "\\'c7\\'d1\\'b1\\'b9\\'be\\'ee", "\uD55C\uAD6D\uC5B4"},
      CharsetCase{134, "\\'d6\\'d0\\'ce\\'c4", "\u4E2D\u6587"},
      CharsetCase{136, "\\'c1\\'63\\'c5\\'e9\\'a4\\'a4\\'a4\\'e5", "\u7E41\u9AD4\u4E2D\u6587"},
      CharsetCase{161, "\\'c5\\'eb\\'eb\\'e7\\'ed\\'e9\\'ea\\'dc", "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"},
      CharsetCase{162, "T\\'fcrk\\'e7e \\'f0\\'fd\\'fe", "T\u00FCrk\u00E7e \u011F\u0131\u015F"},
      CharsetCase{163, "\\'d0\\'f5n gi", "\u0110\u01A1n gi"},
      CharsetCase{177, "\\'f9\\'ec\\'e5\\'ed", "\u05E9\u05DC\u05D5\u05DD"},
      CharsetCase{178, "\\'d3\\'e1\\'c7\\'e3", "\u0633\u0644\u0627\u0645"},
      CharsetCase{186, "\\'c0\\'feuolas", "\u0104\u017Euolas"},
      CharsetCase{204, "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2", "\u041F\u0440\u0438\u0432\u0435\u0442"},
      CharsetCase{222, "\\'c0\\'d2\\'c9\\'d2\\'e4\\'b7\\'c2", "\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"},
      CharsetCase{238, "\\'c8l\\'e1nek", "\u010Cl\u00E1nek"},
      CharsetCase{1, "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2", "\u041F\u0440\u0438\u0432\u0435\u0442"},
      CharsetCase{2, "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2", "\u041F\u0440\u0438\u0432\u0435\u0442"},
      CharsetCase{130, "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2", "\u041F\u0440\u0438\u0432\u0435\u0442"},
      CharsetCase{99, "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2", "\u041F\u0440\u0438\u0432\u0435\u0442"}),
    [](const testing::TestParamInfo<CharsetCase>& info) { return "fcharset" + std::to_string(info.param.charset); });

// The count is pinned exactly, so adding or removing any destination word means changing 292 here.
TEST(RtfTables, HoldEveryDestinationWord) {
  // The destinations, less "field" and "fldrslt": a field's result is text.
  EXPECT_EQ(rtf::DestinationCount(), 292u);
  // FindWord returns nullptr for words outside the table, and matching is case-sensitive: "moMath"
  // is found but "momath" is not. ASSERT stops the test before the later lookups run.
  ASSERT_NE(rtf::FindWord("moMath"), nullptr);
  EXPECT_EQ(rtf::FindWord("momath"), nullptr);
  // fonttbl has its own kind because the font table is read for charsets. fldinst is dropped like
  // any destination, and fldrslt is absent from the table so a field's result is written.
  EXPECT_EQ(rtf::FindWord("fonttbl")->kind, rtf::WordKind::kFontTable);
  EXPECT_EQ(rtf::FindWord("fldinst")->kind, rtf::WordKind::kDestination);
  EXPECT_EQ(rtf::FindWord("fldrslt"), nullptr);
}

// Millions of braces and bytes make per-group stack use or work that grows faster than the input
// show up as a crash or a very slow run. The expected output proves the braces still balanced.
TEST(RtfBounds, DeepNestingAndHugeGroupsFinish) {
  constexpr size_t kDepth = 5'000'000;
  std::string rtf(kDepth, '{');
  rtf += "deep";
  rtf.append(kDepth, '}');
  rtf += "{\\*\\pict ";
  rtf.append(8'000'000, 'a');
  // "x" sits inside three nested groups whose innermost count is uc0, and it is written as plain
  // text. "end" comes after every group has closed.
  rtf += "}{\\uc2{\\uc1{\\uc0 x}}}end";
  EXPECT_EQ(StripRichTextFormat(rtf), "deepxend");
}

// Groups nested `depth` deep, each setting "uc" to 2 or 3 in turn, so every group saves a
// state unlike its neighbour's; at the bottom a group changes "uc" and closes, and a Unicode
// escape shows by its fallback count which state the close restored; then every group closes
// and one more escape shows the outermost state.
std::string AlternatingUcNesting(size_t depth) {
  // Builds the input for the group-cap cases; with depth 4 the groups set uc 2, 3, 2, 3 from the
  // outside in.
  std::string rtf;
  for (size_t i = 1; i <= depth; ++i) rtf += i % 2 == 1 ? "{\\uc2 " : "{\\uc3 ";
  rtf += "{\\uc0}\\u65 wxyz";
  rtf.append(depth, '}');
  rtf += "{\\*\\generator hidden}\\u66 ?end";
  return rtf;
}

// name becomes the test name, depth is the nesting passed to AlternatingUcNesting, and text is the
// exact expected output.
struct GroupCapCase {
  const char* name;
  size_t depth;
  const char* text;
};

std::ostream& operator<<(std::ostream& os, const GroupCapCase& c) { return os << c.name; }

class RtfGroupCap : public testing::TestWithParam<GroupCapCase> {};

// Below the cap the close restores the bottom group's own "uc" (3: three characters skipped).
// Past it the bottom groups share the innermost stored run, whose "uc" is 2 (the cap is even),
// but the braces still balance: the groups above the cap restore their own states.
TEST_P(RtfGroupCap, PastTheCapGroupsCountButShareTheInnermostState) {
  // Compiles only while the cap is even, since the expected "Ayz" rows depend on that parity.
  static_assert(kMaxRtfGroupRuns % 2 == 0);
  EXPECT_EQ(StripRichTextFormat(AlternatingUcNesting(GetParam().depth)), GetParam().text);
}

// Two rows sit below the cap and two above it, one of them fifty times past, so the shared state
// must stay the same however deep the input goes.
INSTANTIATE_TEST_SUITE_P(
    Depths, RtfGroupCap,
    testing::Values(GroupCapCase{"Shallow", 4, "AzBend"},
                    GroupCapCase{"JustBelowTheCap", kMaxRtfGroupRuns - 2, "AzBend"},
                    GroupCapCase{"PastTheCap", kMaxRtfGroupRuns + 2, "AyzBend"},
                    GroupCapCase{"FarPastTheCap", kMaxRtfGroupRuns * 50, "AyzBend"}),
    [](const testing::TestParamInfo<GroupCapCase>& info) { return std::string(info.param.name); });

// name is both the test name and the fixture's base name under rtf/, with ".rtf" appended; text is
// the expected conversion output.
struct FixtureCase {
  const char* name;
  const char* text;
};
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class RtfFixture : public testing::TestWithParam<FixtureCase> {};

// LibreOffice-made documents (and hand-built ones for byte escapes and binary pictures), through
// the conversion road. Footnotes are a dropped destination; a cell ends with a tab and a row
// with a line end; an emoji written as two UTF-16 escapes is one character; a table of contents
// and a hyperlink are fields whose results are text; fonts' character sets and code page 932
// decide what byte escapes read.
TEST_P(RtfFixture, ConvertsThroughTheConversionRoad) {
  // Goes through CheckAndToString rather than the stripper, so file reading, reader choice and
  // stripping are tested together.
  Conversion got = CheckAndToString(testsupport::Fixture(std::string("rtf/") + GetParam().name + ".rtf"));
  // ASSERT stops before the text comparison when the code is not kOk, and prints the error
  // message.
  ASSERT_EQ(got.code, kOk) << got.err.message();
  EXPECT_EQ(got.text, GetParam().text);
}

// Expected texts end in "\n" where a document ends with a paragraph break. The double space in
// "binpict" is where its binary picture data was dropped.
INSTANTIATE_TEST_SUITE_P(
    Documents, RtfFixture,
    testing::Values(
        FixtureCase{"binpict", "Before  after end.\n"},
        FixtureCase{"chinese", "\u4E2D\u6587\u6587\u672C\u7684\u4F8B\u5B50\u3002\u8FD9\u662F\u7B2C\u4E8C\u53E5\u8BDD\uFF0C\u5305\u542B\u6807\u70B9\u7B26\u53F7\u3002\nMixed \u4E2D\u6587 and Latin.\n"},
        FixtureCase{"cp932", "\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3002\uFF76\uFF85\n\u65E5\u672C\n"},
        FixtureCase{"cp1251", "\u0422\u0435\u043A\u0441\u0442 \u0432 \u043A\u043E\u0434\u0438\u0440\u043E\u0432\u043A\u0435 1251.\n"},
        FixtureCase{"cp936", "\u4E2D\u6587\u6587\u672C\uFF0C\u7F16\u7801\u4E3AGBK\u3002\n\u4E2D\u6587\n"},
        FixtureCase{"cyrillic", "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440! \u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 \u043C\u044F\u0433\u043A\u0438\u0445 \u0444\u0440\u0430\u043D\u0446\u0443\u0437\u0441\u043A\u0438\u0445 \u0431\u0443\u043B\u043E\u043A.\n"},
        FixtureCase{"fcharset", "\u010Cl\u00E1nek o \u0159\u00EDzen\u00ED\n\u0420\u0443\u0441\u0441\u043A\u0438\u0439 \u0442\u0435\u043A\u0441\u0442\n\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC\nT\u00FCrk\u00E7e \u011F\u0131\u015F\nCaf\u00E9 na\u00EFve\n\u0414\u0430\u0159\u0434\u0430\n"},
        FixtureCase{"fields", "First heading\t1\nSecond heading\t2\nFirst heading\n\u010Cl\u00E1nek o \u0159\u00EDzen\u00ED\n\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440\n\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\nSee the example site now.\nSecond heading\n"},
        FixtureCase{"footnotes", "Body text continues.\nClosing paragraph.\n"},
        FixtureCase{"latin", "The quick brown fox jumps over the lazy dog.\nCaf\u00E9 na\u00EFve fa\u00E7ade \u00FCber \u00C5ngstr\u00F6m \u2013 \u201Cquoted\u201D \u2014 done\u2026\nSecond paragraph with a tab\tand a line\nbreak.\n"},
        FixtureCase{"picture", "Before the picture.\n\nAfter the picture.\n"},
        FixtureCase{"table", "r1c1\tr1c2\tr1c3\t\nr2c1\tr2c2\tr2c3\t\nr3c1\tr3c2\tr3c3\t\nAfter the table.\n"},
        FixtureCase{"unicode", "Greek \u03B1\u03B2\u03B3 \u0394\u03A9, Hebrew \u05E9\u05DC\u05D5\u05DD, emoji \U0001F600, math \u2211\u221E, arrows \u2192\u21D2.\n"}),
    [](const testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

// ScratchDir starts empty, so absent.rtf cannot exist; the reader must give an error and no text
// at all.
TEST(RtfFile, MissingFileGivesTheErrorAndNoText) {
  testsupport::ScratchDir dir;
  TextResult got = RtfText().ToText(dir.path() + "/absent.rtf");
  EXPECT_TRUE(got.text.empty());
  EXPECT_FALSE(got.err.ok());
}

// Each "word\\par " becomes "word\n", 5 bytes, because the space ends the control word and is not
// written. Checking 20000 × 5 = 100000 bytes shows the entire large file was read.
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
