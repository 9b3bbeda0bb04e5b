// ToString as a host calls it: the text arrives whole, whatever way the library hands its
// buffer over, and the host may release it with free.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "mirtavo64.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ScratchDir;

struct Document {
  const char* name;
  std::string file;   // written under a scratch folder
  std::string bytes;  // the file's content
  std::string text;   // what the host reads up to the first NUL
};
void PrintTo(const Document& document, std::ostream* os) { *os << document.name; }

std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

class ToStringHandsOver : public ::testing::TestWithParam<Document> {
 protected:
  void SetUp() override { Load(""); }
  void TearDown() override { Unload(); }
  ScratchDir dir;
};

TEST_P(ToStringHandsOver, HostReadsTheWholeTextAndFreesIt) {
  const Document& d = GetParam();
  char* got = ToString(dir.Write(d.file, d.bytes).c_str());
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::strlen(got), d.text.size());
  EXPECT_TRUE(std::string(got) == d.text) << "first bytes: " << std::string(got).substr(0, 40);
  std::free(got);
}

const std::string kLong = [] {
  std::string s;
  for (int i = 0; s.size() < 200000; ++i) s += "line " + std::to_string(i) + " caf\xC3\xA9\n";
  return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Sizes, ToStringHandsOver,
    ::testing::Values(Document{"Empty", "e.txt", "", ""}, Document{"ThreeBytes", "t.txt", "abc", "abc"},
                      Document{"HeldInTheObject", "s.txt", "hello world", "hello world"},
                      Document{"SixteenBytes", "x.txt", std::string(16, 'q'), std::string(16, 'q')},
                      Document{"LargeWithMark", "l.txt", "\xEF\xBB\xBF" + kLong, kLong},
                      Document{"LargeSniffed", "m.txt", kLong, kLong},
                      Document{"Utf16WithSpareRoom", "u.txt", Utf16Le(std::string(30000, 'w')), std::string(30000, 'w')},
                      Document{"NulBytesLeftOut", "n.txt", std::string("abc\0def", 7) + std::string(100, 'g'),
                               "abcdef" + std::string(100, 'g')}),
    [](const ::testing::TestParamInfo<Document>& info) { return std::string(info.param.name); });

}  // namespace
