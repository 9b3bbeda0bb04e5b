/*
 * Checks PdfText on fixture PDFs: numbered page frames in order, empty and page-less documents,
 * password handling, and failures that leave no text. It also compares the text with the pdftotext
 * program's output, after frames are stripped and white space squeezed. Exact per-page texts and
 * the NUL-free result go through CheckAndToString, which also reports a status code. A last test
 * runs conversions on several threads at once.
 */
#include "fileText/pdf/PdfText.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "fileText/FileText.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace fileText {
namespace {

using testsupport::Fixture;

TextResult Convert(const std::string& name) { return PdfText().ToText(Fixture("pdf/" + name)); }

// The frame line before each page; for example, PageLine(10) is "----------Page10----------\n".
std::string PageLine(int n) { return "----------Page" + std::to_string(n) + "----------\n"; }

// The text pdftotext (an independent program over the same engine) prints, with every run
// of white space made one space, so that layout choices do not matter.
std::string Squeeze(const std::string& text) {
  // The flag is set only after a character has been written, and a blank is emitted only before
  // the next non-space character. So leading and trailing white space vanish: "\n a\t\tb \n"
  // becomes "a b".
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == '\0') continue;  // pdftotext keeps U+0000; the reader leaves it out
    if (c == ' ' || c == '\n' || c == '\f' || c == '\r' || c == '\t') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Runs pdftotext quietly, with UTF-8 on standard output and error output discarded. pclose is the
// deleter, so the pipe closes on every return, and a failed popen yields an empty string that
// fails the comparison.
std::string PdfToText(const std::string& path) {
  std::string command = "pdftotext -q -enc UTF-8 '" + path + "' - 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  if (!pipe) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  return out;
}

// Each page's text ends in a blank line, and the frame adds two more line feeds, giving four after
// every text line. The find checks a two-digit frame preceded by those line feeds.
TEST(PdfReader, FramesEveryPageInOrderWithNumbersFromOne) {
  TextResult got = Convert("twelve_pages.pdf");
  ASSERT_TRUE(got.err.ok()) << got.err.message();
  std::string expected;
  for (int n = 1; n <= 12; ++n) expected += PageLine(n) + "Text of page " + std::to_string(n) + "\n\n\n\n";
  EXPECT_EQ(got.text, expected);
  EXPECT_NE(got.text.find("\n\n----------Page10----------\nText of page 10\n"), std::string::npos);
}

TEST(PdfReader, EmptyPageKeepsItsFrame) {
  TextResult got = Convert("latin.pdf");
  ASSERT_TRUE(got.err.ok()) << got.err.message();
  EXPECT_EQ(got.text, PageLine(1) + "Caf\u00e9 na\u00efve \u201cquoted\u201d\n\n" + "\n\n" + PageLine(2) + "\n\n");
}

TEST(PdfReader, DocumentWithoutPagesGivesEmptyText) {
  TextResult got = Convert("no_pages.pdf");
  EXPECT_TRUE(got.err.ok()) << got.err.message();
  EXPECT_EQ(got.text, "");
}

TEST(PdfReader, ChineseTextComesThroughTheSystemCMaps) {
  TextResult got = Convert("cjk.pdf");
  ASSERT_TRUE(got.err.ok()) << got.err.message();
  EXPECT_EQ(got.text, PageLine(1) + "\u4f60\u597d\u4e16\u754c\n\n" + "\n\n");
}

TEST(PdfReader, EmptyUserPasswordOpensLikePlainDocument) {
  TextResult got = Convert("encrypted_empty_user.pdf");
  ASSERT_TRUE(got.err.ok()) << got.err.message();
  EXPECT_EQ(got.text, PageLine(1) + "Encrypted text\n\n" + "\n\n");
}

// The message is exact and carries a stack, and no text comes back with it.
TEST(PdfReader, DocumentNeedingPasswordFailsWithStack) {
  TextResult got = Convert("encrypted_needs_password.pdf");
  EXPECT_EQ(got.text, "");
  EXPECT_EQ(got.err.message(), "Wrong password");
  EXPECT_TRUE(got.err.has_stack());
}

TEST(PdfReader, BrokenPageDiscardsEarlierPages) {
  TextResult got = Convert("broken_third_page.pdf");
  EXPECT_EQ(got.text, "");
  EXPECT_FALSE(got.err.ok());
}

// The missing file's message must name its path. The junk file begins with a PDF header line, so a
// header alone does not make it succeed.
TEST(PdfReader, MissingOrMalformedSourceFails) {
  testsupport::ScratchDir dir;
  TextResult missing = PdfText().ToText(dir.path() + "/absent.pdf");
  EXPECT_EQ(missing.text, "");
  EXPECT_NE(missing.err.message().find("absent.pdf"), std::string::npos) << missing.err.message();

  TextResult garbage = PdfText().ToText(dir.Write("junk.pdf", "%PDF-1.4\nthis is not a PDF\n"));
  EXPECT_EQ(garbage.text, "");
  EXPECT_FALSE(garbage.err.ok());
}

TEST(PdfReader, PageTextsAgreeWithPdftotext) {
  for (const char* name : {"twelve_pages.pdf", "latin.pdf", "cjk.pdf", "encrypted_empty_user.pdf", "nul_chars.pdf"}) {
    SCOPED_TRACE(name);
    TextResult got = Convert(name);
    ASSERT_TRUE(got.err.ok());
    std::string withoutFrames;
    size_t pos = 0;
    // Each frame line, from its dashes to its line feed, becomes a space so the words on both
    // sides stay apart; text around the frames is kept.
    while (pos < got.text.size()) {
      size_t line = got.text.find("----------Page", pos);
      size_t end = line == std::string::npos ? got.text.size() : line;
      withoutFrames += got.text.substr(pos, end - pos) + " ";
      if (line == std::string::npos) break;
      pos = got.text.find('\n', line) + 1;
    }
    EXPECT_EQ(Squeeze(withoutFrames), Squeeze(PdfToText(Fixture(std::string("pdf/") + name))));
  }
}

// Exact texts of small fixtures whose pages need more than plain text runs.
struct PageCase {
  // name labels the instantiated test and fixture is the file under pdf/. The expected text adds a
  // frame before each entry of pages and two line feeds after it.
  const char* name;
  const char* fixture;
  std::vector<std::string> pages;  // each page's text, without its frame
  friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.fixture; }
};

