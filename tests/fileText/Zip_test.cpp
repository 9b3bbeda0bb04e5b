#include <gtest/gtest.h>

#include "fileText/FileText.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Fixture;

TEST(UnzipMember, AppendsTheFirstMatchOrSaysWhatIsMissing) {
  std::string buffer = "> ";
  EXPECT_FALSE(fileText::Unzip(Fixture("zip/members.zip"), "Word/Document.xml", buffer));
  EXPECT_EQ(buffer, "> first");
  EXPECT_EQ(fileText::Unzip(Fixture("zip/members.zip"), "word/missing.xml", buffer).message(),
            "not find file of word/missing.xml");
  EXPECT_EQ(fileText::Unzip(Fixture("zip/notzip.zip"), "a", buffer).message(), "zip: not a valid zip file");
  EXPECT_EQ(fileText::Unzip(Fixture("zip/damaged.zip"), "badcrc.txt", buffer).message(), "zip: checksum error");
}

TEST(ListZipMembers, HandsOverFilesInOrderAndSkipsFolders) {
  std::vector<std::string> names;
  auto err = fileText::ListZipFile(Fixture("zip/members.zip"), [&](auto&, const platform::zip::Entry& e) {
    names.push_back(e.name);
    return fileText::ListStep{};
  });
  EXPECT_FALSE(err);
  EXPECT_EQ(names, (std::vector<std::string>{"Word/Document.xml", "word/document.xml", "docs/a.txt", "dosfile",
                                             "\xC3\x84rger.txt", "stored.txt"}));

  // The handler stops the walk, with or without an error.
  int calls = 0;
  EXPECT_FALSE(fileText::ListZipFile(Fixture("zip/members.zip"), [&](auto&, auto&) {
    ++calls;
    return fileText::ListStep{false, {}};
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(fileText::ListZipFile(Fixture("zip/members.zip"),
                                  [&](auto&, auto&) { return fileText::ListStep{true, errorsXe::Error::Plain("stop")}; })
                .message(),
            "stop");
}

TEST(ListZipMembers, RefusesWhatIsNotAnArchive) {
  testsupport::ScratchDir dir;
  const std::string empty = dir.Write("empty.zip", "");
  auto never = [](auto&, auto&) {
    ADD_FAILURE();
    return fileText::ListStep{};
  };
  EXPECT_EQ(fileText::ListZipFile(empty, never).message(), "EOF");
  EXPECT_EQ(fileText::ListZipFile(Fixture("zip/notzip.zip"), never).message(), Fixture("zip/notzip.zip") + " is invalid file");
  // An empty archive begins with the end record, not a member: not a ZIP container by its first bytes.
  EXPECT_EQ(fileText::ListZipFile(Fixture("zip/empty.zip"), never).message(), Fixture("zip/empty.zip") + " is invalid file");
  EXPECT_FALSE(fileText::ListZipFile(dir.path() + "/missing.zip", never).message().empty());
}

}  // namespace
