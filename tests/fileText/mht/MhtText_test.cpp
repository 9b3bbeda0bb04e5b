// Web archives as text: the subject, text parts in their charset and pages through the HTML
// reader; other parts dropped.
#include "fileText/mht/MhtText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fileText/FileText.h"
#include "fileText/mht/MhtParser.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace fileText {
namespace {

TEST(MhtText, SavedPageWithResources) {
  TextResult result = MhtText().ToText(testsupport::Fixture("mail/page.mht"));
  ASSERT_FALSE(result.err) << result.err.message();
  EXPECT_EQ(result.text,
            "Saved page\n\n**********\nSaved page\n**********\nCafé menu\n\n"
            "Notes in Latin-1: café\r\n\n\n\r");
}

struct ArchiveCase {
  const char* name;
  std::string archive;
  std::string text;
  std::string error;
};

void PrintTo(const ArchiveCase& archive, std::ostream* os) { *os << archive.name; }

class Archives : public testing::TestWithParam<ArchiveCase> {};

TEST_P(Archives, Convert) {
  TextResult result = MhtText().FromBytes(GetParam().archive);
  EXPECT_EQ(result.err.message(), GetParam().error);
  EXPECT_EQ(result.text, GetParam().text);
}

const std::string kRelated = "Content-Type: multipart/related; boundary=\"B\"\r\n";
const std::string kSubject = "Subject: =?utf-8?B?U2F2ZWQ=?=\r\n";

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Archives,
    testing::Values(
        ArchiveCase{"PlainSubjectKept", "subject : Plain words\r\n" + kRelated + "\r\n--B--\r\n", "Plain words\n\n", ""},
        ArchiveCase{"EncodedSubject", "Subject: =?utf-8?B?U2F2ZWQ=?=\r\n" + kRelated + "\r\n--B--\r\n", "Saved\n\n", ""},
        ArchiveCase{"TextPartsByLocation",
                    kRelated +
                        "\r\n--B\r\nContent-Type: text/plain\r\nContent-Location: http://x/a.css\r\n\r\ncss\r\n"
                        "--B\r\nContent-Type: text/plain\r\nContent-Location: http://x.com\r\n\r\nhost\r\n"
                        "--B\r\nContent-Type: text/plain; charset=gbk\r\nContent-Location: http://x/a.TXT\r\n\r\n\xD6\xD0\r\n"
                        "--B--\r\n",
                    "中\n\n\r", ""},
        ArchiveCase{"Windows1252Page",
                    kRelated + "\r\n--B\r\nContent-Type: text/html; charset=windows-1252\r\n\r\n<p>caf\xE9</p>\r\n"
                               "--B\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\nPHA+dHdvPC9wPg==\r\n"
                               "--B--\r\n",
                    "café\n\ntwo\n\n", ""},
        ArchiveCase{"SinglePartBase64", "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\nPHA+b25lPC9wPg==",
                    "one\n\n", ""},
        ArchiveCase{"SinglePart8bitFails", "Content-Type: text/html\r\nContent-Transfer-Encoding: 8bit\r\n\r\n<p>x</p>", "",
                    "multipart specified without boundary"},
        ArchiveCase{"CutKeepsThePartsRead", kRelated + "\r\n--B\r\nContent-Type: text/html\r\n\r\n<p>x</p>", "x\n\n", ""},
        // A delimiter the data end on opens no part.
        ArchiveCase{"EndsOnADelimiter", kRelated + "\r\n--B\r\nContent-Type: text/plain\r\n\r\ntext\r\n--B\r\n",
                    "text\n\n\r", ""},
        ArchiveCase{"EndsOnADelimiterWithoutItsLineEnd",
                    kRelated + "\r\n--B\r\nContent-Type: text/plain\r\n\r\ntext\r\n--B", "text\n\n\r", ""},
        ArchiveCase{"EndsOnADelimiterAndBlanks",
                    kRelated + "\r\n--B\r\nContent-Type: text/plain\r\n\r\ntext\r\n--B \t\r\n", "text\n\n\r", ""},
        ArchiveCase{"EndsOnADelimiterAndALineOfBlanks",
                    kRelated + "\r\n--B\r\nContent-Type: text/plain\r\n\r\ntext\r\n--B\r\n   ", "text\n\n\r", ""},
        ArchiveCase{"EndsOnADelimiterAndEmptyLines",
                    kRelated + "\r\n--B\r\nContent-Type: text/plain\r\n\r\ntext\r\n--B\r\n\r\n\t\r\n", "text\n\n\r", ""},
        // Ending on the first delimiter, the archive has no part but keeps its subject.
        ArchiveCase{"EndsOnTheFirstDelimiter", kSubject + kRelated + "\r\n--B\r\n", "Saved\n\n", ""},
        ArchiveCase{"EndsOnTheFirstDelimiterWithoutItsLineEnd", kSubject + kRelated + "\r\n--B", "Saved\n\n", ""},
        ArchiveCase{"EndsOnTheFirstDelimiterAndBlankLines", kSubject + kRelated + "\r\npreamble\r\n--B\r\n \r\n\r\n",
                    "Saved\n\n", ""},
        // An empty line after the delimiter and then content is a part of type text/plain.
        ArchiveCase{"EmptyLineThenContent",
                    kRelated + "\r\n--B\r\nContent-Type: text/plain\r\n\r\ntext\r\n--B\r\n\r\nmore",
                    "text\n\n\rmore\n\n\r", ""},
        ArchiveCase{"NoBoundaryLine", kRelated + "\r\n<p>x</p>\r\n", "", "multipart: NextPart: EOF"},
        ArchiveCase{"NoBody", kSubject + kRelated + "\r\n", "", "multipart: NextPart: EOF"},
        ArchiveCase{"NoHeaderEnd", "Subject: x", "", "unexpected EOF"},
        // A page's table that would draw many times its text gives its words, as a page alone does.
        ArchiveCase{"PageTableOfATallCellBesideEmptyCells",
                    kRelated + "\r\n--B\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<table><tr><td>" +
                        Repeat("a ", 2000) + Repeat("<td>", 2000) + "\r\n--B--\r\n",
                    Repeat("a ", 1999) + "a\n\n", ""}),
    [](const testing::TestParamInfo<ArchiveCase>& info) { return info.param.name; });

