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
  config::BaseConfig Settings() const {
    config::BaseConfig settings;
    settings.Tz = "UTC";
    settings.TempPath = temp_.path() + "/";
    return settings;
  }
  TextResult Convert(const std::string& fixture, int64_t items = 5) {
    config::BaseConfig settings = Settings();
    settings.EmlItemsCount = items;
    return EmlText(settings).ToText(Fixture("mail/" + fixture));
  }
  TextResult FromBytes(const std::string& message) { return EmlText(Settings()).FromBytes(message); }
  ScratchDir temp_;
};

TEST_F(EmlTextTest, WritesHeadersAddressesAndThePlainBody) {
  TextResult result = Convert("plain.eml");
  ASSERT_FALSE(result.err) << result.err.message();
  EXPECT_EQ(result.text,
            "Subject=Quarterly figures\nDate=2020-03-03 02:15:30\n"
            "From=Alice Example<alice@example.com>\n"
            "To=bob@example.org<bob@example.org>;Carol<carol@example.net>\n\n\n"
            "Text=Hello Bob,\r\nthe figures are attached.\r\n\n\n");
}

TEST_F(EmlTextTest, PrefersThePlainAlternativeAndDecodesGbkNames) {
  TextResult result = Convert("alternative.eml");
  ASSERT_FALSE(result.err) << result.err.message();
  EXPECT_EQ(result.text,
            "Subject=中文主题 and more\nDate=2020-03-04 08:00:00\nFrom=张三<zhang@example.cn>\n"
            "To=undisclosed-recipients<>\nCc=Team<>\n\n\nText=Plain alternative body\r\n\n\n");
}

TEST_F(EmlTextTest, RendersAnHtmlOnlyBody) {
  TextResult result = Convert("html.eml");
  ASSERT_FALSE(result.err) << result.err.message();
  EXPECT_EQ(result.text,
            "Subject=Grüße aus Köln\nDate=2020-03-03 15:15:00\nFrom=news@example.com<news@example.com>\n\n\n"
            "Html=******\nWeekly\n******\nPrice list *inside*.\n\n");
}

TEST_F(EmlTextTest, ConvertsAttachmentsThroughTheirReadersAndLeavesNoFile) {
  TextResult result = Convert("attachments.eml");
  ASSERT_FALSE(result.err) << result.err.message();
  const std::string text(result.text);
  EXPECT_NE(text.find("Text=See the three attachments.\n\n\n+++++++++++++++++report.pdf+++++++++++++++++\n"
                      "----------Page1----------\nCafé"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("+++++++++++++++++Überblick Plan.docx+++++++++++++++++\nA\nB\n"), std::string::npos);
  EXPECT_NE(text.find("+++++++++++++++++page.html+++++++++++++++++\nAttached page text\n\n"
                      "+++++++++++++++++inner.zip+++++++++++++++++\n"
                      "+++++++++++++++++../../tool.exe+++++++++++++++++\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 49), "+++++++++++++++++../../tool.exe+++++++++++++++++\n");
  EXPECT_TRUE(Entries(temp_.path()).empty());
}

TEST_F(EmlTextTest, ConvertsOnlyTheFirstAttachments) {
  TextResult two = Convert("attachments.eml", 2);
  EXPECT_NE(two.text.find("Plan.docx+++"), std::string::npos);
  EXPECT_EQ(two.text.find("page.html"), std::string::npos);
  TextResult none = Convert("attachments.eml", 0);
  EXPECT_EQ(none.text.find("+++++++++++++++++"), std::string::npos);
}

TEST_F(EmlTextTest, NestedBodiesAndTextAttachments) {
  TextResult result = Convert("nested.eml");
  ASSERT_FALSE(result.err) << result.err.message();
  EXPECT_EQ(result.text,
            "Subject=测试 tést\nDate=2020-03-05 22:05:00\nFrom=\"Quoted, Name\"<q@example.com>\n\n\n"
            "Text=Nested plain body\r\n\n\n"
            "+++++++++++++++++notes 笔记.txt+++++++++++++++++\nText attachment body\r\n\n\n"
            "+++++++++++++++++data.csv+++++++++++++++++\n");
}

TEST_F(EmlTextTest, SinglePartPlainTextInItsCharset) {
  TextResult result = Convert("single7bit.eml");
  ASSERT_FALSE(result.err) << result.err.message();
  EXPECT_EQ(result.text, "Subject=Plain 7bit\nDate=0001-01-01 00:00:00\n\n\nText=Price: 5 €\n\n\n");
}

TEST_F(EmlTextTest, SameNamesAndHostileNamesStayInsideTheTemporaryFolder) {
  const std::string part =
      "--b\r\nContent-Type: text/html\r\nContent-Disposition: attachment; filename=\"../../up.html\"\r\n\r\n"
      "<p>page</p>\r\n";
  TextResult result = FromBytes("Content-Type: multipart/mixed; boundary=b\r\n\r\n" + part + part + "--b--\r\n");
  ASSERT_FALSE(result.err) << result.err.message();
  EXPECT_EQ(result.text,
            "Subject=\nDate=0001-01-01 00:00:00\n\n\n\n\n"
            "+++++++++++++++++../../up.html+++++++++++++++++\npage\n\n"
            "+++++++++++++++++../../up.html+++++++++++++++++\npage\n\n");
  EXPECT_TRUE(Entries(temp_.path()).empty());
}

TEST_F(EmlTextTest, UnwritableTemporaryFolderLeavesTheFramingLine) {
  config::BaseConfig settings = Settings();
  settings.TempPath = temp_.path() + "/missing/";
  TextResult result = EmlText(settings).ToText(Fixture("mail/attachments.eml"));
  ASSERT_FALSE(result.err);
  EXPECT_NE(result.text.find("+++++++++++++++++page.html+++++++++++++++++\n+++++++++++++++++inner.zip"),
            std::string::npos);
}

TEST_F(EmlTextTest, ParserFailuresGiveNoText) {
  TextResult result = FromBytes("Subject: x\r\nno end of headers");
  EXPECT_EQ(result.err.message(), "unexpected EOF");
  EXPECT_EQ(result.text, "");
}

TEST_F(EmlTextTest, ConvertsThroughTheRoad) {
  Conversion conversion = CheckAndToString(Fixture("mail/plain.eml"));
  EXPECT_EQ(conversion.code, kOk);
  EXPECT_NE(conversion.text.find("Text=Hello Bob"), std::string::npos);
}

}  // namespace
}  // namespace fileText
