// The East Asian decoders against vectors worked out from the Encoding Standard's algorithms
// and its index data: one row per branch of each decoder.
#include <gtest/gtest.h>

#include <string>

#include "platform/charset/Charset.h"
#include "util/Text.h"

namespace platform::charset {
namespace {

// One vector: the encoding, the bytes handed to its decoder and the code points it must give back.
// The name also becomes the test's name through each suite's name generator.
struct DecodeCase {
  const char* name;
  Encoding encoding;
  std::string bytes;
  std::u32string text;
};
// Lets googletest print a failing case by its name instead of dumping its raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// Expected text is written as UTF-32 so each code point stands visibly in the table. This turns it
// into UTF-8, one util::AppendUtf8 call per code point, because the decoders' output is compared
// as UTF-8 bytes.
std::string Utf8Of(std::u32string_view cps) {
  std::string out;
  for (char32_t cp : cps) util::AppendUtf8(out, cp);
  return out;
}

class StandardDecoder : public testing::TestWithParam<DecodeCase> {};

TEST_P(StandardDecoder, DecodesAsTheStandardSays) {
  EXPECT_EQ(Decode(GetParam().encoding, GetParam().bytes), Utf8Of(GetParam().text));
}

// A sequence cut anywhere between two chunks decodes as if it came whole.
TEST_P(StandardDecoder, GivesTheSameTextWhereverTheInputIsCut) {
  const std::string& bytes = GetParam().bytes;
  const std::string whole = Utf8Of(GetParam().text);
  // cut runs from 0 to bytes.size() inclusive, so an empty first chunk and an empty second chunk
  // are both tried. Every other cut leaves part of a sequence pending inside the decoder between
  // the two Feed calls.
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    Decoder decoder(GetParam().encoding);
    std::string text;
    decoder.Feed(std::string_view(bytes).substr(0, cut), text);
    decoder.Feed(std::string_view(bytes).substr(cut), text);
    // Finish must come after the last Feed. It is where a sequence still pending at the end
    // becomes its single replacement, as CutFourByteAtEndIsOneReplacement expects.
    decoder.Finish(text);
    EXPECT_EQ(text, whole) << "cut at " << cut;
  }
}

// Four bytes b1..b4 give pointer (b1-0x81)*12600 + (b2-0x30)*1260 + (b3-0x81)*10 + (b4-0x30). So
// 81 30 81 30 is 0 (U+0080), 81 35 F4 37 is 7457 and 84 31 A4 39 is 39419 (U+FFFF). 84 31 A5 30 is
// 39420, in the gap below 189000 that has no character. 90 30 81 30 is 189000 (U+10000) and E3 32
// 9A 35 is 1237575 (U+10FFFF). kGbk uses the same decoder. A bad third or fourth byte hands back
// the bytes after the first, so 81 30 81 'A' gives '0' and then the pair 81 41.
INSTANTIATE_TEST_SUITE_P(
    Gb18030, StandardDecoder,
    testing::Values(
        DecodeCase{"GbkEuroSign", Encoding::kGbk, "a\x80" "b", U"a\u20ACb"},
        DecodeCase{"Gb18030EuroSign", Encoding::kGb18030, "\x80", U"\u20AC"},
        DecodeCase{"TwoByte", Encoding::kGbk, "\xC4\xE3\xBA\xC3\x81\x40", U"\u4F60\u597D\u4E02"},
        DecodeCase{"IdeographicSpaceAtA3A0", Encoding::kGb18030, "\xA3\xA0", U"\u3000"},
        DecodeCase{"A8BCIsNotPrivateUse", Encoding::kGbk, "\xA8\xBC", U"\u1E3F"},
        DecodeCase{"VerticalFormsOf2022", Encoding::kGbk, "\xA6\xD9\xA6\xDA\xA6\xDB\xA6\xF3",
                   U"\uFE10\uFE12\uFE11\uFE19"},
        DecodeCase{"IdeographsOf2022", Encoding::kGb18030, "\xFE\x59\xFE\xA0", U"\u9FB4\u9FBB"},
        DecodeCase{"FourByteFirst", Encoding::kGb18030, "\x81\x30\x81\x30", U"\u0080"},
        DecodeCase{"FourBytePointer7457", Encoding::kGb18030, "\x81\x35\xF4\x37", U"\uE7C7"},
        DecodeCase{"FourByteLastOfBmp", Encoding::kGb18030, "\x84\x31\xA4\x39", U"\uFFFF"},
        DecodeCase{"FourBytePastBmpHasNone", Encoding::kGb18030, "\x84\x31\xA5\x30" "a", U"\uFFFDa"},
        DecodeCase{"FourByteSupplementary", Encoding::kGb18030, "\x90\x30\x81\x30\xE3\x32\x9A\x35",
                   U"\U00010000\U0010FFFF"},
        DecodeCase{"FourBytePastLastPlane", Encoding::kGb18030, "\xE3\x32\x9A\x36", U"\uFFFD"},
        DecodeCase{"GbkNamesTheSameDecoder", Encoding::kGbk, "\x81\x30\x81\x30", U"\u0080"},
        DecodeCase{"BadThirdGivesBackTwoBytes", Encoding::kGb18030, "\x81\x30" "A", U"\uFFFD0A"},
        DecodeCase{"BadFourthGivesBackThreeBytes", Encoding::kGb18030, "\x81\x30\x81" "A", U"\uFFFD0\u4E04"},
        DecodeCase{"AsciiTrailIsKept", Encoding::kGb18030, "\x81 x", U"\uFFFD x"},
        DecodeCase{"NonAsciiBadTrailIsEaten", Encoding::kGb18030, "\x81\xFF" "x", U"\uFFFDx"},
        DecodeCase{"ByteFF", Encoding::kGb18030, "\xFF", U"\uFFFD"},
        DecodeCase{"CutFourByteAtEndIsOneReplacement", Encoding::kGb18030, "x\x81\x30\x81", U"x\uFFFD"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// The Big5 pointer is (lead-0x81)*157 + (trail-0x40) for trails below 0x7F, else (trail-0x62). So
// 88 62 is 7*157+34 = 1133, one of the pointers that stand for a letter and a combining mark. 87
// 40 is 942, below lead A1, and still decoded. A trail outside the ranges 40–7E and A1–FE, or an
// unmapped pair, gives one replacement, and an ASCII trail is then read again on its own.
INSTANTIATE_TEST_SUITE_P(
    Big5, StandardDecoder,
    testing::Values(
        DecodeCase{"TwoByte", Encoding::kBig5, "\xA4\x40\xA4\xA4", U"\u4E00\u4E2D"},
        DecodeCase{"LettersWithMarksAreTwoCodePoints", Encoding::kBig5, "\x88\x62\x88\x64\x88\xA3\x88\xA5",
                   U"\u00CA\u0304\u00CA\u030C\u00EA\u0304\u00EA\u030C"},
        DecodeCase{"Supplementary", Encoding::kBig5, "\x87\x45", U"\U00027267"},
        DecodeCase{"HongKongPointerBelowA1", Encoding::kBig5, "\x87\x40", U"\u43F0"},
        DecodeCase{"Byte80", Encoding::kBig5, "\x80" "a", U"\uFFFDa"},
        DecodeCase{"UnmappedWithAsciiTrail", Encoding::kBig5, "\x81\x41", U"\uFFFDA"},
        DecodeCase{"TrailOutsideRangesIsGivenBack", Encoding::kBig5, "\xA4\x20", U"\uFFFD "},
        DecodeCase{"LeadAtEnd", Encoding::kBig5, "a\xA4", U"a\uFFFD"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Shift_JIS rows hold 188 trails, and leads from A0 subtract 0xC1. So F0 40 is 47*188 = 8836 and
// F9 FC is 56*188+187 = 10715, the range mapped upward from U+E000. Bytes A1–DF, and EUC-JP's 8E
// followed by one of them, map to U+FF61 + byte - 0xA1. In ISO-2022-JP only an escape straight
// after another escape is an error. Reading a lead byte breaks that run, so an escape cutting a
// kanji pair costs one replacement, not two.
INSTANTIATE_TEST_SUITE_P(
    Japanese, StandardDecoder,
    testing::Values(
        DecodeCase{"ShiftJisTwoByte", Encoding::kShiftJis, "\x93\xFA\x96\x7B\x82\xA0", U"\u65E5\u672C\u3042"},
        DecodeCase{"ShiftJis80IsItself", Encoding::kShiftJis, "\x80", U"\u0080"},
        DecodeCase{"ShiftJisHalfWidthKatakana", Encoding::kShiftJis, "\xA1\xDF", U"\uFF61\uFF9F"},
        DecodeCase{"ShiftJisUserDefinedArea", Encoding::kShiftJis, "\xF0\x40\xF9\xFC", U"\uE000\uE757"},
        DecodeCase{"ShiftJisBytesWithoutMeaning", Encoding::kShiftJis, "\xA0\xFD\xFE\xFF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"ShiftJisAsciiTrailIsKept", Encoding::kShiftJis, "\x81 ", U"\uFFFD "},
        DecodeCase{"ShiftJisLeadAtEnd", Encoding::kShiftJis, "a\x93", U"a\uFFFD"},
        DecodeCase{"EucJpTwoByte", Encoding::kEucJp, "\xC6\xFC\xCB\xDC\xA4\xA2", U"\u65E5\u672C\u3042"},
        DecodeCase{"EucJp80", Encoding::kEucJp, "\x80", U"\uFFFD"},
        DecodeCase{"EucJpHalfWidthKatakana", Encoding::kEucJp, "\x8E\xA1\x8E\xDF", U"\uFF61\uFF9F"},
        DecodeCase{"EucJp8EOutsideKatakanaIsOneReplacement", Encoding::kEucJp, "\x8E\xE0" "a", U"\uFFFDa"},
        DecodeCase{"EucJpJis0212", Encoding::kEucJp, "\x8F\xB0\xA1", U"\u4E02"},
        DecodeCase{"EucJpAsciiTrailIsKept", Encoding::kEucJp, "\xA4" "a", U"\uFFFDa"},
        DecodeCase{"Iso2022JpSwitchesSets", Encoding::kIso2022Jp, "\x1B$BF|K\\\x1B(Bx", U"\u65E5\u672Cx"},
        DecodeCase{"Iso2022JpOlderKanjiEscape", Encoding::kIso2022Jp, "\x1B$@$\"\x1B(B", U"\u3042"},
        DecodeCase{"Iso2022JpRoman", Encoding::kIso2022Jp, "\x1B(J\\~a\x1B(B\\", U"\u00A5\u203Ea\\"},
        DecodeCase{"Iso2022JpKatakana", Encoding::kIso2022Jp, "\x1B(I\x21\x5F\x60", U"\uFF61\uFF9F\uFFFD"},
        DecodeCase{"Iso2022JpShiftBytesAreErrors", Encoding::kIso2022Jp, "a\x0E\x0F\x80", U"a\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"Iso2022JpTwoEscapesInARow", Encoding::kIso2022Jp, "\x1B$B\x1B(Bx", U"\uFFFDx"},
        DecodeCase{"Iso2022JpLeadingEscapeIsSilent", Encoding::kIso2022Jp, "\x1B(Bx", U"x"},
        DecodeCase{"Iso2022JpUnknownEscapeGivesBackItsBytes", Encoding::kIso2022Jp, "\x1B$X", U"\uFFFD$X"},
        DecodeCase{"Iso2022JpEscapeCutAtEnd", Encoding::kIso2022Jp, "a\x1B(", U"a\uFFFD("},
        DecodeCase{"Iso2022JpLoneEscapeAtEnd", Encoding::kIso2022Jp, "a\x1B", U"a\uFFFD"},
        DecodeCase{"Iso2022JpEscapeInsideKanjiPair", Encoding::kIso2022Jp, "\x1B$B$\x1B(Bx", U"\uFFFDx"},
        DecodeCase{"Iso2022JpHalfPairAtEnd", Encoding::kIso2022Jp, "\x1B$B$", U"\uFFFD"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// The EUC-KR pointer is (lead-0x81)*190 + (trail-0x41), so 81 41 is pointer 0. C9 A1 has no index
// entry, and since A1 is not ASCII it is consumed with the single replacement.
INSTANTIATE_TEST_SUITE_P(
    Korean, StandardDecoder,
    testing::Values(
        DecodeCase{"TwoByte", Encoding::kEucKr, "\xC7\xD1\xB1\xDB", U"\uD55C\uAE00"},
        DecodeCase{"ExtendedArea", Encoding::kEucKr, "\x81\x41", U"\uAC02"},
        DecodeCase{"Byte80", Encoding::kEucKr, "\x80", U"\uFFFD"},
        DecodeCase{"UserDefinedC9A1HasNoCharacter", Encoding::kEucKr, "\xC9\xA1" "a", U"\uFFFDa"},
        DecodeCase{"AsciiTrailIsKept", Encoding::kEucKr, "\xC7" "a", U"\uFFFDa"},
        DecodeCase{"LeadAtEnd", Encoding::kEucKr, "\xC7", U"\uFFFD"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace platform::charset
