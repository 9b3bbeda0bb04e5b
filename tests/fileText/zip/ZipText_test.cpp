/*
 * Checks archive conversion: each zip member is converted by the reader its extension chooses, in
 * directory order, and framed as its name between kZipMemberMark, its text and an empty line. The
 * expected text of a member is what the same reader gives that document on its own, and every run
 * must leave the temporary folder empty. Further cases cover name encodings, the ZipItemsCount and
 * MaxSizeOfFileText limits, and unreadable archives. The InnerDocument tests call
 * ConvertInnerDocument with a writer callback to check how the temporary file is made, which
 * extensions are refused before any write, and how errors and exceptions end.
 */
#include "fileText/zip/ZipText.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "fileText/FileText.h"
#include "fileText/InnerDocument.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace fileText {
namespace {

using testsupport::Fixture;
using testsupport::ScratchDir;

// MemberLine("a.txt") is the mark, a.txt, the mark again and a line feed.
std::string MemberLine(const std::string& name) { return std::string(kZipMemberMark) + name + kZipMemberMark + "\n"; }

// A member's framing: its name line, its text and a line feed when there is text, an empty line.
std::string Member(const std::string& name, const std::string& text) {
  // Member("x", "hi") ends in "hi\n\n" and Member("x", "") in a single "\n", so a failed or
  // skipped member keeps only its name line and a blank line.
  return MemberLine(name) + (text.empty() ? "" : text + "\n") + "\n";
}

size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  // Counts only top-level entries; the tests use it to show that every temporary file was removed.
  for (auto it = std::filesystem::directory_iterator(folder); it != std::filesystem::directory_iterator(); ++it) ++n;
  return n;
}

// Settings whose temporary folder is a fresh scratch folder.
struct ZipRun {
  ScratchDir temp;
  config::BaseConfig settings;
  ZipRun(int64_t items = 100, int64_t maxSize = config::kDefaultMaxSizeOfFileText) {
    // TempPath ends in a slash, the same form the InnerDocument tests pass as the folder, where
    // the file made is the folder followed by the name.
    settings.TempPath = temp.path() + "/";
    settings.ZipItemsCount = items;
    settings.MaxSizeOfFileText = maxSize;
  }
  TextResult Convert(const std::string& archive) { return ZipText(settings).ToText(archive); }
};

// What the member's own reader makes of the document when it stands alone.
std::string AloneText(const std::string& path, const config::BaseConfig& settings) {
  std::unique_ptr<TextReader> reader = TextInterface(path, false, settings);
  return reader ? std::string(reader->ToText(path).text) : std::string();
}

TEST(ZipArchiveReader, ConvertsEachMemberByItsExtensionInDirectoryOrder) {
  ZipRun run;
  ScratchDir originals;
  const std::string notes = originals.Write("notes.txt", "plain words\r\nsecond line");
  const std::string html = originals.Write("page.HTML", testsupport::ReadFile(Fixture("http/page.html")));
  const struct {
    std::string name, source;
  } members[] = {
      {"docs/basic.docx", Fixture("ooxml/basic.docx")},
      {"hello.pdf", Fixture("http/hello.pdf")},
      {"page.HTML", html},
      {"notes.txt", notes},
      {"hello.doc", Fixture("ole/hello.doc")},
      {"program.exe", ""},  // no reader
      {"README", ""},       // no extension
      {"inner.ZIP", ""},    // one level only
      {"mail.eml", ""},
      {"empty.txt", ""},
      {"sheet.xlsx", Fixture("ooxml/basic.xlsx")},
      {"broken.docx", ""},  // its reader fails
      {"deck.pptx", Fixture("ooxml/basic.pptx")},
  };
  std::string expected;
  for (const auto& m : members) {
    // Members with no source expect empty text: no reader, no extension, a nested zip, eml, an
    // empty file and a failing reader. Every other source must give text, so the comparison cannot
    // pass on empty strings.
    const std::string text = m.source.empty() ? "" : AloneText(m.source, run.settings);
    if (!m.source.empty()) {
      EXPECT_FALSE(text.empty()) << m.name;
    }
    expected += Member(m.name, text);
  }
  TextResult got = run.Convert(Fixture("ziptext/mixed.zip"));
  EXPECT_FALSE(got.err) << got.err.message();
  EXPECT_EQ(got.text, expected);
  EXPECT_EQ(FilesIn(run.temp.path()), 0u);
}

