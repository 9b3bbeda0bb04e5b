// The committed compound-file fixtures (tests/fixtures/ole/make_fixtures.py) converted through
// the whole conversion road, under every extension that reaches these readers.
#include <gtest/gtest.h>

#include "fileText/FileText.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace {

// The same compound-file bytes are written under the names of the classic formats, their WPS
// counterparts and the newer package extensions. Every name must still yield the same text with
// code 0.
TEST(OleFixtures, DocumentsConvertUnderTheirExtensions) {
  const std::string doc = testsupport::ReadFile(testsupport::Fixture("ole/hello.doc"));
  const std::string ppt = testsupport::ReadFile(testsupport::Fixture("ole/slides.ppt"));
  ASSERT_FALSE(doc.empty());
  ASSERT_FALSE(ppt.empty());
  // Word text keeps its \r paragraph marks, and the final paragraph ends in a double \r.
  const std::string docText =
      "Hello \xE2\x80\x9Cworld\xE2\x80\x9D\r"
      "Caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 page 1\r"
      "cell two  line\rbreak\r"
      "Footnote text\r\r";
  // The slide text comes out as lines that start with \n and end with a space.
  const std::string pptText = "\nQuarterly review \nRevenue \nCosts \xE2\x82\xAC \nCaf\xC3\xA9 ";
  struct Case {
    const char* name;
    const std::string& bytes;
    const std::string& want;
  } cases[] = {
      {"a.doc", doc, docText}, {"a.wps", doc, docText}, {"a.docx", doc, docText},
      {"a.ppt", ppt, pptText}, {"a.dps", ppt, pptText}, {"a.pptx", ppt, pptText},
  };
  testsupport::ScratchDir dir;
  for (const Case& c : cases) {
    fileText::Conversion conv = fileText::CheckAndToString(dir.Write(c.name, c.bytes));
    EXPECT_EQ(conv.code, 0u) << c.name << ": " << conv.err.message();
    EXPECT_EQ(conv.text, c.want) << c.name;
  }
}

// Both files are cut inside their directory. The reported failure is a read at offset 1024, but
// each reader wraps it in its own form.
TEST(OleFixtures, BrokenCompoundFilesEndInCodeOne) {
  std::string doc = testsupport::ReadFile(testsupport::Fixture("ole/hello.doc"));
  std::string ppt = testsupport::ReadFile(testsupport::Fixture("ole/slides.ppt"));
  testsupport::ScratchDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"cut.doc", doc.substr(0, 1000), "Error processing file: mscfb: directory entries read error (mscfb: EOF; 1024); 1024"},
      {"cut.ppt", ppt.substr(0, 600), "new mscfb error (E:mscfb: directory entries read error (mscfb: EOF; 1024); 1024)"},
  };
  for (Case& c : cases) {
    fileText::Conversion conv = fileText::CheckAndToString(dir.Write(c.name, c.bytes));
    // Every broken container ends in code 1, never in an empty success.
    EXPECT_EQ(conv.code, 1u) << c.name;
    EXPECT_EQ(conv.err.message(), c.want) << c.name;
  }
}

}  // namespace
