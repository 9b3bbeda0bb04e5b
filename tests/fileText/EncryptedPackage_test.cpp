// An office XML document saved with a password is a compound file holding the encrypted ZIP
// package: under its XML extensions it answers code 1 and says it is encrypted.
#include <gtest/gtest.h>

#include "fileText/FileText.h"
#include "fileText/doc/CfbBuilder.h"
#include "fileText/xls/XlsBuilder.h"
#include "support/TestSupport.h"

namespace {

// The streams an office suite writes for a password-protected package.
std::string EncryptedPackage(const std::string& streamName = "EncryptedPackage") {
  cfbtest::Builder b;
  cfbtest::Node spaces;
  spaces.name = "\x06" "DataSpaces";
  spaces.type = 1;
  const uint32_t storage = b.Link(0, spaces);
  cfbtest::Node version;
  version.name = "Version";
  version.data = std::string(76, '\x01');
  b.Link(storage, version);
  b.AddStream("EncryptionInfo", std::string(200, '\x04'));
  b.AddStream(streamName, std::string(8, '\0') + std::string(5000, '\x5A'), true);
  return b.Build();
}

struct EncryptedCase {
  std::string name;
  std::string file;  // the document's name, which chooses the reader family
  std::string bytes;
};

void PrintTo(const EncryptedCase& c, std::ostream* os) { *os << c.name; }

class EncryptedOfficePackage : public testing::TestWithParam<EncryptedCase> {};

TEST_P(EncryptedOfficePackage, AnswersCodeOneThatItIsEncrypted) {
  testsupport::ScratchDir dir;
  const EncryptedCase& c = GetParam();
  fileText::Conversion conv = fileText::CheckAndToString(dir.Write(c.file, c.bytes));
  EXPECT_EQ(conv.code, fileText::kReaderFailed);
  EXPECT_EQ(conv.err.message(), "the file is encrypted");
  EXPECT_TRUE(conv.text.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncryptedOfficePackage,
    testing::Values(EncryptedCase{"Workbook", "book.xlsx", EncryptedPackage()},
                    EncryptedCase{"MacroWorkbook", "book.XLSM", EncryptedPackage()},
                    EncryptedCase{"Document", "letter.docx", EncryptedPackage()},
                    EncryptedCase{"Presentation", "deck.pptx", EncryptedPackage()},
                    EncryptedCase{"StreamNameInOtherCase", "book.xlsx", EncryptedPackage("ENCRYPTEDPACKAGE")}),
    [](const testing::TestParamInfo<EncryptedCase>& info) { return info.param.name; });

// A binary workbook saved under an XML extension is still read as one.
TEST(EncryptedOfficePackage, ABinaryWorkbookUnderAnXmlExtensionIsStillRead) {
  using namespace xlstest;
  testsupport::ScratchDir dir;
  fileText::Conversion conv =
      fileText::CheckAndToString(dir.Write("plain.xlsx", File(Stream("", {{"S", Label(0, 0, "kept")}}))));
  EXPECT_EQ(conv.code, fileText::kOk) << conv.err.message();
  EXPECT_EQ(conv.text, "S\n\nkept \n");
}

}  // namespace
