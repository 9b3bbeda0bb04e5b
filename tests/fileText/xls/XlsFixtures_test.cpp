// The committed workbooks (tests/fixtures/xls/make_fixtures.py: LibreOffice and xlwt) through
// the whole conversion road, checked against their committed text.
#include <gtest/gtest.h>

#include "fileText/FileText.h"
#include "fileText/xls/XlsBuilder.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace {

// Nine committed workbooks are each written under three extensions, so the expected text must not
// depend on the name the file carries; every pairing has to end in code 0 with exactly the
// fixture's .txt contents.
TEST(XlsFixtures, WorkbooksConvertUnderTheirExtensions) {
  testsupport::ScratchDir dir;
  for (const char* name :
       {"mixed", "xlwt", "links", "linktexts", "mergedlinks", "mergedrecords", "strings", "upper", "upperbook"}) {
    const std::string bytes = testsupport::ReadFile(testsupport::Fixture(std::string("xls/") + name + ".xls"));
    const std::string want = testsupport::ReadFile(testsupport::Fixture(std::string("xls/") + name + ".txt"));
    ASSERT_FALSE(bytes.empty());
    for (const char* ext : {".xls", ".et", ".xlsx"}) {
      fileText::Conversion conv = fileText::CheckAndToString(dir.Write(std::string("a") + ext, bytes));
      EXPECT_EQ(conv.code, 0u) << name << ext << ": " << conv.err.message();
      EXPECT_EQ(conv.text, want) << name << ext;
    }
  }
}

TEST(XlsFixtures, EncryptedAndBrokenWorkbooksEndInCodeOne) {
  using namespace xlstest;
  testsupport::ScratchDir dir;
  // The global records hold one 0x002F record of six zero bytes, ahead of a single empty sheet
  // named S, and that alone makes the conversion stop with the encryption message.
  const std::string encrypted = File(Stream(Rec(0x002F, std::string(6, '\0')), {{"S", ""}}));
  fileText::Conversion conv = fileText::CheckAndToString(dir.Write("enc.xls", encrypted));
  EXPECT_EQ(conv.code, 1u);
  EXPECT_EQ(conv.err.message(), "the workbook is encrypted");
  cfbtest::Builder noWorkbook;
  // The compound file is well formed, but its one stream is named Other rather than the Workbook
  // name File uses by default, so the reader finds no workbook stream.
  noWorkbook.AddStream("Other", "x");
  conv = fileText::CheckAndToString(dir.Write("none.xls", noWorkbook.Build()));
  EXPECT_EQ(conv.code, 1u);
  EXPECT_EQ(conv.err.message(), "the compound file holds no workbook stream");
  std::string cut = testsupport::ReadFile(testsupport::Fixture("xls/mixed.xls"));
  // With byte 30 set to 7 the header cannot be opened, and the generic message is returned rather
  // than one naming the compound file.
  cut[30] = 7;  // an impossible sector size
  conv = fileText::CheckAndToString(dir.Write("cut.xls", cut));
  EXPECT_EQ(conv.code, 1u);
  EXPECT_EQ(conv.err.message(), "not an excel file");
}

}  // namespace
