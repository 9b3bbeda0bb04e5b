// Header values, address lists and dates, checked against what Python's email.header and
// email.utils make of the same values (tests/fixtures/mail/oracle.py prints them), and the
// cases where this parser's own rules decide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileText/eml/Decode.h"
#include "fileText/eml/Mail.h"

namespace fileText::eml {
namespace {

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const testing::TestParamInfo<TextCase>& info) { return info.param.name; }

class DecodeHeaderOracle : public testing::TestWithParam<TextCase> {};

// Only the decoded bytes are compared; the err flag is not looked at, so a case can pass while
// DecodeHeader also reports an error.
TEST_P(DecodeHeaderOracle, DecodesLikeTheOracle) {
  EXPECT_EQ(DecodeHeader(GetParam().input).bytes, GetParam().expected);
}

// Blanks or a tab between two encoded words are dropped, as in AdjacentWordsJoin and
// TabBetweenWordsGoes. Plain text before and after a word is kept as written, and so are trailing
// blanks. In TabBetweenWordsGoes, the space before "tést" comes from the underscore inside the Q
// word, not from the tab.
INSTANTIATE_TEST_SUITE_P(
    Python, DecodeHeaderOracle,
    testing::Values(
        TextCase{"PlainKeepsTrailingBlanks", "Plain subject  ", "Plain subject  "},
        TextCase{"Base64Word", "=?utf-8?B?5Lit5paH?=", "中文"},
        TextCase{"QWordUnderscore", "=?utf-8?Q?Hello_World?=", "Hello World"},
        TextCase{"AdjacentWordsJoin", "=?utf-8?B?5rWL6K+V?= =?utf-8?B?5rWL6K+V?=", "测试测试"},
        TextCase{"TabBetweenWordsGoes", "=?utf-8?B?5rWL6K+V?=\t=?utf-8?Q?_t=C3=A9st?=", "测试 tést"},
        TextCase{"PlainTextAroundWordStays", "Re: =?utf-8?q?caf=C3=A9?= today", "Re: café today"},
        TextCase{"Gbk", "=?gbk?B?1tDOxA==?=", "中文"},
        TextCase{"Gb2312ThenBig5", "=?gb2312?B?1tDOxA==?= =?big5?B?pKSk5A==?=", "中文中支"},
        TextCase{"Windows1252", "=?windows-1252?Q?=80uro?=", "€uro"},
        TextCase{"Koi8r", "=?koi8-r?B?8NLJ18XU?=", "Привет"}),
    CaseName);

class DecodeHeaderOwnRules : public testing::TestWithParam<TextCase> {};

// The same comparison as the oracle test, but the expected values here follow this parser's own
// rules rather than Python's.
TEST_P(DecodeHeaderOwnRules, Decodes) { EXPECT_EQ(DecodeHeader(GetParam().input).bytes, GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Rules, DecodeHeaderOwnRules,
    testing::Values(
        // Callers have always read ISO-8859-1 as GBK: C4 E3 BA C3 is "你好" there.
        TextCase{"Iso88591ReadsAsGbk", "=?iso-8859-1?B?xOO6ww==?=", "你好"},
        TextCase{"LanguageSuffixIgnored", "=?utf-8*en?Q?lang_tag?=", "lang tag"},
        TextCase{"UnknownEncodingStaysWritten", "=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
        TextCase{"UnclosedWordStaysWritten", "=?utf-8?B?5Lit", "=?utf-8?B?5Lit"},
        TextCase{"DamagedBase64KeepsCompleteGroups", "=?utf-8?B?5Lit5p*H?=", "中"},
        TextCase{"UnderscoreEscapedStays", "=?utf-8?Q?a=5Fb?=", "a_b"}),
    CaseName);

// A damaged base64 word does not stop decoding. The err flag is set, the complete groups before
// the bad character still give their bytes, and the plain text after the word is still appended.
TEST(DecodeHeader, ReportsDamagedWordButKeepsTheRest) {
  BytesResult result = DecodeHeader("=?utf-8?B?5Lit5p*H?= ok");
  EXPECT_TRUE(result.err);
  EXPECT_EQ(result.bytes, "中 ok");
}

// One address list and the entries it must give, in list order. A bare address is expected with an
// empty name.
struct AddressCase {
  const char* name;
  std::string input;
  std::vector<std::pair<std::string, std::string>> expected;  // decoded name, address
};
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

std::string AddressName(const testing::TestParamInfo<AddressCase>& info) { return info.param.name; }

class AddressOracle : public testing::TestWithParam<AddressCase> {};

// Python gives empty entries for empty pieces; those are left out of its answers here.
TEST_P(AddressOracle, ReadsLikeTheOracle) {
  // Every entry in these cases must be a mailbox. If a GroupAddr turned up, std::get would throw
  // bad_variant_access and fail the test.
  AddressListResult parsed = parseAddressList(GetParam().input);
  EXPECT_FALSE(parsed.err) << parsed.err.message();
  std::vector<std::pair<std::string, std::string>> got;
  for (const Address& address : parsed.list) {
    const auto& box = std::get<MailboxAddr>(address);
    // The name is passed through DecodeHeader before it is compared, so the expected names are the
    // decoded text.
    got.emplace_back(DecodeHeader(box.name).bytes, box.Email());
  }
  EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Python, AddressOracle,
    testing::Values(
        AddressCase{"Bare", "alice@example.com", {{"", "alice@example.com"}}},
        AddressCase{"DisplayName", "Alice Example <alice@example.com>", {{"Alice Example", "alice@example.com"}}},
        AddressCase{"Two", "a@x.org, b@y.org", {{"", "a@x.org"}, {"", "b@y.org"}}},
        AddressCase{"EmptyPieces", ", a@x.org,, b@y.org,", {{"", "a@x.org"}, {"", "b@y.org"}}},
        AddressCase{"EncodedName", "=?utf-8?B?5byg5LiJ?= <zhang@example.cn>", {{"张三", "zhang@example.cn"}}},
        AddressCase{"RawUtf8Name", "Jörg Müller <joerg@example.de>", {{"Jörg Müller", "joerg@example.de"}}},
        AddressCase{"DotAtoms", "first.last@sub.example.com", {{"", "first.last@sub.example.com"}}}),
    AddressName);

TEST(AddressList, JoinWritesNameAndAddressOrAddressTwice) {
  EXPECT_EQ(JoinAddress(parseAddressList("a@x.org, Bo <b@y.org>").list, ";"), "a@x.org<a@x.org>;Bo<b@y.org>");
  EXPECT_EQ(JoinAddress(parseAddressList("=?utf-8?B?5byg5LiJ?= <z@e.cn>").list, ";"), "张三<z@e.cn>");
  // A name that is an encoded word of another encoding in UTF-8 is left out.
  EXPECT_EQ(JoinAddress(parseAddressList("=?utf-8?X?abc?= <z@e.cn>").list, ";"), "z@e.cn");
}

TEST(AddressList, GroupsKeepTheirMembers) {
  // The members between the colon and the semicolon stay in the group's boxes, in order.
  AddressListResult parsed = parseAddressList("Team: ann@example.com; bo@example.com;");
  ASSERT_EQ(parsed.list.size(), 1u);
  const auto& group = std::get<GroupAddr>(parsed.list[0]);
  EXPECT_EQ(group.name, "Team");
  ASSERT_EQ(group.boxes.size(), 2u);
  EXPECT_EQ(group.boxes[1].Email(), "bo@example.com");
  // When joined, a group gives only its name with empty brackets; its members are not written.
  EXPECT_EQ(JoinAddress(parsed.list, ";"), "Team<>");
  EXPECT_TRUE(std::get<GroupAddr>(parseAddressList("undisclosed-recipients:;").list.at(0)).boxes.empty());
}

TEST(AddressList, SemicolonJoinsTheDomainOfOneMailbox) {
  AddressListResult parsed = parseAddressList("a@x.org; b@y.org");
  ASSERT_EQ(parsed.list.size(), 1u);
  EXPECT_EQ(EmailOf(parsed.list[0]), "a@x.org ; b @ y.org");
}

TEST(AddressList, BadPiecesEndTheListAndBadTokensEmptyIt) {
  // When the very first piece is bad, the error comes back with an empty list, even though a good
  // address follows.
  AddressListResult empty = parseAddressList("<>, a@x.org");
  EXPECT_TRUE(empty.list.empty());
  EXPECT_EQ(empty.err.message(), "invalid simpleAddr");
  // A bad piece after a good one ends the list but keeps what was read before it. The err flag is
  // not checked in this case.
  AddressListResult partial = parseAddressList("a@x.org, single");
  EXPECT_EQ(partial.list.size(), 1u);
  // A backslash outside quotes is an unidentifiable token. Unlike a bad piece, it empties the
  // whole list, including the address read before it.
  AddressListResult unreadable = parseAddressList("a@x.org, b\\@y.org");
  EXPECT_TRUE(unreadable.list.empty());
  EXPECT_EQ(unreadable.err.message(), "unidentifiable token");
  // The quoted name keeps its quotes; the quote escaped inside does not end it.
  AddressListResult quoted = parseAddressList("\"Say \\\"hi\\\", Al\" <al@x.org>");
  ASSERT_EQ(quoted.list.size(), 1u);
  EXPECT_EQ(NameOf(quoted.list[0]), "\"Say \\\"hi\\\", Al\"");
}

// One date string and the instant it must give, as whole seconds since the Unix epoch in UTC.
struct DateCase {
  const char* name;
  std::string input;
  int64_t unix;
};
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

std::string DateName(const testing::TestParamInfo<DateCase>& info) { return info.param.name; }

class DateOracle : public testing::TestWithParam<DateCase> {};

TEST_P(DateOracle, ReadsTheSameInstant) {
  platform::timefmt::Time t = ParseDate(GetParam().input);
  // The count is compared directly with seconds. For FractionOfSecond, that means the ".123" must
  // be dropped and 1136239445 expected.
  EXPECT_EQ(t.utc.time_since_epoch().count(), GetParam().unix);
}

// Worked example: "Tue, 03 Mar 2020 10:15:30 +0800" is 02:15:30 UTC. 2020-03-03 00:00 UTC is
// 1583193600, and adding 8130 seconds gives 1583201730. Named zones use their fixed offsets: 12:00
// EDT is 16:00 UTC, which is 1583596800. A military letter other than Z, and an unknown name such
// as CET, are read as UTC, so 12:00 gives 1583582400. A "+0100" zone followed by a nested comment
// gives 11:00 UTC, which is 1583578800.
INSTANTIATE_TEST_SUITE_P(
    Python, DateOracle,
    testing::Values(DateCase{"WeekdaySeconds", "Tue, 03 Mar 2020 10:15:30 +0800", 1583201730},
                    DateCase{"NoWeekdayNoSeconds", "03 Mar 2020 10:15 -0500", 1583248500},
                    DateCase{"OneDigitDayZoneName", "Wed, 4 Mar 2020 08:00:00 +0000 (UTC)", 1583308800},
                    DateCase{"OneDigitHour", "Fri, 6 Mar 2020 7:05 +0900", 1583445900},
                    DateCase{"UnknownZoneName", "6 Mar 2020 23:59:59 -1130 (XYZ)", 1583580599},
                    DateCase{"LowerCaseNames", "sat, 07 mar 2020 12:00:00 +0000", 1583582400},
                    DateCase{"FractionOfSecond", "Mon, 02 Jan 2006 15:04:05.123 -0700", 1136239445},
                    DateCase{"Edt", "Sat, 07 Mar 2020 12:00:00 EDT", 1583596800},
                    DateCase{"CstInLowerCase", "Sat, 07 Mar 2020 12:00:00 cst", 1583604000},
                    DateCase{"Cdt", "Sat, 07 Mar 2020 12:00:00 CDT", 1583600400},
                    DateCase{"Mst", "Sat, 07 Mar 2020 12:00:00 MST", 1583607600},
                    DateCase{"Mdt", "Sat, 07 Mar 2020 12:00:00 MDT", 1583604000},
                    DateCase{"Pst", "Sat, 07 Mar 2020 12:00:00 PST", 1583611200},
                    DateCase{"UtInLowerCase", "Sat, 07 Mar 2020 12:00:00 ut", 1583582400},
                    DateCase{"MilitaryLetterOtherThanZ", "Sat, 07 Mar 2020 12:00:00 Y", 1583582400},
                    DateCase{"UnknownZoneNameAsUniversalTime", "Sat, 07 Mar 2020 12:00:00 CET", 1583582400},
                    DateCase{"BlanksTabAndNestedComment", " Sat, 07 Mar 2020 12:00:00\t+0100 (CET (winter)) ", 1583578800}),
    DateName);

TEST(ParseDate, UnreadableDatesGiveTheZeroTime) {
  // Each of these strings fails for its own reason: empty, no date at all, trailing text, a
  // two-digit year, hour 25, a second zone, only a comment, an unclosed comment, or a zone that is
  // not a single known name.
  for (const char* value : {"", "yesterday", "Tue, 03 Mar 2020 10:15:30 +0800 trailing", "03 Mar 20 10:15 +0000",
                            "Tue, 03 Mar 2020 25:15:30 +0800", "Tue, 03 Mar 2020 10:15:30 +0800 EST", "(only a comment)",
                            "Tue, 03 Mar 2020 10:15:30 (unclosed +0800", "Tue, 03 Mar 2020 10:15:30 EST5EDT"}) {
    EXPECT_EQ(ParseDate(value), Mail::ZeroTime()) << value;
  }
  // ZeroTime falls in year 1, so a failed date can never be mistaken for one near the epoch.
  EXPECT_EQ(date::year_month_day(date::floor<date::days>(Mail::ZeroTime().utc)).year(), date::year{1});
}

}  // namespace
}  // namespace fileText::eml
