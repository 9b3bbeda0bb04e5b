/*
 * Compares the committed byte tables with ICU as a reference: each single-byte code page's entries
 * for bytes 0x80 to 0xFF, and the GBK table of lead and trail pairs. Beside the entries, each test
 * decodes the same bytes through the public decoder (Decode or GbkToUtf8), so a correct table that
 * the decoder does not use still fails. One more check counts the encodings that have a
 * single-byte table and expects exactly the listed ones.
 */
#include "platform/charset/ByteTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/IcuReference.h"
#include "util/Text.h"

namespace icuref {
void PrintTo(const SingleByteEncoding& sb, std::ostream* os) { *os << sb.enumerator; }
}  // namespace icuref

namespace platform::charset {
namespace {

std::string Utf8Of(const char16_t* units, size_t count) {
  std::string text;
  for (size_t k = 0; k < count; ++k) util::AppendUtf8(text, units[k]);
  return text;
}

// The committed table of each single-byte code page equals what ICU gives today (with the same
// corrections), and the decoder reads bytes 0x80 to 0xFF through it.
class SingleByteTables : public testing::TestWithParam<icuref::SingleByteEncoding> {};

TEST_P(SingleByteTables, AgreeWithIcu) {
  const icuref::SingleByteEncoding& sb = GetParam();
  // HighHalf gives entry b - 0x80 for byte b, or null for an encoding with no single-byte table.
  const char16_t* ours = bytes::HighHalf(sb.encoding);
  ASSERT_NE(ours, nullptr);
  const icuref::HighHalf icu = icuref::ByteTable(sb);
  for (int b = 0x80; b < 0x100; ++b)
    EXPECT_EQ(uint32_t(ours[b - 0x80]), uint32_t(icu[b - 0x80])) << "byte 0x" << std::hex << b;
  std::string high;
  for (int b = 0x80; b < 0x100; ++b) high += static_cast<char>(b);
  // All 128 high bytes go through Decode in one string, and the result must equal ICU's entries
  // turned into UTF-8.
  EXPECT_EQ(Decode(sb.encoding, high), Utf8Of(icu.data(), icu.size()));
}

INSTANTIATE_TEST_SUITE_P(CodePages, SingleByteTables, testing::ValuesIn(icuref::kSingleByteEncodings),
                         [](const testing::TestParamInfo<icuref::SingleByteEncoding>& info) {
                           // Each test's name is the enumerator text without its first character.
                           return std::string(info.param.enumerator + 1);
                         });

TEST(SingleByteTables, OnlyTheListedEncodingsHaveOne) {
  int withTable = 0;
  for (int e = 0; e <= static_cast<int>(Encoding::kIbm865); ++e)
    if (bytes::HighHalf(static_cast<Encoding>(e))) ++withTable;
  // Matching the length of the list means no encoding outside it, within the loop's range, has a
  // table.
  EXPECT_EQ(withTable, static_cast<int>(std::size(icuref::kSingleByteEncodings)));
  EXPECT_EQ(bytes::HighHalf(Encoding::kUtf8), nullptr);
  EXPECT_EQ(bytes::HighHalf(Encoding::kGbk), nullptr);
}

TEST(GbkTable, AgreesWithIcuForEveryPair) {
  const std::vector<char16_t> icu = icuref::GbkTable();
  ASSERT_EQ(icu.size(), std::size(bytes::kGbk));
  size_t differences = 0;
  std::ostringstream first;
  std::string pairs;
  std::string want;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      // Row-major index: lead 0x81 with trail 0x40 is 0, and lead 0x82 with trail 0x40 is
      // kGbkTrails.
      const size_t k = (lead - 0x81) * bytes::kGbkTrails + (trail - 0x40);
      // Every difference is counted, but only the first ten are written into the failure message.
      if (bytes::kGbk[k] != icu[k] && differences++ < 10)
        first << std::hex << " " << lead << " " << trail << ": ours " << uint32_t(bytes::kGbk[k]) << ", ICU "
              << uint32_t(icu[k]) << ";";
      // The table slot for 0x7F was still compared above; only the decoded pairs leave it out.
      if (trail == 0x7F) continue;  // not a trail byte
      pairs += static_cast<char>(lead);
      pairs += static_cast<char>(trail);
      util::AppendUtf8(want, icu[k]);
    }
  }
  EXPECT_EQ(differences, 0u) << first.str();
  // The byte rule reads every pair through the table.
  EXPECT_TRUE(GbkToUtf8(pairs) == want);
}

}  // namespace
}  // namespace platform::charset