// Archives cut before their closing boundary (tests/fixtures/mail/shapes/make_shapes.py): the
// parts read are kept, the last one ending with the data, as Python's email package reads them.
// A delimiter at the end, alone or with a line of blanks after it, opens no part: the archive cut
// at its first delimiter keeps its subject, and no empty text part follows the page.
TEST(MhtText, CutArchivesKeepThePartsRead) {
  const struct {
    const char* fixture;
    std::string text;
  } cuts[] = {
      {"cut_resource.mht", "Cut page\n\n**********\nSaved page\n**********\nWhole paragraph\n\n"},
      {"cut_page.mht", "Cut page\n\n**********\nSaved page\n**********\nWhole\n\n"},
      {"cut_first_delimiter.mht", "Cut page\n\n"},
      {"cut_blank_line.mht", "Cut page\n\n**********\nSaved page\n**********\nWhole paragraph\n\n"},
  };
  for (const auto& cut : cuts) {
    TextResult result = MhtText().ToText(testsupport::Fixture(std::string("mail/shapes/") + cut.fixture));
    EXPECT_FALSE(result.err) << cut.fixture << ": " << result.err.message();
    EXPECT_EQ(result.text, cut.text) << cut.fixture;
  }
}

TEST(MhtParser, CharsetFromHeaderOrContentType) {
  mht::MhtHeader header = mht::contentType({{"Content-Type", "text/html; Charset=\"gbk\"; x=y"}});
  EXPECT_EQ(header.Charset, "\"gbk\"; x=y");
  header = mht::contentType({{" charset ", "gbk"}, {"Content-Type", "text/html; charset=utf-8"}});
  EXPECT_EQ(header.Charset, "GBK");
}

TEST(MhtText, ConvertsThroughTheRoad) {
  Conversion conversion = CheckAndToString(testsupport::Fixture("mail/page.mht"));
  EXPECT_EQ(conversion.code, kOk);
  EXPECT_NE(conversion.text.find("Café menu"), std::string::npos);
}

}  // namespace
}  // namespace fileText
