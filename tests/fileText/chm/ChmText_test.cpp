#include "fileText/chm/ChmText.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fileText/FileText.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace fileText {
namespace {

using testsupport::Fixture;
using testsupport::ScratchDir;

std::string Page(const std::string& text, int number) {
  return text + "----------Page" + std::to_string(number) + "----------\n";
}

bool IsEmptyFolder(const std::string& folder) {
  return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

const std::string kPagesText = Page("Capital B", 1) + Page("A", 2) + Page("", 3) + Page("Inside the folder page", 4) +
                               Page("Page file", 5) + Page("C", 6) + Page("Last", 7);

TEST(ChmReader, PagesInByteOrderOfNamesEachWithItsSeparator) {
  ScratchDir temp;
  TextResult got = ChmText(temp.path() + "/").ToText(Fixture("chm/pages.chm"));
  EXPECT_FALSE(got.err) << got.err.message();
  // B.htm before a.htm; the folder "page" before page.htm; b.txt not counted; an empty page
  // keeps its separator.
  EXPECT_EQ(got.text, kPagesText);
  EXPECT_TRUE(IsEmptyFolder(temp.path()));
}

TEST(ChmReader, ConvertsThroughTheEntry) {
  ScratchDir temp;
  config::BaseConfig settings;
  settings.TempPath = temp.path() + "/";
  Conversion c = CheckAndToString(Fixture("chm/pages.chm"), settings);
  EXPECT_EQ(c.code, kOk) << c.err.message();
  EXPECT_EQ(c.text, kPagesText);
  EXPECT_TRUE(IsEmptyFolder(temp.path()));
}

// The answer of a tree that holds no page and no "html" folder.
void ExpectNoHtmlFolder(const TextResult& got, const std::string& prefix) {
  const std::string& m = got.err.message();
  EXPECT_EQ(got.text, "");
  EXPECT_EQ(m.rfind(std::string(kChmWalkFailed) + "can't find \"" + prefix, 0), 0u) << m;
  EXPECT_EQ(m.substr(m.size() - 6), "/html\"") << m;
}

TEST(ChmReader, WithoutAnyPageOrHtmlFolderTheWalkFindsNoRoot) {
  ScratchDir temp;
  const std::string prefix = temp.path() + "/";
  ExpectNoHtmlFolder(ChmText(prefix).ToText(Fixture("chm/notoppages.chm")), prefix);
  // With an "html" folder only that folder is read, even when it holds no page.
  TextResult noPages = ChmText(prefix).ToText(Fixture("chm/nopages.chm"));
  EXPECT_FALSE(noPages.err);
  EXPECT_EQ(noPages.text, "");
  EXPECT_TRUE(IsEmptyFolder(temp.path()));
}

// An unpacker that cannot be started is named in the answer with the system's reason; the walk
// of a tree that was never unpacked is not reported in its place.
struct UnstartableCase {
  const char* name;
  std::string file;  // written under a scratch folder; empty: none
  mode_t mode;
  std::string reason;
};

void PrintTo(const UnstartableCase& c, std::ostream* os) { *os << c.name; }

class ChmUnpackerNotStarted : public testing::TestWithParam<UnstartableCase> {};

TEST_P(ChmUnpackerNotStarted, SaysSoAndWhereItLooked) {
  const UnstartableCase& c = GetParam();
  ScratchDir dir;
  const std::string unpacker = dir.path() + "/bin/" + kChmUnpackerName;
  std::filesystem::create_directories(dir.path() + "/bin");
  if (!c.file.empty()) {
    dir.Write("bin/" + std::string(kChmUnpackerName), c.file);
    ASSERT_EQ(::chmod(unpacker.c_str(), c.mode), 0);
  }
  const std::string temp = dir.path() + "/temp/";
  std::filesystem::create_directories(temp);
  TextResult got = ChmText(temp, unpacker).ToText(Fixture("chm/nohtml.chm"));
  EXPECT_EQ(got.text, "");
  EXPECT_EQ(got.err.message(), kChmUnpackerNotStarted + unpacker + ": " + c.reason);
  EXPECT_TRUE(IsEmptyFolder(temp));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChmUnpackerNotStarted,
    testing::Values(UnstartableCase{"Missing", "", 0, "No such file or directory"},
                    UnstartableCase{"NotExecutable", "#!/bin/sh\nexit 0\n", 0600, "Permission denied"}),
    [](const testing::TestParamInfo<UnstartableCase>& info) { return std::string(info.param.name); });

struct TopPagesCase {
  const char* name;
  const char* fixture;
  std::string text;
};

void PrintTo(const TopPagesCase& c, std::ostream* os) { *os << c.name; }

class ChmTopPages : public testing::TestWithParam<TopPagesCase> {};

TEST_P(ChmTopPages, AreWalkedFromTheTopOfTheTree) {
  ScratchDir temp;
  TextResult got = ChmText(temp.path() + "/").ToText(Fixture(GetParam().fixture));
  EXPECT_FALSE(got.err) << got.err.message();
  EXPECT_EQ(got.text, GetParam().text);
  EXPECT_TRUE(IsEmptyFolder(temp.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChmTopPages,
    testing::Values(TopPagesCase{"OnePage", "chm/nohtml.chm", Page("Top", 1)},
                    // the order and the rules of pages under "html"
                    TopPagesCase{"OrderedLikeAnHtmlFolder", "chm/toppages.chm", kPagesText}),
    [](const testing::TestParamInfo<TopPagesCase>& info) { return std::string(info.param.name); });

// An unpacker that lays out a tree of its own: each file gets its name as its page's text.
struct TreeCase {
  const char* name;
  std::vector<std::string> files;
  std::string text;  // empty: the tree gives the answer of a missing "html" folder
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class ChmUnpackedTrees : public testing::TestWithParam<TreeCase> {};

TEST_P(ChmUnpackedTrees, LeaveOutTheHelpFilesOwnEntries) {
  ScratchDir dir;
  std::string script = "#!/bin/sh\ncd \"$2\" || exit 1\n";
  for (const std::string& file : GetParam().files)
    script += "mkdir -p \"$(dirname '" + file + "')\" && echo '<p>" + file + "</p>' > '" + file + "'\n";
  const std::string unpacker = dir.Write("unpack.sh", script);
  ASSERT_EQ(::chmod(unpacker.c_str(), 0700), 0);
  const std::string temp = dir.path() + "/temp/";
  std::filesystem::create_directories(temp);
  TextResult got = ChmText(temp, unpacker).ToText(Fixture("chm/pages.chm"));
  if (GetParam().text.empty()) {
    ExpectNoHtmlFolder(got, temp);
  } else {
    EXPECT_FALSE(got.err) << got.err.message();
    EXPECT_EQ(got.text, GetParam().text);
  }
  EXPECT_TRUE(IsEmptyFolder(temp));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChmUnpackedTrees,
    testing::Values(
        // "#" and "$" sort before letters: left out at the top, kept below it
        TreeCase{"SystemEntriesAtTheTopAreLeftOut",
                 {"#SYSTEM", "#IDXHDR.htm", "$FIftiMain", "$WWKeywordLinks/BTree.htm", "index.htm", "sub/$a.htm",
                  "sub/#b.htm"},
                 Page("index.htm", 1) + Page("sub/#b.htm", 2) + Page("sub/$a.htm", 3)},
        TreeCase{"OnlySystemPagesIsNoPage", {"#TOPICS.htm", "$OBJINST/x.html", "notes.txt"}, ""},
        // an "html" folder wins over pages beside it, system entries included
        TreeCase{"HtmlFolderAloneIsRead", {"#a.htm", "html/in.htm", "top.htm"}, Page("html/in.htm", 1)}),
    [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST(ChmReader, HostileFileGivesOnlyItsSoundPage) {
  ScratchDir root;
  const std::string temp = root.path() + "/temp/";
  std::filesystem::create_directories(temp);
  TextResult got = ChmText(temp).ToText(Fixture("chm/hostile.chm"));
  EXPECT_FALSE(got.err);
  EXPECT_EQ(got.text, Page("Sound page", 1));
  EXPECT_TRUE(IsEmptyFolder(temp));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), std::filesystem::directory_iterator()), 1);
}

TEST(ChmReader, AHungUnpackerIsKilledWithItsChildrenAtTheLimit) {
  ScratchDir dir;
  const std::string pidFile = dir.path() + "/child.pid";
  // It sleeps far longer than any limit below, so a call that waited for it would show.
  const std::string unpacker =
      dir.Write("hang.sh", "#!/bin/sh\nmkdir -p \"$2/html\"\nsleep 120 &\necho $! > '" + pidFile + "'\nwait\n");
  ASSERT_EQ(::chmod(unpacker.c_str(), 0700), 0);
  const std::string temp = dir.path() + "/temp/";
  std::filesystem::create_directories(temp);
  // A busy machine may start the unpacker late: the limit doubles until its child was made in time.
  for (int64_t limitMs = 300;; limitMs *= 2) {
    ASSERT_LT(limitMs, 60'000) << "the unpacker never started its child";
    const auto start = std::chrono::steady_clock::now();
    TextResult got = ChmText(temp, unpacker, limitMs).ToText(Fixture("chm/pages.chm"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(got.err.message(), "timeout of file decompile");
    EXPECT_EQ(got.text, "");
    EXPECT_TRUE(IsEmptyFolder(temp));
    const std::string pid = testsupport::ReadFile(pidFile);
    if (pid.empty()) continue;
    EXPECT_TRUE(testsupport::ProcessEndsWithin(static_cast<pid_t>(std::stol(pid)), 60'000));
    break;
  }
}

TEST(ChmReader, ConversionsAtTheSameMomentKeepTheirFoldersApart) {
  ScratchDir temp;
  std::vector<TextResult> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results)
    threads.emplace_back([&] { r = ChmText(temp.path() + "/").ToText(Fixture("chm/pages.chm")); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) {
    EXPECT_FALSE(r.err) << r.err.message();
    EXPECT_EQ(r.text, kPagesText);
  }
  EXPECT_TRUE(IsEmptyFolder(temp.path()));
}

}  // namespace
}  // namespace fileText