TEST(ZipArchiveReader, ConvertsThroughTheEntryWithoutTheWholeArchiveSizeCheck) {
  ZipRun run(100, 2000);  // the archive is larger than the limit, its members are not
  ASSERT_GT(std::filesystem::file_size(Fixture("ziptext/liar.zip")), 2000u);
  // The limit of 2000 is below the archive's size, yet the entry point converts it with code 0.
  Conversion c = CheckAndToString(Fixture("ziptext/liar.zip"), run.settings);
  EXPECT_EQ(c.code, kOk) << c.err.message();
  // The member that runs past its declared size is stopped there and counts as failed.
  EXPECT_EQ(c.text, Member("before.txt", "before") + Member("liar.txt", "") + Member("after.txt", "after"));
  EXPECT_EQ(FilesIn(run.temp.path()), 0u);
}

TEST(ZipArchiveReader, NamesAreUtf8WhenFlaggedOrValidElseGbk) {
  ZipRun run;
  // Names 00 and 01 hold GBK bytes, with no flag and with only 0x0008 set, and come out as UTF-8.
  // Name 02 sets 0x0800 over GBK bytes and is passed as it stands. Names 03 to 05 are UTF-8 under
  // every flag.
  const std::string gbk = "\xD6\xD0\xCE\xC4.txt", utf8 = "\xE4\xB8\xAD\xE6\x96\x87.txt";
  TextResult got = run.Convert(Fixture("ziptext/names.zip"));
  EXPECT_FALSE(got.err);
  EXPECT_EQ(got.text, Member("00" + utf8, "gbk 0000") +     // GBK, flag word 0
                          Member("01" + utf8, "gbk 0008") + // GBK, only the data-descriptor bit
                          Member("02" + gbk, "gbk 0800") +  // the UTF-8 bit: taken as it stands
                          Member("03" + utf8, "utf8 0000") + Member("04" + utf8, "utf8 0008") +
                          Member("05" + utf8, "utf8 0800"));
}

struct CountCase {
  const char* label;
  int64_t items, maxSize;
  std::vector<std::string> converted;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.label; }

class ZipItemsCounting : public testing::TestWithParam<CountCase> {};

// counting.zip: a/, one.txt, big.txt (5000 bytes), b/, two.txt, three.txt, four.txt.
TEST_P(ZipItemsCounting, PositionsCountFoldersAndOversizeMembers) {
  // Folder entries use up ZipItemsCount positions too. With 5 the positions are a/, one, big, b/
  // and two, and big, at 5000 bytes over a 1000 limit, is skipped, which leaves one and two.
  const CountCase& c = GetParam();
  ZipRun run(c.items, c.maxSize);
  std::string expected;
  for (const std::string& name : c.converted)
    expected += Member(name + ".txt", name == "big" ? std::string(5000, 'b') : name);
  TextResult got = run.Convert(Fixture("ziptext/counting.zip"));
  EXPECT_FALSE(got.err);
  EXPECT_EQ(got.text, expected);
}

// A member exactly at MaxSizeOfFileText is converted and one a byte over is not, so with three
// positions 5000 keeps big and 4999 drops it. Zero and negative counts convert nothing, and a
// count of one reaches only a/.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZipItemsCounting,
    testing::Values(CountCase{"none", 0, 1000, {}}, CountCase{"negative", -1, 1000, {}},
                    CountCase{"folderOnly", 1, 1000, {}}, CountCase{"first", 2, 1000, {"one"}},
                    CountCase{"fiveLooked", 5, 1000, {"one", "two"}},
                    CountCase{"six", 6, 1000, {"one", "two", "three"}},
                    CountCase{"all", 100, 1000, {"one", "two", "three", "four"}},
                    CountCase{"sizeEqualToLimit", 3, 5000, {"one", "big"}},
                    CountCase{"sizeOneOver", 3, 4999, {"one"}}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.label); });

