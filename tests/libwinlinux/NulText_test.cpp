// U+0000 in a document's text: every road to the host leaves it out, so that a C caller, who
// reads up to the first NUL, gets the whole text. Documents of several formats, each with a NUL
// that its reader passes on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fileText/xls/XlsBuilder.h"
#include "mirtavo64.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"
#include "support/ZipBytes.h"

namespace {

using namespace std::string_literals;
using testsupport::ReadFile;
using testsupport::ScratchDir;

// The UTF-8 byte order mark that every written output begins with, so the tests compare each
// output file with kBom + text.
const std::string kBom = "\xEF\xBB\xBF";

// A ZIP archive holding `content` stored under `name`.
std::string StoredZip(const std::string& name, const std::string& content) {
  // One member holding `content` under `name`; only the bytes of the built archive are kept.
  testsupport::ZipLayout layout;
  layout.members.push_back({name, content});
  return testsupport::BuildZip(layout).bytes;
}

// One test parameter: a document whose reader lets a NUL through, with the exact text the host
// must get back.
struct Document {
  const char* name;
  std::string file;   // its name, whose extension picks the reader
  std::string bytes;  // empty: the fixture of that name
  std::string text;   // the whole text, without NUL
};
// Lets gtest print a parameter by its name instead of dumping its bytes.
void PrintTo(const Document& d, std::ostream* os) { *os << d.name; }

// An empty `bytes` means the document is read from the fixture named by `file`, as for
// "pdf/nul_chars.pdf".
std::string Bytes(const Document& d) { return d.bytes.empty() ? ReadFile(testsupport::Fixture(d.file)) : d.bytes; }
// Drops the folders, so "pdf/nul_chars.pdf" is written to the scratch folder as "nul_chars.pdf"
// and served at "/nul_chars.pdf".
std::string FileName(const Document& d) { return std::filesystem::path(d.file).filename().string(); }

// The NUL sits as quoted-printable "=00" both in the encoded subject and in the body, and the
// expected text shows both without it.
const std::string kMail =
    "From: a@b.c\r\nDate: Mon, 2 Jan 2006 15:04:05 +0000\r\nSubject: =?utf-8?q?sub=00ject?=\r\n"
    "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "before=00after\r\n";
// Here the NUL is only in the encoded subject; the HTML part carries none.
const std::string kWebArchive =
    "From: a@b.c\r\nSubject: =?utf-8?q?sub=00ject?=\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/related; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
    "<html><body><p>page</p></body></html>\r\n--B--\r\n";

// The "s" suffix makes a std::string that keeps its embedded NULs; a plain literal would end at
// the first one, and the text file would start empty.
const std::vector<Document> kDocuments = {
    {"PlainTextWithNulBytes", "a.txt", "\0before\0after\0"s, "beforeafter"},
    {"XmindTitle", "m.xmind", StoredZip("content.json", R"([{"title": "before\u0000after"}, {"title": "next"}])"),
     "beforeafter next "},
    {"GmindText", "m.gmind", StoredZip("content.json", R"({"data": {"text": "before\u0000after"}})"),
     "\n\rbeforeafter "},
    {"XlsCellString", "s.xls",
     xlstest::File(xlstest::Stream("", {{"Sheet1", xlstest::Label(0, 0, "before\0after"s) + xlstest::Label(0, 1, "x")}})),
     "Sheet1\n\nbeforeafter x \n"},
    {"RtfByteEscape", "r.rtf", R"({\rtf1\ansi before\'00after\par})", "beforeafter\n"},
    {"MailSubjectAndQuotedBody", "b.eml", kMail,
     "Subject=subject\nDate=2006-01-02 23:04:05\nFrom=a@b.c<a@b.c>\n\n\nText=beforeafter\r\n\n\n"},
    {"WebArchiveSubject", "w.mht", kWebArchive, "subject\n\npage\n\n"},
    {"PdfCodesMappedToNul", "pdf/nul_chars.pdf", "",
     "----------Page1----------\nOneTwo\nThreeAFourBFive\nLast line\n\n\n\n"
     "----------Page2----------\nXY after the span\nPage two ends\n\n\n\n"},
};

class NulText : public ::testing::TestWithParam<Document> {
 protected:
  // Each test runs between its own Load and Unload.
  void SetUp() override { Load(""); }
  void TearDown() override { Unload(); }
  ScratchDir dir;
};

TEST_P(NulText, ToStringGivesTheWholeText) {
  const Document& d = GetParam();
  // The file keeps the document's own name, so its extension picks the reader.
  char* got = ToString(dir.Write(FileName(d), Bytes(d)).c_str());
  ASSERT_NE(got, nullptr);
  // std::string(got) stops at the first NUL, so a NUL left in the text makes it shorter than
  // d.text and the test fails.
  EXPECT_EQ(std::string(got), d.text);
  std::free(got);
}

TEST_P(NulText, ToTextFileWritesNoNul) {
  const Document& d = GetParam();
  const std::string out = dir.path() + "/out.txt";
  // Zero is the success code; a failure would leave no output to compare.
  ASSERT_EQ(ToTextFile(dir.Write(FileName(d), Bytes(d)).c_str(), out.c_str()), 0u);
  EXPECT_EQ(ReadFile(out), kBom + d.text);
}

// Each instantiation is named after its document, as in
// Formats/NulText.ToStringGivesTheWholeText/XlsCellString.
INSTANTIATE_TEST_SUITE_P(Formats, NulText, ::testing::ValuesIn(kDocuments),
                         [](const ::testing::TestParamInfo<Document>& info) { return std::string(info.param.name); });

class NulTextRoads : public ::testing::Test {
 protected:
  void SetUp() override { Load(""); }
  void TearDown() override { Unload(); }
  ScratchDir dir;
};

TEST_F(NulTextRoads, BatchOutputsHoldNoNul) {
  for (size_t i = 0; i < kDocuments.size(); ++i) {
    // The index prefix keeps the inputs apart and names each output, while the file name keeps the
    // extension that picks the reader.
    const std::string in = dir.Write(std::to_string(i) + "-" + FileName(kDocuments[i]), Bytes(kDocuments[i]));
    AddTask(in.c_str(), (dir.path() + "/" + std::to_string(i) + ".out").c_str());
  }
  // AsyncStart answers 1 once the batch has started, and AsyncWait returns only after all of its
  // outputs are written.
  ASSERT_EQ(AsyncStart(), 1u);
  AsyncWait();
  for (size_t i = 0; i < kDocuments.size(); ++i)
    EXPECT_EQ(ReadFile(dir.path() + "/" + std::to_string(i) + ".out"), kBom + kDocuments[i].text) << kDocuments[i].name;
}

TEST_F(NulTextRoads, ConversionsByAddressGiveTheWholeText) {
  // Serves each document at "/" + its file name and answers 404 for any other target.
  testsupport::LoopbackServer server([](const testsupport::HttpRequest& req, testsupport::Connection& c) {
    std::string body;
    int status = 404;
    for (const Document& d : kDocuments) {
      if (req.target == "/" + FileName(d)) {
        body = Bytes(d);
        status = 200;
      }
    }
    c.Send(testsupport::Response(status, body));
  });
  for (const Document& d : kDocuments) {
    char* got = HttpToString(server.Url("/" + FileName(d)).c_str(), "", 5000, "");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), d.text) << d.name;
    // This string comes from HttpToString, so it is released with FreeString and not with
    // std::free.
    FreeString(got);
    // All documents share this one output path; each HttpToTextFile call overwrites it before it
    // is read.
    const std::string out = dir.path() + "/address.out";
    EXPECT_EQ(HttpToTextFile(server.Url("/" + FileName(d)).c_str(), "", out.c_str(), 5000, ""), 0u) << d.name;
    EXPECT_EQ(ReadFile(out), kBom + d.text) << d.name;
  }
}

}  // namespace