class PdfPages : public ::testing::TestWithParam<PageCase> {};

// Through the conversion entry, which leaves U+0000 out of every text.
TEST_P(PdfPages, GiveEachPageItsOwnText) {
  Conversion got = CheckAndToString(Fixture(std::string("pdf/") + GetParam().fixture));
  ASSERT_EQ(got.code, kOk) << got.err.message();
  std::string expected;
  for (size_t i = 0; i < GetParam().pages.size(); ++i) {
    expected += PageLine(static_cast<int>(i) + 1) + GetParam().pages[i] + "\n\n";
  }
  EXPECT_EQ(got.text, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PdfPages,
    ::testing::Values(
        // U+0000 from a code mapped to it alone, to it after or before a letter, and inside an
        // /ActualText replacement: each is left out and the rest of the page stays.
        PageCase{"NulCharactersLeftOut", "nul_chars.pdf",
                 {"OneTwo\nThreeAFourBFive\nLast line\n\n", "XY after the span\nPage two ends\n\n"}},
        // An /ActualText span left open at the end of page 1 hides the rest of page 1 only; the
        // pages after it read as if read alone.
        PageCase{"OpenSpanEndsWithItsPage", "open_span.pdf",
                 {"Kept\n\n", "Page two stays whole\n\n", "Page three\n\n"}}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// A std::string built from c_str() stops at the first NUL, so equality shows the text holds none;
// the find shows page two was still reached.
TEST(PdfReader, TextWithNulMappingsIsWholeAsCString) {
  Conversion c = CheckAndToString(Fixture("pdf/nul_chars.pdf"));
  ASSERT_EQ(c.code, kOk) << c.err.message();
  EXPECT_EQ(std::string(c.text.c_str()), c.text);
  EXPECT_NE(c.text.find("Page two ends"), std::string::npos);
}

TEST(PdfReader, ReachedThroughTheConversionEntry) {
  Conversion c = CheckAndToString(Fixture("pdf/encrypted_needs_password.pdf"));
  EXPECT_EQ(c.code, kReaderFailed);
  EXPECT_EQ(c.err.message(), "Wrong password");
  Conversion ok = CheckAndToString(Fixture("pdf/latin.pdf"));
  EXPECT_EQ(ok.code, kOk);
  // rfind from position 0 matches only at the start, so this checks that the text begins with page
  // 1's frame.
  EXPECT_EQ(ok.text.rfind(PageLine(1), 0), 0u);
}

}  // namespace
}  // namespace fileText

namespace fileText {
namespace {

TEST(PdfReader, ConversionsRunSideBySide) {
  // The expected text is taken once on the main thread. Four threads then each run five rounds of
  // a good and a password-failing conversion, and the atomic counter gathers mismatches from all
  // of them.
  const std::string expected(PdfText().ToText(Fixture("pdf/twelve_pages.pdf")).text);
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        if (PdfText().ToText(Fixture("pdf/twelve_pages.pdf")).text != expected) ++mismatches;
        if (PdfText().ToText(Fixture("pdf/encrypted_needs_password.pdf")).err.message() != "Wrong password") ++mismatches;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace fileText
