/*
 * Tests of the help-file unpacker. SafeComponents is run against a table of names, and Extract
 * writes into a scratch folder given as a directory descriptor, with sound, hostile and capped
 * inputs. DirectoryLooksSound is run against single-field corruptions of a sound file, and the
 * built program is checked by its exit statuses.
 */
#include "Extract.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "fileText/chm/ChmText.h"
#include "support/TestSupport.h"

namespace chmdecompile {
namespace {

using testsupport::Fixture;
using testsupport::ScratchDir;

struct NameCase {
  const char* label;
  std::string name;
  std::vector<std::string> parts;  // empty: refused
};
// gtest prints a failing parameter with this, so messages show the label instead of the name's
// bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class UnpackedNames : public testing::TestWithParam<NameCase> {};

TEST_P(UnpackedNames, StayInsideTheFolder) {
  const NameCase& c = GetParam();
  std::optional<std::vector<std::string>> got = SafeComponents(c.name);
  if (c.parts.empty()) {
    EXPECT_FALSE(got.has_value());
  } else {
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.parts);
  }
}

// Accepted names start with "/" and split on both "/" and "\". Any ".", ".." or empty component, a
// second leading slash, a NUL (kept by passing the length) or an empty name is refused. The labels
// double as test names, so each must be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, UnpackedNames,
    testing::Values(NameCase{"page", "/html/a.htm", {"html", "a.htm"}},
                    NameCase{"backslashSeparates", "/html\\sub\\c.htm", {"html", "sub", "c.htm"}},
                    NameCase{"dotsInsideANameAreFine", "/html/..a.htm", {"html", "..a.htm"}},
                    NameCase{"relative", "html/a.htm", {}}, NameCase{"parent", "/../a.htm", {}},
                    NameCase{"parentLater", "/html/../../a.htm", {}},
                    NameCase{"backslashParent", "/html\\..\\..\\a.htm", {}},
                    NameCase{"secondRoot", "//etc/passwd", {}}, NameCase{"current", "/./a.htm", {}},
                    NameCase{"emptyComponent", "/html//a.htm", {}}, NameCase{"root", "/", {}},
                    NameCase{"nul", std::string("/html/a\0.htm", 12), {}}, NameCase{"empty", "", {}}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// Regular files only, relative to the folder and sorted, so the comparisons do not depend on the
// order of the folder walk.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(std::filesystem::relative(e.path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

struct Unpacked {
  ScratchDir dir;
  std::string out;
  Report report;
  ExtractStatus status;
  // The output sits two levels below the scratch folder, so a file that escapes upward still lands
  // where FilesBelow(dir.path()) sees it.
  Unpacked(const std::string& chm, const Limits& limits = {}) : out(dir.path() + "/deep/out") {
    std::filesystem::create_directories(out);
    const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY);
    status = Extract(chm, fd, limits, report);
    ::close(fd);
  }
};

TEST(HelpFileUnpacker, WritesTheFilesKeepingTheirFolders) {
  Unpacked u(Fixture("chm/pages.chm"));
  EXPECT_EQ(u.status, kExtracted);
  // Byte order sorts "html/B.htm" before "html/a.htm"; names that differ only in case are both
  // written.
  EXPECT_EQ(FilesBelow(u.out), (std::vector<std::string>{"_#_README_#_", "html/B.htm", "html/a.htm", "html/b.txt",
                                                         "html/empty.htm", "html/page.htm", "html/page/x.htm",
                                                         "html/sub/c.HTML", "html/zz.html"}));
  EXPECT_EQ(testsupport::ReadFile(u.out + "/html/sub/c.HTML"),
            testsupport::ReadFile(Fixture("chm/src/pages/html/sub/c.HTML")));
}

TEST(HelpFileUnpacker, HostileNamesAndSizesWriteNothingOutside) {
  Unpacked u(Fixture("chm/hostile.chm"));
  EXPECT_EQ(u.status, kDamaged);
  // Only the sound page: the escapes are refused, the page whose size lies is removed again.
  EXPECT_EQ(FilesBelow(u.dir.path()), (std::vector<std::string>{"deep/out/_#_README_#_", "deep/out/html/ok.htm"}));
  // written counts _#_README_#_ as well as the page.
  EXPECT_EQ(u.report.written, 2u);
  EXPECT_EQ(u.report.failed, 1u);
  // An escape could reach outside the scratch folder, so an absolute path is checked as well.
  EXPECT_FALSE(std::filesystem::exists("/tmp/escape3.htm"));
}

TEST(HelpFileUnpacker, CapsSizesAndCounts) {
  Limits small;
  small.maxFileBytes = 60;  // the pages are longer
  Unpacked bySize(Fixture("chm/pages.chm"), small);
  EXPECT_EQ(bySize.status, kDamaged);
  // Only the two files within 60 bytes are left.
  EXPECT_EQ(FilesBelow(bySize.out), (std::vector<std::string>{"html/b.txt", "html/empty.htm"}));

  Limits few;
  few.maxFiles = 3;
  Unpacked byCount(Fixture("chm/pages.chm"), few);
  EXPECT_EQ(byCount.status, kDamaged);
  EXPECT_LE(FilesBelow(byCount.out).size(), 3u);

  Limits budget;
  budget.maxTotalBytes = 100;
  Unpacked byTotal(Fixture("chm/pages.chm"), budget);
  EXPECT_EQ(byTotal.status, kDamaged);
  uint64_t total = 0;
  for (const auto& f : FilesBelow(byTotal.out)) total += std::filesystem::file_size(byTotal.out + "/" + f);
  // The sizes on disk, not the report, are checked against the budget.
  EXPECT_LE(total, 100u);
}

TEST(HelpFileUnpacker, ExistingFilesAndLinksAreNotWrittenThrough) {
  ScratchDir dir;
  const std::string target = dir.Write("target.txt", "keep");
  const std::string out = dir.path() + "/out";
  std::filesystem::create_directories(out + "/html");
  // A link to a file stands in a page's place and a link to a folder lies on another page's path;
  // neither is written through, and both count as skipped.
  std::filesystem::create_symlink(target, out + "/html/a.htm");
  std::filesystem::create_symlink(dir.path(), out + "/html/sub");
  const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY);
  Report report;
  EXPECT_EQ(Extract(Fixture("chm/pages.chm"), fd, Limits{}, report), kDamaged);
  ::close(fd);
  EXPECT_EQ(testsupport::ReadFile(target), "keep");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/c.HTML"));
  EXPECT_EQ(report.skipped, 2u);
}