TEST(ZipArchiveReader, OnlyAnUnreadableArchiveFails) {
  ZipRun run;
  // Only an unreadable archive is an error: a non-zip gets the zip-prefixed message, a missing
  // path is named in its error, and an empty archive gives no error and no text.
  TextResult notZip = run.Convert(Fixture("zip/notzip.zip"));
  EXPECT_EQ(notZip.err.message(), "zip: not a valid zip file");
  EXPECT_EQ(notZip.text, "");
  TextResult missing = run.Convert(run.temp.path() + "/missing.zip");
  EXPECT_NE(missing.err.message().find("missing.zip"), std::string::npos);
  TextResult empty = run.Convert(Fixture("zip/empty.zip"));
  EXPECT_FALSE(empty.err);
  EXPECT_EQ(empty.text, "");
}

// The inner-document step on its own: how the temporary file is made and what reaches a path.
TEST(InnerDocument, TemporaryFileIsPrivateExclusiveAndRemoved) {
  ScratchDir temp;
  const std::string folder = temp.path() + "/";
  config::BaseConfig settings;
  // A link and a file already hold the wanted name: neither is written through.
  ASSERT_EQ(::symlink("/nonexistent-target", (folder + "stamp_0.txt").c_str()), 0);
  std::string seen;
  TextResult got = ConvertInnerDocument(folder, "stamp_0", ".txt", settings, 0, [&](platform::tempfile::TempFile& f) {
    seen = f.path();
    struct stat st;
    EXPECT_EQ(::lstat(f.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    return f.Write("inner words");
  });
  EXPECT_FALSE(got.err);
  EXPECT_EQ(got.text, "inner words");
  EXPECT_EQ(seen, folder + "stamp_0_1.txt");
  // The file is deleted once it is converted, which leaves the link as the folder's only entry.
  EXPECT_FALSE(std::filesystem::exists(seen));
  EXPECT_EQ(FilesIn(temp.path()), 1u);  // only the link
}

TEST(InnerDocument, RefusedExtensionsNeverReachTheDisk) {
  ScratchDir temp;
  config::BaseConfig settings;
  const struct {
    std::string ext;
    std::string err;
  } cases[] = {
      {".zip", ""},
      {".EML", ""},
      {".exe", "a unsupported file format!"},
      {"", "a unsupported file format!"},
      {std::string(".tx\0t", 5), "a unsupported file format!"},
      {".t/../x.txt", "a unsupported file format!"},
  };
  // .zip and .EML end with no message and no text. An empty extension, one with an embedded NUL
  // and one with path parts are refused as unsupported. The writer is never called for any of
  // them.
  for (const auto& c : cases) {
    TextResult got = ConvertInnerDocument(temp.path() + "/", "s", c.ext, settings, 0, [&](auto&) {
      ADD_FAILURE() << "written: " << c.ext;
      return errorsXe::Error();
    });
    EXPECT_EQ(got.err.message(), c.err) << c.ext;
    EXPECT_EQ(got.text, "");
  }
  EXPECT_EQ(FilesIn(temp.path()), 0u);
}

TEST(InnerDocument, AFaultIsContainedToTheDocument) {
  ScratchDir temp;
  config::BaseConfig settings;
  std::string seen;
  // A throw inside the writer becomes the document's error, prefixed "error - ", and the file it
  // was given is still removed.
  TextResult got = ConvertInnerDocument(temp.path() + "/", "s", ".txt", settings, 0, [&](platform::tempfile::TempFile& f) -> errorsXe::Error {
    seen = f.path();
    throw std::invalid_argument("writer gave up");
  });
  EXPECT_EQ(got.err.message(), "error - writer gave up");
  EXPECT_EQ(got.text, "");
  EXPECT_FALSE(std::filesystem::exists(seen));
  TextResult failed = ConvertInnerDocument(temp.path() + "/", "s", ".txt", settings, 0,
                                           [](auto&) { return errorsXe::Error::Plain("copy failed"); });
  EXPECT_EQ(failed.err.message(), "copy failed");
  EXPECT_EQ(FilesIn(temp.path()), 0u);
}

}  // namespace
}  // namespace fileText
