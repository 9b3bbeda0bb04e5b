/*
 * Tests the character set layer: resolving encoding labels and Windows code page numbers, finding
 * a declared charset in the first 1024 bytes of an HTML head, choosing the HTML encoding from a
 * byte order mark, a meta declaration, a UTF-8 check or the windows-1252 default, and decoding
 * bytes to UTF-8 through Decode, GbkToUtf8, Utf16LeToUtf8 and the incremental Decoder. Expected
 * text is mostly written as code points and turned into UTF-8 with Utf8Of, so comparisons are
 * between UTF-8 strings. Single-byte decoders are checked against a fixture file, and the chunked
 * test requires Decoder to match a whole Decode.
 */
#include "platform/charset/Charset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "util/Text.h"

namespace platform::charset {
namespace {

// Appends each code point's UTF-8 form in order; an empty view gives an empty string.
std::string Utf8Of(std::u32string_view cps) {
  std::string out;
  for (char32_t cp : cps) util::AppendUtf8(out, cp);
  return out;
}

TEST(EncodingLabels, ResolveIgnoringCaseAndSurroundingWhitespace) {
  struct Case {
    std::string_view label;
    std::string_view name;
  };
  // Each label must resolve to the encoding whose Name is given; several aliases share one name,
  // and labels in other case or wrapped in tabs, spaces, newlines, form feeds or carriage returns
  // resolve the same.
  const Case cases[] = {
      {"utf-8", "utf-8"}, {" UTF8\t", "utf-8"}, {"unicode-1-1-utf-8", "utf-8"}, {"x-unicode20utf8", "utf-8"},
      {"866", "ibm866"}, {"L2", "iso-8859-2"}, {"iso_8859-3:1988", "iso-8859-3"}, {"cyrillic", "iso-8859-5"},
      {"ASMO-708", "iso-8859-6"}, {"sun_eu_greek", "iso-8859-7"}, {"visual", "iso-8859-8"},
      {"logical", "iso-8859-8-i"}, {"latin6", "iso-8859-10"}, {"iso885913", "iso-8859-13"},
      {"l9", "iso-8859-15"}, {"iso-8859-16", "iso-8859-16"}, {"koi", "koi8-r"}, {"koi8-ru", "koi8-u"},
      {"x-mac-roman", "macintosh"}, {"tis-620", "windows-874"}, {"x-cp1250", "windows-1250"},
      {"cp1251", "windows-1251"}, {"latin1", "windows-1252"}, {"ISO-8859-1", "windows-1252"},
      {"us-ascii", "windows-1252"}, {"ansi_x3.4-1968", "windows-1252"}, {"x-cp1253", "windows-1253"},
      {"iso-8859-9", "windows-1254"}, {"cp1255", "windows-1255"}, {"cp1256", "windows-1256"},
      {"cp1257", "windows-1257"}, {"x-cp1258", "windows-1258"}, {"x-mac-ukrainian", "x-mac-cyrillic"},
      {"GB2312", "gbk"}, {"chinese", "gbk"}, {"x-gbk", "gbk"}, {"gb18030", "gb18030"},
      {"big5-hkscs", "big5"}, {"x-x-big5", "big5"}, {"cseucpkdfmtjapanese", "euc-jp"},
      {"csiso2022jp", "iso-2022-jp"}, {"windows-31j", "shift_jis"}, {"MS_Kanji", "shift_jis"},
      {"windows-949", "euc-kr"}, {"ks_c_5601-1987", "euc-kr"}, {"hz-gb-2312", "replacement"},
      {"iso-2022-kr", "replacement"}, {"unicodefffe", "utf-16be"}, {"utf-16", "utf-16le"},
      {"ucs-2", "utf-16le"}, {"x-user-defined", "x-user-defined"}, {"\n\f\r gbk \r\n", "gbk"},
  };
  // ASSERT ends the test at the first label that does not resolve, because Name(*got) on the next
  // line needs a value.
  for (const Case& c : cases) {
    std::optional<Encoding> got = LookupLabel(c.label);
    ASSERT_TRUE(got.has_value()) << "label " << c.label;
    EXPECT_EQ(Name(*got), c.name) << "label " << c.label;
  }
}

TEST(EncodingLabels, UnknownLabelsAreRefused) {
  // Besides unknown names, these show what is not trimmed or folded: a leading vertical tab, an
  // inner space, a trailing semicolon, and empty or blank labels.
  for (std::string_view label : {"", "   ", "utf-7", "latin-1", "utf 8", "\vutf-8", "utf-8;", "gbk2312",
                                 "ibm437", "cp936", "windows-936", "iso-8859-1x",
                                 "a-very-long-label-that-names-nothing-at-all"})
    EXPECT_FALSE(LookupLabel(label).has_value()) << "label [" << label << "]";
}

TEST(EncodingLabels, EveryStandardNameIsItsOwnLabel) {
  // Round trip for every enumerator value from 0 through kXUserDefined: the name of each must look
  // up to that same encoding.
  for (int i = 0; i <= static_cast<int>(Encoding::kXUserDefined); ++i) {
    Encoding e = static_cast<Encoding>(i);
    std::optional<Encoding> back = LookupLabel(Name(e));
    ASSERT_TRUE(back.has_value()) << Name(e);
    EXPECT_EQ(*back, e) << Name(e);
  }
}

TEST(CodePages, WindowsNumbersMapToTheirEncodings) {
  EXPECT_EQ(FromCodePage(936), Encoding::kGbk);
  EXPECT_EQ(FromCodePage(1251), Encoding::kWindows1251);
  EXPECT_EQ(FromCodePage(437), Encoding::kIbm437);
  EXPECT_EQ(FromCodePage(866), Encoding::kIbm866);
  EXPECT_EQ(FromCodePage(65001), Encoding::kUtf8);
  // Zero and negative numbers map to nothing.
  EXPECT_FALSE(FromCodePage(0).has_value());
  EXPECT_FALSE(FromCodePage(-1).has_value());
}

struct PrescanCase {
  std::string head;
  std::optional<std::string_view> name;  // nullopt: no declaration found
};

TEST(MetaPrescan, FindsDeclaredCharacterSets) {
  const PrescanCase cases[] = {
      {R"(<meta charset="koi8-r">)", "koi8-r"},
      {R"(<META CHARSET='KOI8-R'>)", "koi8-r"},
      {"<meta charset=koi8-r>", "koi8-r"},
      {"<meta\tcharset = koi8-r >", "koi8-r"},
      {"<meta/charset=gbk>", "gbk"},
      {R"(<html><head><title>x</title><meta charset="iso-8859-2"></head>)", "iso-8859-2"},
      {R"(<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-2">)", "iso-8859-2"},
      {R"(<meta content="text/html; charset=iso-8859-2" http-equiv=content-type>)", "iso-8859-2"},
      {R"(<meta http-equiv="content-type" content="text/html;charset='windows-1251'">)", "windows-1251"},
      {R"(<meta http-equiv="content-type" content="x; charsetx; charset = gbk ;q">)", "gbk"},
      {R"(<meta http-equiv="content-type" content="text/html; CHARSET=Big5">)", "big5"},
      // The content attribute decides first; a later charset attribute does not override it.
      {R"(<meta http-equiv="content-type" content="charset=gbk" charset="koi8-r">)", "gbk"},
      // A repeated attribute is ignored.
      {R"(<meta charset="gbk" charset="koi8-r">)", "gbk"},
      // An unknown label does not end the scan.
      {R"(<meta charset="bogus"><meta charset="euc-kr">)", "euc-kr"},
      // UTF-16 labels cannot be right for bytes that were just read as ASCII.
      {R"(<meta charset="utf-16le">)", "utf-8"},
      {R"(<meta charset="UTF-16">)", "utf-8"},
      {R"(<meta charset="utf-16be">)", "utf-8"},
      {R"(<meta charset="x-user-defined">)", "windows-1252"},
      // Comments hide declarations; "<!-->" is a whole comment.
      {R"(<!-- <meta charset="koi8-r"> --><meta charset="gbk">)", "gbk"},
      {R"(<!--><meta charset="gbk">)", "gbk"},
      // Declarations inside other tags' attribute values are not seen.
      {R"(<p title="<meta charset=gbk>">)", std::nullopt},
      {R"(<p title='x' data-x="<meta charset=gbk>"><meta charset=big5>)", "big5"},
      {R"(<!DOCTYPE html><?pi <meta charset=gbk>?><meta charset=shift_jis>)", "shift_jis"},
  };
  // A case with a name must find exactly that encoding; a case with nullopt must find none.
  for (const PrescanCase& c : cases) {
    std::optional<Encoding> got = PrescanMeta(c.head);
    if (c.name) {
      ASSERT_TRUE(got.has_value()) << c.head;
      EXPECT_EQ(Name(*got), *c.name) << c.head;
    } else {
      // The streamed message is built only when the check fails, that is when got has a value, so
      // Name(*got) is read only then.
      EXPECT_FALSE(got.has_value()) << c.head << " gave " << Name(*got);
    }
  }
}

TEST(MetaPrescan, IgnoresWhatDoesNotDeclare) {
  for (std::string head : {
           std::string(R"(<meta content="text/html; charset=gbk">)"),  // no pragma
           std::string(R"(<meta http-equiv="refresh" content="charset=gbk">)"),
           std::string("<metacharset=gbk>"),
           std::string(R"(<meta charset="gbk)"),  // runs out of bytes
           std::string(R"(<!-- <meta charset="gbk">)"),
           std::string(R"(<?xml version="1.0" encoding="gbk"?>)"),
           std::string(R"(<meta http-equiv="content-type" content="charset=">)"),
           std::string(R"(<meta http-equiv="content-type" content="charset='gbk">)"),
       })
    EXPECT_FALSE(PrescanMeta(head).has_value()) << head;
}

TEST(MetaPrescan, LooksAtTheFirst1024BytesOnly) {
  const std::string meta = R"(<meta charset="gbk">)";
  // The 20-byte meta follows 1004 spaces, so its closing > is byte 1024 exactly; one more leading
  // space in past pushes it beyond the bound.
  std::string fits = std::string(1024 - meta.size(), ' ') + meta;
  EXPECT_EQ(PrescanMeta(fits), Encoding::kGbk);
  std::string past = " " + fits;
  EXPECT_FALSE(PrescanMeta(past).has_value());
  // With no declaration found and an ASCII head, the whole determination falls back to
  // windows-1252.
  EXPECT_EQ(DetermineHtmlEncoding(past).encoding, Encoding::kWindows1252);
}

TEST(HtmlDetermination, ByteOrderMarkThenMetaThenUtf8TestThenDefault) {
  struct Case {
    std::string head;
    Encoding encoding;
    Source source;
    int bomLength;
    bool headIsAscii;
  };
  // 1023 bytes of 'a' put the first two-byte character across the 1024-byte bound.
  const std::string ascii(1023, 'a');
  const Case cases[] = {
      {"\xEF\xBB\xBF<meta charset=gbk>", Encoding::kUtf8, Source::kByteOrderMark, 3, false},
      {std::string("\xFE\xFF\0a", 4), Encoding::kUtf16Be, Source::kByteOrderMark, 2, false},
      {std::string("\xFF\xFE" "a\0", 4), Encoding::kUtf16Le, Source::kByteOrderMark, 2, false},
      {"<meta charset=gbk>\xC3\xA9", Encoding::kGbk, Source::kMeta, 0, false},
      {"caf\xC3\xA9 au lait", Encoding::kUtf8, Source::kUtf8Test, 0, false},
      // The only non-ASCII character is the last one: it is left out of the test.
      {"caf\xC3\xA9", Encoding::kWindows1252, Source::kDefault, 0, true},
      {"caf\xE2\x82", Encoding::kWindows1252, Source::kDefault, 0, true},
      {"\xC3\xA9t\xC3\xA9", Encoding::kUtf8, Source::kUtf8Test, 0, false},
      {"caf\xE9 au lait", Encoding::kWindows1252, Source::kDefault, 0, false},
      {"\xC4\xE3\xBA\xC3", Encoding::kWindows1252, Source::kDefault, 0, false},
      {"plain ascii", Encoding::kWindows1252, Source::kDefault, 0, true},
      {"", Encoding::kWindows1252, Source::kDefault, 0, true},
      // A character cut by the 1024-byte bound is left out as well.
      {ascii + "\xC3\xA9 and more \xC3\xA9", Encoding::kWindows1252, Source::kDefault, 0, true},
      {std::string(1024, 'a') + "\xE9", Encoding::kWindows1252, Source::kDefault, 0, true},
  };
  // The four fields are checked separately; encodings are compared by Name so a failure prints
  // readable text, and each message shows at most 40 bytes of the head.
  for (const Case& c : cases) {
    Determination got = DetermineHtmlEncoding(c.head);
    EXPECT_EQ(Name(got.encoding), Name(c.encoding)) << c.head.substr(0, 40);
    EXPECT_EQ(got.source, c.source) << c.head.substr(0, 40);
    EXPECT_EQ(got.bomLength, c.bomLength) << c.head.substr(0, 40);
    EXPECT_EQ(got.headIsAscii, c.headIsAscii) << c.head.substr(0, 40);
  }
}

// Every single-byte encoding against Python's codecs, byte by byte.
TEST(SingleByteDecoders, AgreeWithAnIndependentTable) {
  // Each fixture line holds an encoding name followed by 128 hexadecimal code points for bytes
  // 0x80 to 0xFF.
  std::ifstream in(testsupport::Fixture("charset/single_byte.txt"));
  ASSERT_TRUE(in) << "fixture missing";
  std::string line;
  std::string high;
  for (int b = 0x80; b < 0x100; ++b) high += static_cast<char>(b);
  int encodings = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    std::optional<Encoding> e = LookupLabel(name);
    // A name that is not a label is found by trying code pages 437 to 865 and keeping the one
    // whose Name matches; the ASSERT below fails if neither way finds it.
    for (int cp = 437; !e && cp <= 865; ++cp)
      if (auto byPage = FromCodePage(cp); byPage && Name(*byPage) == name) e = byPage;
    ASSERT_TRUE(e.has_value()) << name;
    std::u32string expected;
    std::string hex;
    while (fields >> hex) expected += static_cast<char32_t>(std::stoul(hex, nullptr, 16));
    // A line without exactly 128 values would misalign every byte, so it stops the test.
    ASSERT_EQ(expected.size(), 128u) << name;
    std::string got = Decode(*e, high);
    std::string want = Utf8Of(expected);
    // Only on a mismatch are both outputs walked one code point per byte, so the message names
    // each differing byte instead of showing two long strings.
    if (got != want) {
      size_t pos = 0, wpos = 0;
      for (int b = 0x80; b < 0x100; ++b) {
        char32_t g = util::NextCodePoint(got, pos), w = util::NextCodePoint(want, wpos);
        EXPECT_EQ(static_cast<uint32_t>(g), static_cast<uint32_t>(w)) << name << " byte 0x" << std::hex << b;
      }
    }
    // Bytes below 0x80 must come out unchanged in every encoding.
    EXPECT_EQ(Decode(*e, "ASCII stays\t\n"), "ASCII stays\t\n") << name;
    ++encodings;
  }
  // All 32 fixture lines must be read; a shorter fixture fails here.
  EXPECT_EQ(encodings, 32);
}

TEST(MultiByteDecoders, DecodeKnownTextsAndReplaceMalformedBytes) {
  struct Case {
    Encoding encoding;
    std::string bytes;
    std::u32string text;
  };
  const Case cases[] = {
      // Single-byte tables that the independent table does not cover.
      {Encoding::kKoi8U, "\xAE\xBE\xA4\xAD", U"\u045E\u040E\u0454\u0491"},
      {Encoding::kXMacCyrillic, "\xFF\xA2\xB6", U"\u20AC\u0490\u0491"},
      {Encoding::kShiftJis, "\x93\xFA\x96\x7B", U"\u65E5\u672C"},
      {Encoding::kShiftJis, "a\x93", U"a\uFFFD"},
      {Encoding::kEucJp, "\xC6\xFC\xCB\xDC", U"\u65E5\u672C"},
      {Encoding::kIso2022Jp, "\x1B$BF|K\\\x1B(Bx", U"\u65E5\u672Cx"},
      {Encoding::kEucKr, "\xC7\xD1\xB1\xDB", U"\uD55C\uAE00"},
      {Encoding::kBig5, "\xA4\xA4\xA4\xE5", U"\u4E2D\u6587"},
      {Encoding::kGbk, "\xC4\xE3\xBA\xC3", U"\u4F60\u597D"},
      {Encoding::kGb18030, "\x81\x30\x81\x30\xC4\xE3", U"\u0080\u4F60"},
      {Encoding::kGb18030, "\x90\x30\x81\x30", U"\U00010000"},
      {Encoding::kUtf16Be, std::string("\0A\xD8\x3D\xDE\x00", 6), U"A\U0001F600"},
      {Encoding::kUtf16Be, std::string("\xDC\x00\0A\0", 5), U"\uFFFDA\uFFFD"},
      {Encoding::kUtf16Le, std::string("A\0\x3D\xD8", 4), U"A\uFFFD"},
      {Encoding::kReplacement, "anything", U"\uFFFD"},
      {Encoding::kReplacement, "", U""},
      {Encoding::kXUserDefined, "a\x80\xFF", U"a\uF780\uF7FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.encoding, c.bytes), Utf8Of(c.text)) << Name(c.encoding);
}

TEST(MultiByteDecoders, Utf8PassesThroughUnchanged) {
  // Decoding as UTF-8 copies the bytes as they are, including ones that are not well-formed UTF-8,
  // instead of replacing them.
  const std::string bytes = "ok \xC3\xA9 bad \xFF\xC3";
  EXPECT_EQ(Decode(Encoding::kUtf8, bytes), bytes);
}

TEST(MultiByteDecoders, LargeInputCrossesConverterBuffers) {
  std::string bytes;
  std::u32string text;
  // 5000 repetitions of 6 bytes make 30000 input bytes, each repetition giving one supplementary
  // and one BMP character.
  for (int i = 0; i < 5000; ++i) {
    bytes += "\x90\x30\x81\x30" "\xC4\xE3";  // a supplementary character, then one of the BMP
    text += U"\U00010000\u4F60";
  }
  // EXPECT_TRUE on == keeps a failure from printing both long strings.
  EXPECT_TRUE(Decode(Encoding::kGb18030, bytes) == Utf8Of(text));
}

TEST(GbkBytes, FollowTheCodePageByteRule) {
  struct Case {
    std::string bytes;
    std::u32string text;
  };
  // Alongside whole characters, the cases cover a lead byte cut off by the end, lead bytes with
  // bad trails, a byte that cannot start a pair, and empty input.
  const Case cases[] = {
      {"\xC4\xE3\xBA\xC3", U"\u4F60\u597D"},
      {"a\x80" "b", U"a\u20ACb"},
      {"\xA1\xA1\x81\x40", U"\u3000\u4E02"},
      {"\xC4", U"\uFFFD"},
      {"x\xC4\xE3\xBA", U"x\u4F60\uFFFD"},
      {"\xFF" "a", U"\uFFFDa"},
      // A lead byte with a bad trail gives one U+FFFD and decoding resumes at the trail.
      {"\xC4 a", U"\uFFFD a"},
      {"\xC4\x7F", U"\uFFFD\u007F"},
      {"\xC4\xFF", U"\uFFFD\uFFFD"},
      {"\xC4\x80", U"\u81A7"},
      {"\x81\x30", U"\uFFFD0"},
      {"", U""},
  };
  for (const Case& c : cases) EXPECT_EQ(GbkToUtf8(c.bytes), Utf8Of(c.text)) << c.bytes;
}

TEST(Utf16LittleEndian, PairsSurrogatesAndReplacesLoneOnes) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  // Cases cover a surrogate pair, lone high and low surrogates followed by a character, a high
  // surrogate cut by the end, a repeated high surrogate, a leading byte order mark that is not
  // dropped, and NUL units that stay NUL.
  const Case cases[] = {
      {std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},
      {std::string("\x00\xD8\x41\x00", 4), "\xEF\xBF\xBD" "A"},
      {std::string("\x00\xDC\x41\x00", 4), "\xEF\xBF\xBD" "A"},
      {std::string("\x3D\xD8", 2), "\xEF\xBF\xBD"},
      {std::string("\x00\xD8\x00\xD8\x00\xDC", 6), "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {std::string("\xFF\xFE" "A\0", 4), "\xEF\xBB\xBF" "A"},
      {std::string("\0\0\xE9\0\xAC\x20", 6), std::string("\0", 1) + "\xC3\xA9\xE2\x82\xAC"},
      // A last byte without its partner becomes U+FFFD; the even part is kept.
      {std::string("A\0B", 3), "A\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16LeToUtf8(c.bytes), c.utf8);
}

TEST(Utf8Validation, AcceptsOnlyWellFormedSequences) {
  // Each accepted string must be well-formed as a whole; each rejected one is a stray
  // continuation, a cut sequence, or a lead byte whose sequence is not allowed.
  for (std::string_view ok : {"", "abc", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF"})
    EXPECT_TRUE(IsValidUtf8(ok)) << ok;
  for (std::string_view bad : {"\x80", "\xC0\xAF", "\xC3", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                               "\xF5\x80\x80\x80", "\xE2\x82", "\xFF"})
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}

}  // namespace
}  // namespace platform::charset

namespace platform::charset {
namespace {

// Feeding the input in pieces must give the same text as decoding it whole, wherever the
// pieces are cut: inside a multi-byte sequence, a surrogate pair or an escape sequence.
TEST(ChunkedDecoding, GivesTheSameTextWhereverTheInputIsCut) {
  // A fixed-seed linear congruential generator gives the same 600 bytes on every run; bits 16 to
  // 23 of each state become one byte.
  std::string noise;
  uint32_t seed = 12345;
  for (int i = 0; i < 600; ++i) {
    seed = seed * 1103515245 + 12345;
    noise += static_cast<char>(seed >> 16);
  }
  // Beside the noise, the samples join several multi-byte forms and an 11-byte UTF-16 run, so cuts
  // fall inside sequences for many encodings.
  const std::string samples[] = {
      noise,
      "\x93\xFA\x96\x7B" "abc\x1B$BF|K\\\x1B(B\x90\x30\x81\x30\xC4\xE3\xA4\xA4",
      std::string("\x3D\xD8\x00\xDE" "A\0\x00\xD8\x41\0\xE9", 11),
  };
  // Every encoding from 0 through kIbm865 decodes every sample.
  for (int e = 0; e <= static_cast<int>(Encoding::kIbm865); ++e) {
    const Encoding encoding = static_cast<Encoding>(e);
    for (const std::string& input : samples) {
      const std::string whole = Decode(encoding, input);
      // A piece size of 1 cuts between every pair of bytes; the others place cuts at other
      // spacings, and 64 feeds longer pieces.
      for (size_t piece : {1u, 2u, 3u, 5u, 7u, 64u}) {
        Decoder decoder(encoding);
        std::string text;
        // substr clamps the last piece to what remains, e.g. 600 bytes in pieces of 7 end with a
        // 5-byte piece.
        for (size_t at = 0; at < input.size(); at += piece)
          decoder.Feed(std::string_view(input).substr(at, piece), text);
        // Finish after the last Feed gives whatever is still pending, so text can equal whole even
        // when the input ends mid-sequence.
        decoder.Finish(text);
        EXPECT_TRUE(text == whole) << Name(encoding) << " in pieces of " << piece;
        // OutputBound for the input length must be at least the number of bytes produced.
        EXPECT_LE(text.size(), decoder.OutputBound(input.size())) << Name(encoding);
      }
    }
  }
}

}  // namespace
}  // namespace platform::charset
