/*
 * Checks temporary-name stamps and path joining, then makes real files and folders in a scratch
 * directory with TempFile and TempDir. A name that is already taken gets _1 before its extension,
 * and files are created 0600. A file or folder is removed when the object holding it goes out of
 * scope, and an object moved to takes that over. Create returns an error that is false on success
 * and whose message names the failed call and path.
 */
#include "platform/tempfile/TempFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include "support/TestSupport.h"

namespace {

using platform::tempfile::TempDir;
using platform::tempfile::TempFile;

// lstat does not follow links, so a symlink counts as existing even when its target is missing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(TemporaryName, StampCutsTheFractionToFourDigits) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  // tm_mon counts from 0 and tm_year from 1900. tm_isdst -1 lets mktime decide on daylight time.
  tm.tm_mon = 11;
  tm.tm_mday = 13;
  tm.tm_hour = 17;
  tm.tm_min = 45;
  tm.tm_sec = 29;
  tm.tm_isdst = -1;
  auto base = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  struct Case {
    int micros;
    const char* want;
  } cases[] = {{123450, "20261213174529.1234"}, {500000, "20261213174529.5"}, {40, "20261213174529"},
               {0, "20261213174529"},           {999999, "20261213174529.9999"}, {10000, "20261213174529.01"}};
  // The fraction is cut to four digits, not rounded, and trailing zeros are dropped. So 123450 µs
  // gives .1234, 999999 gives .9999 and 10000 gives .01, while 40 µs is below a ten-thousandth and
  // leaves no fraction.
  for (const Case& c : cases) EXPECT_EQ(platform::tempfile::TempStamp(base + std::chrono::microseconds(c.micros)), c.want) << c.micros;
}

TEST(TemporaryName, JoinedToItsFolderWithOneSlash) {
  struct Case {
    const char* folder;
    const char* want;
  } cases[] = {{"/x/sub", "/x/sub/n.zip"},  {"/x/sub/", "/x/sub/n.zip"}, {"temp", "temp/n.zip"},
               {"temp/", "temp/n.zip"},     {"", "n.zip"},               {"/", "/n.zip"},
               {"a\\b", "a\\b/n.zip"}};
  // Exactly one slash goes between folder and name. An empty folder gives the bare name, and a
  // backslash is not taken as a separator.
  for (const Case& c : cases) EXPECT_EQ(platform::tempfile::PathUnder(c.folder, "n.zip"), c.want) << c.folder;
}

TEST(TempFiles, AFolderWithoutTheFinalSlashHoldsWhatIsMadeInIt) {
  testsupport::ScratchDir dir;
  ASSERT_EQ(::mkdir((dir.path() + "/sub").c_str(), 0700), 0);
  const std::string folder = dir.path() + "/sub";
  TempFile file;
  TempDir unpacked;
  // The folder is given without a trailing slash, so the join must add one. This overload builds
  // the name from stem and extension.
  ASSERT_FALSE(TempFile::Create(folder, "20210304050607", ".txt", file));
  ASSERT_FALSE(TempDir::Create(folder, "20210304050607", unpacked));
  EXPECT_EQ(file.path(), folder + "/20210304050607.txt");
  EXPECT_EQ(unpacked.path(), folder + "/20210304050607");
  EXPECT_EQ(TempFile::Create(folder + "/missing", "y.txt", file).message(),
            "open " + folder + "/missing/y.txt: No such file or directory");
}

TEST(TempFiles, PrivateExclusiveAndRemovedOnEveryWayOut) {
  testsupport::ScratchDir dir;
  const std::string folder = dir.path() + "/";
  std::string first, second;
  {
    TempFile a, b;
    ASSERT_FALSE(TempFile::Create(folder, "20210304050607.html", a));
    ASSERT_FALSE(TempFile::Create(folder, "20210304050607.html", b));
    first = a.path();
    second = b.path();
    EXPECT_EQ(first, folder + "20210304050607.html");
    EXPECT_EQ(second, folder + "20210304050607_1.html");  // the clash keeps the extension
    struct stat st;
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(a.Write("body"));
    EXPECT_FALSE(a.Close());
    EXPECT_EQ(testsupport::ReadFile(first), "body");
    // The moved-to object now owns the second file. It is destroyed at scope end with the others,
    // and both paths must then be gone.
    TempFile moved = std::move(b);
    EXPECT_TRUE(Exists(second));
  }
  EXPECT_FALSE(Exists(first));
  EXPECT_FALSE(Exists(second));
}

TEST(TempFiles, NeverWritesThroughALink) {
  testsupport::ScratchDir dir;
  const std::string target = dir.Write("target", "keep");
  // The name x.txt is taken by a link to target, so Create must choose x_1.txt rather than open
  // through the link, and target keeps its content.
  ASSERT_EQ(::symlink(target.c_str(), (dir.path() + "/x.txt").c_str()), 0);
  TempFile f;
  ASSERT_FALSE(TempFile::Create(dir.path() + "/", "x.txt", f));
  EXPECT_EQ(f.path(), dir.path() + "/x_1.txt");
  EXPECT_EQ(testsupport::ReadFile(target), "keep");

  TempFile none;
  EXPECT_TRUE(TempFile::Create(dir.path() + "/missing/", "y.txt", none));
  EXPECT_FALSE(none.valid());
}

TEST(TempFolders, SuffixOnClashAndWholeTreeRemoved) {
  testsupport::ScratchDir dir;
  std::string a, b;
  {
    TempDir one, two;
    ASSERT_FALSE(TempDir::Create(dir.path() + "/", "chm", one));
    ASSERT_FALSE(TempDir::Create(dir.path() + "/", "chm", two));
    a = one.path();
    b = two.path();
    EXPECT_EQ(b, dir.path() + "/chm_1");
    ASSERT_EQ(::mkdir((a + "/inner").c_str(), 0700), 0);
    // Writes into a nested subfolder of the first folder, so removal at scope end must clear a
    // non-empty tree.
    dir.Write("chm/inner/page.htm", "x");
  }
  EXPECT_FALSE(Exists(a));
  EXPECT_FALSE(Exists(b));
}

TEST(TempCreation, FailuresNameTheCallAndThePathTried) {
  testsupport::ScratchDir dir;
  const std::string missing = dir.path() + "/missing/";
  TempFile file;
  TempDir folder;
  EXPECT_EQ(TempFile::Create(missing, "y.txt", file).message(),
            "open " + missing + "y.txt: No such file or directory");
  // The extension is appended as given, with no dot added, so "stem.5" and "pdf" give stem.5pdf.
  EXPECT_EQ(TempFile::Create(missing, "stem.5", "pdf", file).message(),
            "open " + missing + "stem.5pdf: No such file or directory");
  EXPECT_EQ(TempDir::Create(missing, "chm", folder).message(), "mkdir " + missing + "chm: No such file or directory");
  EXPECT_FALSE(file.valid());
  EXPECT_TRUE(folder.path().empty());
}

}  // namespace
