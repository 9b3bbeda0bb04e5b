// Mail messages as text: the layout, the body choice and attachments converted through the
// conversion road from temporary files that never outlive the conversion.
#include "fileText/eml/EmlText.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "fileText/FileText.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace fileText {
namespace {

using testsupport::Fixture;
using testsupport::ScratchDir;

// Lists the folder's names other than . and ..; a folder that cannot be opened gives an empty
// list.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    ::closedir(dir);
  }
  return names;
}

class EmlTextTest : public testing::Test {
 protected:
  // UTC fixes the printed dates. The trailing slash is needed because TempPath is joined directly
  // with the file name, as the "open <TempPath>eml" prefix in the error test shows.
  config::BaseConfig Settings() const {
    config::BaseConfig settings;
    settings.Tz = "UTC";
    settings.TempPath = temp_.path() + "/";
    return settings;
  }
  // items becomes EmlItemsCount, the number of attachments converted; it defaults to 5.
  TextResult Convert(const std::string& fixture, int64_t items = 5) {
    config::BaseConfig settings = Settings();
    settings.EmlItemsCount = items;
    return EmlText(settings).ToText(Fixture("mail/" + fixture));
  }
  // Converts a message held in memory with the same settings, for shapes that have no fixture
  // file.
  TextResult FromBytes(const std::string& message) { return EmlText(Settings()).FromBytes(message); }
  // Each test gets its own scratch folder as the temporary path, so the emptiness checks see only
  // this conversion's files.
  ScratchDir temp_;
};

TEST_F(EmlTextTest, WritesHeadersAddressesAndThePlainBody) {
  TextResult result = Convert("plain.eml");
  ASSERT_FALSE(result.err) << result.err.message();
  // The headers come one per line, followed by two blank lines. The body keeps its own CRLF line
  // ends, and To prints each address as name<address> joined by semicolons, with the address
  // repeated when there is no name.
  EXPECT_EQ(result.text,
            "Subject=Quarterly figures\nDate=2020-03-03 02:15:30\n"
            "From=Alice Example<alice@example.com>\n"
            "To=bob@example.org<bob@example.org>;Carol<carol@example.net>\n\n\n"
            "Text=Hello Bob,\r\nthe figures are attached.\r\n\n\n");
}

TEST_F(EmlTextTest, PrefersThePlainAlternativeAndDecodesGbkNames) {
  TextResult result = Convert("alternative.eml");
  ASSERT_FALSE(result.err) << result.err.message();
  // The plain part is chosen over the HTML alternative. Recipients without a mail address print as
  // their name with empty brackets.
  EXPECT_EQ(result.text,
            "Subject=中文主题 and more\nDate=2020-03-04 08:00:00\nFrom=张三<zhang@example.cn>\n"
            "To=undisclosed-recipients<>\nCc=Team<>\n\n\nText=Plain alternative body\r\n\n\n");
}

TEST_F(EmlTextTest, RendersAnHtmlOnlyBody) {
  TextResult result = Convert("html.eml");
  ASSERT_FALSE(result.err) << result.err.message();
  // With no plain part, the HTML is rendered under Html=, with the heading framed by asterisk
  // lines and the emphasis kept as asterisks.
  EXPECT_EQ(result.text,
            "Subject=Grüße aus Köln\nDate=2020-03-03 15:15:00\nFrom=news@example.com<news@example.com>\n\n\n"
            "Html=******\nWeekly\n******\nPrice list *inside*.\n\n");
}

