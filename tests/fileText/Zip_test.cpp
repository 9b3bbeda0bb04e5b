/*
 * Checks the ZIP layer from three sides. Unzip appends one member's content to a caller's buffer.
 * ListZipFile walks the members and hands each one to a handler whose returned ListStep can end
 * the walk or carry an error out. CheckAndToString builds a package whose directory entries all
 * point at one member and expects every ZIP-based reader to refuse it with code one. Fixture
 * resolves committed test archives, and ScratchDir gives throwaway folders for written files and
 * for the converter's temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "fileText/FileText.h"
#include "support/TestSupport.h"
#include "support/ZipBytes.h"

namespace {

using testsupport::Fixture;

// The buffer starts as "> " and the member's content lands after it, so Unzip adds to what the
// caller holds rather than replacing it. A falsy returned error means the member was found.
TEST(UnzipMember, AppendsTheFirstMatchOrSaysWhatIsMissing) {
  std::string buffer = "> ";
  EXPECT_FALSE(fileText::Unzip(Fixture("zip/members.zip"), "Word/Document.xml", buffer));
  EXPECT_EQ(buffer, "> first");
  // A missing member is reported by the path that was asked for. The buffer is not checked after a
  // failed call.
  EXPECT_EQ(fileText::Unzip(Fixture("zip/members.zip"), "word/missing.xml", buffer).message(),
            "not find file of word/missing.xml");
  // Container-level failures carry the "zip: " prefix. A checksum error shows up only when the
  // named member is read back.
  EXPECT_EQ(fileText::Unzip(Fixture("zip/notzip.zip"), "a", buffer).message(), "zip: not a valid zip file");
  EXPECT_EQ(fileText::Unzip(Fixture("zip/damaged.zip"), "badcrc.txt", buffer).message(), "zip: checksum error");
}

// Members arrive in the archive's stored order with folder entries left out. Names are handed over
// as stored bytes, including a UTF-8 name.
TEST(ListZipMembers, HandsOverFilesInOrderAndSkipsFolders) {
  std::vector<std::string> names;
  // The first handler argument is unused here. A default ListStep lets the walk go on.
  auto err = fileText::ListZipFile(Fixture("zip/members.zip"), [&](auto&, const platform::zip::Entry& e) {
    names.push_back(e.name);
    return fileText::ListStep{};
  });
  EXPECT_FALSE(err);
  EXPECT_EQ(names, (std::vector<std::string>{"Word/Document.xml", "word/document.xml", "docs/a.txt", "dosfile",
                                             "\xC3\x84rger.txt", "stored.txt"}));

  // The handler stops the walk, with or without an error.
  int calls = 0;
  // ListStep{false, {}} ends the walk after the first member, and ListZipFile then reports no
  // error.
  EXPECT_FALSE(fileText::ListZipFile(Fixture("zip/members.zip"), [&](auto&, auto&) {
    ++calls;
    return fileText::ListStep{false, {}};
  }));
  EXPECT_EQ(calls, 1);
  // An error placed in the step becomes the walk's result unchanged.
  EXPECT_EQ(fileText::ListZipFile(Fixture("zip/members.zip"),
                                  [&](auto&, auto&) { return fileText::ListStep{true, errorsXe::Error::Plain("stop")}; })
                .message(),
            "stop");
}

// Each refusal happens before any member is handed over, because the handler fails the test if it
// is ever called.
TEST(ListZipMembers, RefusesWhatIsNotAnArchive) {
  testsupport::ScratchDir dir;
  const std::string empty = dir.Write("empty.zip", "");
  auto never = [](auto&, auto&) {
    ADD_FAILURE();
    return fileText::ListStep{};
  };
  // A zero-byte file fails while its first bytes are read, with the bare message "EOF".
  EXPECT_EQ(fileText::ListZipFile(empty, never).message(), "EOF");
  EXPECT_EQ(fileText::ListZipFile(Fixture("zip/notzip.zip"), never).message(), Fixture("zip/notzip.zip") + " is invalid file");
  // An empty archive begins with the end record, not a member: not a ZIP container by its first bytes.
  EXPECT_EQ(fileText::ListZipFile(Fixture("zip/empty.zip"), never).message(), Fixture("zip/empty.zip") + " is invalid file");
  // For a path that does not exist, only the presence of some message is checked.
  EXPECT_FALSE(fileText::ListZipFile(dir.path() + "/missing.zip", never).message().empty());
}

// One instantiation per extension: the file is written under that extension, and message is the
// exact error text expected from the reader that extension reaches.
struct OverlapCase {
  const char* extension;
  const char* message;  // what the reader says, code 1 in every case
};

// Makes gtest print only the extension when naming a failing parameter.
void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.extension; }

class OverlappingPackage : public testing::TestWithParam<OverlapCase> {};

// Five directory entries over one deflated member: every reader over the ZIP layer refuses the
// package when it opens it, before any member is read or written to the temporary folder.
TEST_P(OverlappingPackage, IsRefusedWithCodeOne) {
  // Each of the five members holds 100000 'x' bytes. The names cover the entry files of the
  // various package readers.
  testsupport::ZipLayout layout;
  for (const char* name : {"content.json", "word/document.xml", "xl/workbook.xml", "Doc_0/Document.xml", "a.txt"})
    layout.members.push_back({name, std::string(100000, 'x'), true});
  // Every central directory record is overwritten with the first one, so all five entries describe
  // the same member's data.
  layout.directory = [](auto& records) {
    for (auto& record : records) record = records[0];
  };
  testsupport::ScratchDir dir, temp;
  const std::string path = dir.Write(std::string("overlapping.") + GetParam().extension, testsupport::BuildZip(layout).bytes);
  config::BaseConfig settings;
  // The converter's temporary folder is a fresh scratch folder. Its emptiness at the end shows
  // that nothing was unpacked before the refusal.
  settings.TempPath = temp.path() + "/";
  const fileText::Conversion c = fileText::CheckAndToString(path, settings);
  // Beyond the error code and message, no partial text may come back.
  EXPECT_EQ(c.code, fileText::kReaderFailed);
  EXPECT_EQ(c.err.message(), GetParam().message);
  EXPECT_EQ(c.text.size(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

// The name generator makes each test name end in its extension, for example
// Readers/OverlappingPackage.IsRefusedWithCodeOne/docx.
INSTANTIATE_TEST_SUITE_P(Readers, OverlappingPackage,
                         testing::Values(OverlapCase{"zip", "zip: overlapping entries"},
                                         OverlapCase{"docx", "zip: overlapping entries"},
                                         OverlapCase{"xlsx", "zip: overlapping entries"},
                                         OverlapCase{"pptx", "zip: overlapping entries"},
                                         OverlapCase{"odt", "zip: overlapping entries"},
                                         OverlapCase{"xmind", "zip: overlapping entries"},
                                         OverlapCase{"emmx", "zip: overlapping entries"},
                                         OverlapCase{"gmind", "zip: overlapping entries"},
                                         // The OFD reader names the package it wanted.
                                         OverlapCase{"ofd", "not an OFD package"}),
                         [](const testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.extension); });

}  // namespace
