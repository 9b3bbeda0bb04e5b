#include "util/SourceFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "errorsXe/Fault.h"
#include "support/TestSupport.h"

namespace util {
namespace {

using testsupport::ScratchDir;

void Append(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

struct GrowthCase {
  const char* name;
  std::string first;     // the file when it is opened
  std::string appended;  // added after the first read, as another process would
  uint64_t limit;
  bool passes;  // read to its end; otherwise the limit stops the reading
};

std::ostream& operator<<(std::ostream& os, const GrowthCase& c) { return os << c.name; }

class SourceGrowth : public testing::TestWithParam<GrowthCase> {};

// Reads in 4-byte steps and appends to the file after the first step: the limit holds for the
// bytes read, not for the size the file had when it was opened.
TEST_P(SourceGrowth, TheLimitHoldsForWhatIsRead) {
  const GrowthCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.Write("source.txt", c.first);
  SourceFile file(path, c.limit);
  ASSERT_TRUE(file.Open().ok());
  std::string read;
  errorsXe::Error err;
  char buffer[4];
  try {
    for (bool first = true;; first = false) {
      const long got = file.Read(buffer, sizeof buffer, err);
      ASSERT_GE(got, 0) << err.message();
      if (got == 0) break;
      read.append(buffer, static_cast<size_t>(got));
      if (first) Append(path, c.appended);
    }
  } catch (const errorsXe::SourceTooLarge& e) {
    EXPECT_FALSE(c.passes) << "stopped after " << read.size() << " bytes";
    EXPECT_EQ(e.limit(), static_cast<int64_t>(c.limit));
    EXPECT_EQ(e.size(), static_cast<int64_t>((c.first + c.appended).size()));
    EXPECT_TRUE(e.sizeShown());
    EXPECT_LE(read.size(), c.limit);
    return;
  }
  EXPECT_TRUE(c.passes) << "read " << read.size() << " bytes past a limit of " << c.limit;
  EXPECT_EQ(read, c.first + c.appended);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceGrowth,
    testing::Values(GrowthCase{"UnchangedWithinTheLimit", "abcdefgh", "", 8, true},
                    GrowthCase{"GrowsUpToTheLimit", "abcde", "fgh", 8, true},
                    GrowthCase{"GrowsOneBytePastTheLimit", "abcde", "fghi", 8, false},
                    GrowthCase{"GrowsFarPastTheLimit", "abcde", std::string(100000, 'x'), 8, false},
                    GrowthCase{"NoLimit", "abcde", std::string(100000, 'x'), kNoSourceLimit, true}),
    [](const testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

TEST(SourceFile, AFileAlreadyPastTheLimitStopsAtOpening) {
  ScratchDir dir;
  SourceFile file(dir.Write("big.txt", "0123456789"), 9);
  try {
    (void)file.Open();
    FAIL() << "opened";
  } catch (const errorsXe::SourceTooLarge& e) {
    EXPECT_EQ(e.size(), 10);
    EXPECT_EQ(e.limit(), 9);
  }
}

// A device without end and a file whose status shows no size: one byte past the limit is read,
// no more.
TEST(SourceFile, ASourceWithoutASizeStopsOneBytePastTheLimit) {
  for (const char* path : {"/dev/zero", "/proc/self/status"}) {
    SourceFile file(path, 100);
    ASSERT_TRUE(file.Open().ok()) << path;
    errorsXe::Error err;
    char buffer[65536];
    try {
      while (file.Read(buffer, sizeof buffer, err) > 0) {
      }
      ADD_FAILURE() << path << " read to its end";
    } catch (const errorsXe::SourceTooLarge& e) {
      EXPECT_EQ(e.size(), 101) << path;
      EXPECT_FALSE(e.sizeShown()) << path;
    }
  }
}

}  // namespace
}  // namespace util