// A little-endian field of the directory header, rewritten in place.
void Put32(std::string& bytes, size_t at, uint32_t v) {
  // Byte i takes bits 8i to 8i + 7, low byte first: 0x7FFFFFFF becomes FF FF FF 7F.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST(HelpFileUnpacker, RefusesDirectoriesThatWouldLoopOrOverAllocate) {
  const std::string sound = testsupport::ReadFile(Fixture("chm/pages.chm"));
  ASSERT_TRUE(DirectoryLooksSound(sound));
  // Two bytes at 0x48, low byte first, give the offset from which the dir cases below are counted.
  const size_t dir = static_cast<unsigned char>(sound[0x48]) | (static_cast<unsigned char>(sound[0x49]) << 8);
  const size_t listing = sound.find("PMGL");
  const size_t control = sound.find("LZXC");  // the decompressor's settings, 4 bytes into their unit
  ASSERT_NE(listing, std::string::npos);
  ASSERT_NE(control, std::string::npos);
  const struct {
    const char* label;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"hugeBlock", dir + 0x10, 0x7FFFFFFF},
      {"tinyBlock", dir + 0x10, 4},
      {"headOutside", dir + 0x20, 1000},
      {"chainLoops", listing + 0x10, 0},  // the first listing page names itself as the next
      {"directoryOutside", 0x48, 0x7FFFFFF0},
      {"noWindow", control + 0x0C, 0},
      {"noResetBlocks", control + 0x10, 0},  // no windows per reset
  };
  // Each case corrupts one field of a fresh copy, so each refusal is due to that field alone.
  for (const auto& c : cases) {
    std::string bad = sound;
    Put32(bad, c.at, c.value);
    EXPECT_FALSE(DirectoryLooksSound(bad)) << c.label;
  }
  // A header cut short and text that is no help file are refused too.
  EXPECT_FALSE(DirectoryLooksSound(sound.substr(0, 0x40)));
  EXPECT_FALSE(DirectoryLooksSound("plain words"));
}

// The program itself: its exit status tells a sound, a damaged and an unreadable file apart.
TEST(HelpFileUnpackerProgram, ExitStatusTellsHowItWent) {
  const std::string program = fileText::ChmUnpackerProgram();
  // Only an absolute path is accepted, as the cases run the program through the shell.
  ASSERT_EQ(program.front(), '/') << "the unpacker is not beside the tests: " << program;
  ScratchDir dir;
  const std::string notChm = dir.Write("not.chm", "plain words");
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"-decompile", dir.path() + "/a", Fixture("chm/pages.chm")}, 0},
      {{"-decompile", dir.path() + "/b", Fixture("chm/hostile.chm")}, 1},
      {{"-decompile", dir.path() + "/c", notChm}, 2},
      {{"-decompile", dir.path() + "/d", dir.path() + "/missing.chm"}, 2},
      {{"-decompile", dir.path() + "/e"}, 2},
      {{"-other", dir.path() + "/f", Fixture("chm/pages.chm")}, 2},
  };
  // 0 is a sound file, 1 a damaged one, and 2 a file that cannot be read as a help file or a bad
  // command line (missing source, unknown option).
  for (const auto& c : cases) {
    std::string command = program;
    // Each argument is single-quoted for the shell, so scratch paths with spaces stay one
    // argument; stderr is dropped.
    for (const auto& a : c.args) command += " '" + a + "'";
    command += " 2>/dev/null";
    const int raw = std::system(command.c_str());
    // WEXITSTATUS means something only after a normal exit; a crash fails here.
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << command;
  }
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/a/html/zz.html"));
}

}  // namespace
}  // namespace chmdecompile
