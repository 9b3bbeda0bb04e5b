/*
 * Tests of the text-loading and decoding helpers in util/Encoding. Each LoadEncodingStr case
 * writes bytes to its own file in a scratch folder, loads it with or without sniffing, and
 * compares the UTF-8 result; large cases make characters cross read and decode buffer ends.
 * Reader-level helpers are driven by a MemoryReader or by a reader whose every read fails, and the
 * byte converters and Min are checked on fixed inputs.
 */
#include "util/Encoding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace util {
namespace {

using testsupport::ScratchDir;

// `what` describes the case and is printed with each failed expectation.
struct LoadCase {
  std::string_view what;
  std::string bytes;
  std::string text;
};

TEST(LoadEncodingStr, DecodesTextFilesByMarkOrSniffing) {
  // 1100 ASCII bytes place the later bytes behind a long ASCII head, which several cases rely on.
  const std::string ascii(1100, 'a');
  const LoadCase cases[] = {
      {"empty file is the empty text", "", ""},
      {"three bytes stay as they are", "a\xE9z", "a\xE9z"},
      {"a UTF-8 mark alone is no text", "\xEF\xBB\xBF", ""},
      {"a UTF-16LE mark alone is no text", std::string("\xFF\xFE", 2), ""},
      {"a UTF-16LE mark and a stray byte", std::string("\xFF\xFE" "A", 3), "\xEF\xBF\xBD"},
      {"UTF-8 mark is dropped", "\xEF\xBB\xBFh\xC3\xA9llo", "h\xC3\xA9llo"},
      {"UTF-16LE mark is dropped", std::string("\xFF\xFEh\0\xE9\0", 6), "h\xC3\xA9"},
      {"UTF-16LE of odd length keeps its even part",
       std::string("\xFF\xFE" "A\0B", 5), "A\xEF\xBF\xBD"},
      {"UTF-16BE through its mark", std::string("\xFE\xFF\0h\0i", 6), "hi"},
      {"ASCII is returned byte for byte", "plain text\r\nline two\n", "plain text\r\nline two\n"},
      {"UTF-8 head is taken as it is", "na\xC3\xAFve text \xFF", "na\xC3\xAFve text \xFF"},
      {"meta declaration decides", "<meta charset=koi8-r>\xF0\xD2\xC9\xD7\xC5\xD4",
       "<meta charset=koi8-r>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"an ASCII head with UTF-8 behind it stays UTF-8", ascii + "caf\xC3\xA9", ascii + "caf\xC3\xA9"},
      {"an ASCII head with other bytes behind it is windows-1252", ascii + "caf\xE9 \x80",
       ascii + "caf\xC3\xA9 \xE2\x82\xAC"},
      {"GBK without a mark reads as windows-1252", "\xC4\xE3\xBA\xC3 ok",
       "\xC3\x84\xC3\xA3\xC2\xBA\xC3\x83 ok"},
      {"only non-ASCII character last in a short file", "caf\xC3\xA9", "caf\xC3\xA9"},
  };
  // Each case gets its own file, f0.txt, f1.txt and so on, so one case's result cannot leak into
  // the next.
  ScratchDir dir;
  int n = 0;
  for (const LoadCase& c : cases) {
    std::string path = dir.Write("f" + std::to_string(n++) + ".txt", c.bytes);
    // The second argument turns sniffing on; the test without sniffing passes false.
    LoadedText got = LoadEncodingStr(path, true);
    EXPECT_TRUE(got.err.ok()) << c.what << ": " << got.err.message();
    EXPECT_EQ(got.text, c.text) << c.what;
  }
}

// Files longer than the reading buffer, with characters cut by its end.
TEST(LoadEncodingStr, LargeFilesDecodeAcrossReadBuffers) {
  // An odd length, 70001, keeps the later bytes off any power-of-two boundary.
  const std::string ascii(70001, 'x');
  std::string utf16 = "\xFF\xFE";
  std::string utf16Text;
  // 40000 groups of six bytes give 240002 bytes with the mark.
  for (int i = 0; i < 40000; ++i) {
    utf16 += std::string("\x3D\xD8\x00\xDE" "a\0", 6);  // pairs fall across every boundary
    utf16Text += "\xF0\x9F\x98\x80" "a";
  }
  std::string koi8 = "<meta charset=koi8-r>";
  std::string koi8Text = koi8;
  for (int i = 0; i < 50000; ++i) {
    koi8 += "\xF0 ";
    koi8Text += "\xD0\x9F ";
  }
  // Declared GBK behind an ASCII head is decoded again after the read, in pieces: one pair
  // straddles the first piece's end.
  const std::string gbkHead = "<meta charset=gbk>" + std::string(65536 - 19, 'x');
  const LoadCase cases[] = {
      {"UTF-16 pairs", utf16, utf16Text},
      {"GBK pair across a decoding piece", gbkHead + "\xC4\xE3\xBA\xC3", gbkHead + "\xE4\xBD\xA0\xE5\xA5\xBD"},
      {"meta-declared single-byte", koi8, koi8Text},
      {"UTF-8 far behind an ASCII head", ascii + "\xC3\xA9", ascii + "\xC3\xA9"},
      {"windows-1252 far behind an ASCII head", ascii + "\xC3\xA9\xE9", ascii + "\xC3\x83\xC2\xA9\xC3\xA9"},
      {"UTF-8 mark", "\xEF\xBB\xBF" + ascii + "\xE9", ascii + "\xE9"},
  };
  ScratchDir dir;
  int n = 0;
  for (const LoadCase& c : cases) {
    LoadedText got = LoadEncodingStr(dir.Write("big" + std::to_string(n++) + ".txt", c.bytes), true);
    EXPECT_TRUE(got.err.ok()) << c.what;
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing hundreds of kilobytes;
    // the message shows only the two sizes.
    EXPECT_TRUE(got.text == c.text) << c.what << ": sizes " << got.text.size() << " " << c.text.size();
  }
}

// Without sniffing the declared charset is ignored and the bytes come back as they are, yet a
// leading UTF-8 mark is still removed.
TEST(LoadEncodingStr, WithoutSniffingGivesTheBytes) {
  ScratchDir dir;
  std::string path = dir.Write("x.txt", "<meta charset=koi8-r>\xF0\xD2");
  EXPECT_EQ(LoadEncodingStr(path, false).text, "<meta charset=koi8-r>\xF0\xD2");
  std::string marked = dir.Write("m.txt", "\xEF\xBB\xBFok!");
  EXPECT_EQ(LoadEncodingStr(marked, false).text, "ok!");
}

TEST(LoadEncodingStr, UnreadableFilesGiveTheSystemError) {
  ScratchDir dir;
  LoadedText missing = LoadEncodingStr(dir.path() + "/absent.txt", true);
  EXPECT_EQ(missing.text, "");
  // The message must name the file, so a failure can be traced to the path.
  EXPECT_NE(missing.err.message().find("absent.txt"), std::string::npos) << missing.err.message();

  // A folder opens but cannot be read.
  LoadedText folder = LoadEncodingStr(dir.path(), true);
  EXPECT_EQ(folder.text, "");
  EXPECT_FALSE(folder.err.ok());
}

// Every Read sets the error and returns -1, so any helper that reads at all meets the failure on
// its first call.
class FailingReader : public ByteReader {
 public:
  long Read(char*, size_t, errorsXe::Error& err) override {
    err = errorsXe::Error::Plain("device gone");
    return -1;
  }
};

// Each helper must give up with empty text and pass the reader's own message on unchanged.
TEST(ReaderHelpers, ReadFailuresGiveEmptyTextAndTheError) {
  FailingReader failing;
  EXPECT_EQ(Utf8Str(failing).err.message(), "device gone");
  EXPECT_EQ(Utf16Str(failing).text, "");
  EXPECT_EQ(DetermineEncoding(failing).err.message(), "device gone");

  // Units with no mark are read little-endian by Utf16Str: "h\0i\0" gives "hi".
  const std::string units("h\0i\0", 4);
  MemoryReader utf16(units);
  EXPECT_EQ(Utf16Str(utf16).text, "hi");
  // The charset name is found even when quoted, and comes back without the quotes.
  MemoryReader head("<meta charset=\"shift_jis\">");
  EncodingOrError found = DetermineEncoding(head);
  EXPECT_TRUE(found.err.ok());
  EXPECT_EQ(found.name, "shift_jis");
}

TEST(ByteConverters, KeepTheirDocumentedExamples) {
  EXPECT_EQ(U16ToUtf8(std::string("\x3D\xD8\x00\xDE", 4)), "\xF0\x9F\x98\x80");
  EXPECT_EQ(U16ToUtf8(std::string("\x00\xD8\x41\x00", 4)), "\xEF\xBF\xBD" "A");
  TextOrError gbk = GbkToUtf8Bytes("\xC4\xE3\xBA\xC3");
  EXPECT_EQ(gbk.text, "\xE4\xBD\xA0\xE5\xA5\xBD");
  EXPECT_TRUE(gbk.err.ok());
  EXPECT_EQ(GbkToUtf8Bytes("\xC4").text, "\xEF\xBF\xBD");
}

// With no values Min returns 9223372036854775807, the largest long long.
TEST(Min, SmallestOrTheLargestValueForNothing) {
  EXPECT_EQ(Min({8, 3}), 3);
  EXPECT_EQ(Min({-5, 7, -9, 0}), -9);
  EXPECT_EQ(Min({}), 9223372036854775807LL);
}

}  // namespace
}  // namespace util