TEST_F(EmlTextTest, ConvertsAttachmentsThroughTheirReadersAndLeavesNoFile) {
  TextResult result = Convert("attachments.eml");
  ASSERT_FALSE(result.err) << result.err.message();
  const std::string text(result.text);
  // Each attachment gets a header of 17 plus signs on either side of its name, followed by its
  // converted text.
  EXPECT_NE(text.find("Text=See the three attachments.\n\n\n+++++++++++++++++report.pdf+++++++++++++++++\n"
                      "----------Page1----------\nCafé"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("+++++++++++++++++Überblick Plan.docx+++++++++++++++++\nA\nB\n"), std::string::npos);
  EXPECT_NE(text.find("+++++++++++++++++page.html+++++++++++++++++\nAttached page text\n\n"
                      "+++++++++++++++++inner.zip+++++++++++++++++\n"
                      "+++++++++++++++++../../tool.exe+++++++++++++++++\n"),
            std::string::npos);
  // 49 is 17 + 14 + 17 + 1: the header for ../../tool.exe ends the text, with no content after it.
  EXPECT_EQ(text.substr(text.size() - 49), "+++++++++++++++++../../tool.exe+++++++++++++++++\n");
  // No temporary copy is left once ToText returns.
  EXPECT_TRUE(Entries(temp_.path()).empty());
}

TEST_F(EmlTextTest, ConvertsOnlyTheFirstAttachments) {
  // With a limit of 2 the docx is still converted but page.html is not; with 0, no attachment
  // header appears at all.
  TextResult two = Convert("attachments.eml", 2);
  EXPECT_NE(two.text.find("Plan.docx+++"), std::string::npos);
  EXPECT_EQ(two.text.find("page.html"), std::string::npos);
  TextResult none = Convert("attachments.eml", 0);
  EXPECT_EQ(none.text.find("+++++++++++++++++"), std::string::npos);
}

TEST_F(EmlTextTest, NestedBodiesAndTextAttachments) {
  TextResult result = Convert("nested.eml");
  ASSERT_FALSE(result.err) << result.err.message();
  // A text attachment is copied as it is, CRLF included, and data.csv ends the text with only its
  // header.
  EXPECT_EQ(result.text,
            "Subject=测试 tést\nDate=2020-03-05 22:05:00\nFrom=\"Quoted, Name\"<q@example.com>\n\n\n"
            "Text=Nested plain body\r\n\n\n"
            "+++++++++++++++++notes 笔记.txt+++++++++++++++++\nText attachment body\r\n\n\n"
            "+++++++++++++++++data.csv+++++++++++++++++\n");
}

TEST_F(EmlTextTest, SinglePartPlainTextInItsCharset) {
  TextResult result = Convert("single7bit.eml");
  ASSERT_FALSE(result.err) << result.err.message();
  // The Date line shows the zero time, and no From line is printed.
  EXPECT_EQ(result.text, "Subject=Plain 7bit\nDate=0001-01-01 00:00:00\n\n\nText=Price: 5 €\n\n\n");
}

TEST_F(EmlTextTest, SameNamesAndHostileNamesStayInsideTheTemporaryFolder) {
  const std::string part =
      "--b\r\nContent-Type: text/html\r\nContent-Disposition: attachment; filename=\"../../up.html\"\r\n\r\n"
      "<p>page</p>\r\n";
  // The same part appears twice. Both copies carry a name that climbs out of the folder, and both
  // are converted and removed.
  TextResult result = FromBytes("Content-Type: multipart/mixed; boundary=b\r\n\r\n" + part + part + "--b--\r\n");
  ASSERT_FALSE(result.err) << result.err.message();
  // A message with no headers still prints an empty Subject and the zero Date, and its empty body
  // keeps the blank lines.
  EXPECT_EQ(result.text,
            "Subject=\nDate=0001-01-01 00:00:00\n\n\n\n\n"
            "+++++++++++++++++../../up.html+++++++++++++++++\npage\n\n"
            "+++++++++++++++++../../up.html+++++++++++++++++\npage\n\n");
  EXPECT_TRUE(Entries(temp_.path()).empty());
}

TEST_F(EmlTextTest, UnwritableTemporaryFolderFailsTheMessageWithTheReason) {
  config::BaseConfig settings = Settings();
  // Because the folder does not exist, the first temporary file fails to open, and that fails the
  // whole message with no text.
  settings.TempPath = temp_.path() + "/missing/";
  TextResult result = EmlText(settings).ToText(Fixture("mail/attachments.eml"));
  EXPECT_EQ(result.text, "");
  const std::string& message = result.err.message();
  EXPECT_EQ(message.rfind("open " + settings.TempPath + "eml", 0), 0u) << message;
  EXPECT_NE(message.find(": No such file or directory"), std::string::npos) << message;
}

TEST_F(EmlTextTest, ParserFailuresGiveNoText) {
  // Headers without the blank line that ends them fail the parse with "unexpected EOF".
  TextResult result = FromBytes("Subject: x\r\nno end of headers");
  EXPECT_EQ(result.err.message(), "unexpected EOF");
  EXPECT_EQ(result.text, "");
}

// Shapes of real mail, written by tests/fixtures/mail/shapes/make_shapes.py; each expected text
// holds what Python's email package reads from the file (make_shapes.py --check).
struct ShapeCase {
  const char* name;
  const char* fixture;
  std::string text;
  // The expected error message; an empty one means the conversion succeeds.
  std::string error = {};
  // The attachment limit, passed as EmlItemsCount.
  int64_t items = 5;
};

// Names each parameter in gtest output.
void PrintTo(const ShapeCase& shape, std::ostream* os) { *os << shape.name; }

class MailShapes : public testing::TestWithParam<ShapeCase> {
 protected:
  ScratchDir temp_;
};

TEST_P(MailShapes, ConvertAsPythonReadsThem) {
  config::BaseConfig settings;
  settings.Tz = "UTC";
  settings.TempPath = temp_.path() + "/";
  settings.EmlItemsCount = GetParam().items;
  TextResult result = EmlText(settings).ToText(Fixture(std::string("mail/shapes/") + GetParam().fixture));
  EXPECT_EQ(result.err.message(), GetParam().error);
  EXPECT_EQ(result.text, GetParam().text);
  // The folder must be empty afterwards, even when the conversion fails.
  EXPECT_TRUE(Entries(temp_.path()).empty());
}

// The common head of the cut-message expectations: subject, date and sender, then two blank lines.
const std::string kCutHead = "Subject=Cut in a part\nDate=2024-06-10 09:00:00\nFrom=Ann<ann@example.com>\n\n\n";

// The empty part that a delimiter at the end of a body, with or without blanks after it, would
// open must not take the place of the plain text that follows.
const std::string kNestedDelimiter =
    "Subject=Nested body ends on a delimiter\nDate=2024-06-10 09:00:00\nFrom=Ann<ann@example.com>\n\n\n"
    "Text=Real plain text\r\n\n\n";

// Builds the expected text for a date fixture: the subject is the fixture name, only the date
// changes, and the body is "Body" with CRLF.
std::string DateShape(const std::string& fixture, const std::string& date) {
  return "Subject=" + fixture + "\nDate=" + date + "\n\n\nText=Body\r\n\n\n";
}

// A message cut before its closing boundary keeps the parts read so far; only a message with no
// boundary line at all fails, with the multipart reader's EOF.
INSTANTIATE_TEST_SUITE_P(
    CutBeforeTheClosingBoundary, MailShapes,
    testing::Values(
        ShapeCase{"InAnAttachment", "cut_body.eml",
                  kCutHead + "Text=Body before the cut\r\n\n\n+++++++++++++++++notes.txt+++++++++++++++++\nAttached no\n\n"},
        ShapeCase{"InAPartsHeaders", "cut_headers.eml", kCutHead + "Text=Body before the cut\r\n\n\n"},
        ShapeCase{"AtADelimiter", "cut_delimiter.eml", kCutHead + "Text=Body before the cut\r\n\n\n"},
        ShapeCase{"AtItsFirstDelimiterKeepsTheHeaders", "cut_first_delimiter.eml",
                  "Subject=Cut at its first delimiter\nDate=2024-06-10 09:00:00\nFrom=Ann<ann@example.com>\n\n\n\n\n"},
        ShapeCase{"InANestedBody", "cut_nested.eml",
                  "Subject=Cut in a nested body\nDate=2024-06-10 09:00:00\nFrom=Ann<ann@example.com>\n\n\n"
                  "Text=Nested plain text\r\n\n\n"},
        ShapeCase{"NestedBodyEndsOnADelimiter", "cut_nested_delimiter.eml", kNestedDelimiter},
        ShapeCase{"NestedBodyEndsOnADelimiterWithoutItsLineEnd", "cut_nested_delimiter_bare.eml", kNestedDelimiter},
        ShapeCase{"NestedBodyEndsOnADelimiterAndABlank", "cut_nested_delimiter_blank.eml", kNestedDelimiter},
        ShapeCase{"NestedBodyEndsOnADelimiterAndATab", "cut_nested_delimiter_tab.eml", kNestedDelimiter},
        ShapeCase{"NoBoundaryLineAtAll", "no_boundary.eml", "", "multipart: NextPart: EOF"}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

// Each date is printed in UTC, whether written with a zone name, a military letter, a trailing
// blank or comment, or folded lines; an unreadable date keeps the zero time.
INSTANTIATE_TEST_SUITE_P(
    Dates, MailShapes,
    testing::Values(ShapeCase{"TrailingBlank", "date_trailing_blank.eml", DateShape("date_trailing_blank.eml", "2024-06-11 06:30:00")},
                    ShapeCase{"TrailingComment", "date_comment.eml", DateShape("date_comment.eml", "2024-06-11 11:00:00")},
                    ShapeCase{"FoldedWithLineFeeds", "date_folded.eml",
                              "Subject=date_folded.eml\nDate=2024-06-11 06:30:00\n\n\nText=Body\n\n\n"},
                    ShapeCase{"Gmt", "date_gmt.eml", DateShape("date_gmt.eml", "2024-06-11 08:30:00")},
                    ShapeCase{"UtWithoutSeconds", "date_ut.eml", DateShape("date_ut.eml", "2024-06-11 08:30:00")},
                    ShapeCase{"Est", "date_est.eml", DateShape("date_est.eml", "2024-06-11 13:30:00")},
                    ShapeCase{"Pdt", "date_pdt.eml", DateShape("date_pdt.eml", "2024-06-11 15:30:00")},
                    ShapeCase{"MilitaryLetterAsUniversalTime", "date_military.eml", DateShape("date_military.eml", "2024-06-11 08:30:00")},
                    ShapeCase{"Zulu", "date_zulu.eml", DateShape("date_zulu.eml", "2024-06-11 08:30:00")},
                    ShapeCase{"UnreadableKeepsTheZeroTime", "date_unreadable.eml",
                              DateShape("date_unreadable.eml", "0001-01-01 00:00:00")}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

const std::string kForwarded =
    "Subject=Fwd: plan\nDate=2024-06-10 09:00:00\nFrom=Ann<ann@example.com>\n\n\nText=See below\r\n\n\n";
const std::string kBounce =
    "Subject=Undelivered Mail Returned to Sender\nDate=2024-06-12 10:00:00\n"
    "From=MAILER-DAEMON@example.com<MAILER-DAEMON@example.com>\n\n\n"
    "Text=Your message could not be delivered.\r\n\n\n";

// Carried messages are listed by their header line alone, with no converted text.
const std::string kForwardedListed = kForwarded +
                                     "+++++++++++++++++Quarterly plan – draft.eml+++++++++++++++++\n"
                                     "+++++++++++++++++attachment.eml+++++++++++++++++\n"
                                     "+++++++++++++++++kept name.eml+++++++++++++++++\n";
const std::string kBounceListed = kBounce +
                                  "+++++++++++++++++attachment.eml+++++++++++++++++\n"
                                  "+++++++++++++++++Lunch on Friday.eml+++++++++++++++++\n";
const std::string kFiveForwards =
    "Subject=Five forwards\nDate=2024-06-10 09:00:00\nFrom=Ann<ann@example.com>\n\n\n"
    "Text=Five messages below\r\n\n\n"
    "+++++++++++++++++Forward 1.eml+++++++++++++++++\n+++++++++++++++++Forward 2.eml+++++++++++++++++\n"
    "+++++++++++++++++Forward 3.eml+++++++++++++++++\n+++++++++++++++++Forward 4.eml+++++++++++++++++\n"
    "+++++++++++++++++Forward 5.eml+++++++++++++++++\n";
// With one place, first.txt uses it and Between.eml is still listed; the list stops before
// second.txt.
const std::string kBetween =
    "Subject=Forwards between attachments\nDate=2024-06-10 09:00:00\nFrom=Ann<ann@example.com>\n\n\n"
    "Text=Mixed below\r\n\n\n"
    "+++++++++++++++++first.txt+++++++++++++++++\nFirst notes\r\n\n\n"
    "+++++++++++++++++Between.eml+++++++++++++++++\n";

// Carried messages named by their subject are listed in their place but take none of the
// places of the attachments converted; one with a file name of its own takes one.
INSTANTIATE_TEST_SUITE_P(
    CarriedMessages, MailShapes,
    testing::Values(ShapeCase{"NamedBySubjectElseAttachment", "forwarded.eml", kForwardedListed},
                    ShapeCase{"OnlyAnOwnFileNameTakesAPlace", "forwarded.eml", kForwardedListed, "", 1},
                    ShapeCase{"DeliveryReport", "bounce.eml", kBounceListed},
                    ShapeCase{"DeliveryReportTakesNoPlace", "bounce.eml", kBounceListed, "", 1},
                    ShapeCase{"FiveForwardsLeaveTheAttachmentItsPlace", "forwarded_five.eml",
                              kFiveForwards + "+++++++++++++++++notes.txt+++++++++++++++++\nNotes after the forwards\r\n\n\n"},
                    ShapeCase{"FiveForwardsAndOnePlace", "forwarded_five.eml",
                              kFiveForwards + "+++++++++++++++++notes.txt+++++++++++++++++\nNotes after the forwards\r\n\n\n",
                              "", 1},
                    ShapeCase{"ListEndsAtTheFirstAttachmentPastTheLimit", "forwarded_between.eml", kBetween, "", 1},
                    ShapeCase{"AllWithTwoPlaces", "forwarded_between.eml",
                              kBetween + "+++++++++++++++++second.txt+++++++++++++++++\nSecond notes\r\n\n\n"
                                         "+++++++++++++++++After.eml+++++++++++++++++\n",
                              "", 2},
                    ShapeCase{"NoneWithoutPlaces", "forwarded_five.eml",
                              "Subject=Five forwards\nDate=2024-06-10 09:00:00\nFrom=Ann<ann@example.com>\n\n\n"
                              "Text=Five messages below\r\n\n\n",
                              "", 0}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

// CheckAndToString sends the file through the general conversion path and returns kOk with the
// plain body in its text.
TEST_F(EmlTextTest, ConvertsThroughTheRoad) {
  Conversion conversion = CheckAndToString(Fixture("mail/plain.eml"));
  EXPECT_EQ(conversion.code, kOk);
  EXPECT_NE(conversion.text.find("Text=Hello Bob"), std::string::npos);
}

}  // namespace
}  // namespace fileText
