/*
 * Tests of CText's hand-over to a C caller and of DropNulBytes. HandOver must yield a
 * NUL-terminated buffer that std::free releases, reuse the text's own buffer, shrink a large spare
 * capacity, leave the source empty, and work from many threads at once. Parameterised suites run
 * one case per shape of text, each named by its own name field.
 */
#include "util/CText.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace util {
namespace {

// Takes the text's buffer as the host gets it, checks its bytes and the NUL after them, and
// frees it with free as a host does.
void ExpectHandedOver(CText&& text, const std::string& expected) {
  // The text is moved in, so after the call the object must be empty; the check below relies on
  // this.
  char* got = HandOver(std::move(text));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got, expected.size()), expected);
  EXPECT_EQ(got[expected.size()], '\0');
  EXPECT_TRUE(text.empty());
  // std::free, not delete, because the caller gets a plain C allocation.
  std::free(got);
}

struct Shape {
  const char* name;
  std::function<CText()> make;
  std::string expected;
};
// Lets gtest print a failing parameter by its name instead of dumping the std::function.
void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

class HandOverShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(HandOverShapes, GivesTheTextAsAFreeableCString) { ExpectHandedOver(GetParam().make(), GetParam().expected); }

// Builds a text whose capacity far exceeds its length, to test that the hand-over copes with
// unused room.
CText Reserved(size_t capacity, std::string_view text) {
  CText t;
  t.reserve(capacity);
  t.append(text);
  return t;
}

// The generator turns each name into the test's suffix, so names must stay unique and valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Texts, HandOverShapes,
    ::testing::Values(Shape{"Empty", [] { return CText(); }, ""},
                      Shape{"HeldInTheObject", [] { return CText("short"); }, "short"},
                      Shape{"FifteenBytes", [] { return CText(15, 'a'); }, std::string(15, 'a')},
                      Shape{"SixteenBytes", [] { return CText(16, 'b'); }, std::string(16, 'b')},
                      Shape{"Megabyte", [] { return CText(1 << 20, 'c'); }, std::string(1 << 20, 'c')},
                      Shape{"FarBelowItsCapacity", [] { return Reserved(1 << 20, "ten bytes!"); }, "ten bytes!"},
                      Shape{"ShortInABigBuffer", [] { return Reserved(64, "tiny"); }, "tiny"},
                      Shape{"InnerNulsKept", [] { return CText(std::string("a\0b\0c", 5) + std::string(40, 'd')); },
                            std::string("a\0b\0c", 5) + std::string(40, 'd')},
                      Shape{"ErasedDownToTenBytes",
                            [] {
                              // erase(10) keeps the first ten of 300000 bytes, leaving a short
                              // text in a large buffer.
                              CText t(300000, 'e');
                              t.erase(10);
                              return t;
                            },
                            std::string(10, 'e')}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// Comparing pointers shows the buffer itself was passed on: a copy would give a different address.
TEST(HandOver, TakesTheBufferTheTextWasBuiltIn) {
  CText text(100000, 'x');
  const char* built = text.data();
  char* got = HandOver(std::move(text));
  EXPECT_EQ(got, built) << "the text was copied";
  std::free(got);
}

// An 8 MiB reservation holding eleven bytes must come back with under 64 KiB of usable size, so
// the spare room was returned to the allocator.
TEST(HandOver, GivesBackTheSpareRoomOfALargeBuffer) {
  CText text;
  text.reserve(8 << 20);
  text.append("a few words");
  char* got = HandOver(std::move(text));
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, "a few words");
  EXPECT_LT(malloc_usable_size(got), size_t{1} << 16);
  std::free(got);
}

TEST(HandOver, TextsMadeLaterAreFreedAgain) {
  // The buffer kept back for one hand-over must not make a later text at the same address leak.
  char* first = HandOver(CText(5000, 'x'));
  std::free(first);
  // uordblks counts the bytes the allocator has handed out and not yet got back; if each of the
  // 2000 texts of 5000 bytes leaked, about 10 MB would show against the 1 MiB bound.
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 2000; ++i) {
    CText again(5000, 'y');
    ASSERT_EQ(again[4999], 'y');
  }
  EXPECT_LT(mallinfo2().uordblks, before + (size_t{1} << 20));
}

TEST(HandOver, ThreadsHandOverAtTheSameTime) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 300; ++i) {
        // Sizes cycle through 10, 3010, … 18010 bytes, so each thread mixes small and large texts.
        const size_t size = 10 + static_cast<size_t>(i % 7) * 3000;
        const char fill = static_cast<char>('a' + t);
        CText text(size, fill);
        // `passing` lives until the end of the iteration, so its ordinary free overlaps other
        // threads' hand-overs.
        CText passing(size / 2, fill);  // freed as usual while the other thread hands over
        char* got = HandOver(std::move(text));
        // strlen equal to `size` shows the terminator sits exactly after the text and no NUL is
        // inside it.
        if (!got || std::strlen(got) != size || got[0] != fill || got[size - 1] != fill) ++wrong;
        std::free(got);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

struct NulCase {
  const char* name;
  std::string text, kept;
};
void PrintTo(const NulCase& c, std::ostream* os) { *os << c.name; }

class DropsNul : public ::testing::TestWithParam<NulCase> {};

// The data pointer must not change: bytes are compacted in place rather than copied to a new
// buffer.
TEST_P(DropsNul, KeepsEveryOtherByteInOrderInTheSameBuffer) {
  CText text(GetParam().text.begin(), GetParam().text.end());
  const char* buffer = text.data();
  DropNulBytes(text);
  EXPECT_EQ(std::string(text.begin(), text.end()), GetParam().kept);
  EXPECT_EQ(text.data(), buffer);
}

// One mebibyte of 'm', so the large cases move a long run past a single NUL.
const std::string kMiB(size_t{1} << 20, 'm');

INSTANTIATE_TEST_SUITE_P(
    Shapes, DropsNul,
    ::testing::Values(NulCase{"Empty", "", ""}, NulCase{"NoNul", "plain text", "plain text"},
                      NulCase{"OnlyNuls", std::string(5, '\0'), ""},
                      NulCase{"FirstAndLast", std::string("\0ab\0", 4), "ab"},
                      NulCase{"RunsBetween", std::string("a\0\0\0b\0c", 7), "abc"},
                      NulCase{"OneAtTheEndOfAMebibyte", kMiB + std::string(1, '\0'), kMiB},
                      NulCase{"OneAtTheStartOfAMebibyte", std::string(1, '\0') + kMiB + "z", kMiB + "z"}),
    [](const ::testing::TestParamInfo<NulCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace util
