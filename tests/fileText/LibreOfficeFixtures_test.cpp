// Office files made by LibreOffice (tests/fixtures/libreoffice/make_fixtures.sh) through the
// whole conversion road: what a real producer writes, not what a builder assumes.
#include <gtest/gtest.h>

#include "fileText/FileText.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace {

// Every slide master and notes page holds a slide-number placeholder ("*").
const std::string kPlaceholders = "\n* \n* \n* \n* \n* \n* \n* ";

TEST(LibreOfficeFixtures, ConvertToTheirText) {
  const struct {
    const char* file;
    std::string want;
  } cases[] = {
      {"deck-outline.ppt", kPlaceholders + "\nQuarterly review \nPrepared by the finance team \nRevenue grew "
                                           "\nNorthern region doubled\rSouthern region held steady \nLoose caption box "},
      {"deck-notes.ppt", kPlaceholders + "\nRelease plan \nMilestones \nBeta in spring\rLaunch in autumn "
                                         "\nCaf\xC3\xA9 prices in \xE2\x82\xAC \nShape label \nSpeaker reminder about dates "},
      {"deck-table.ppt", kPlaceholders + "\nBudget table \nItem \nCost \nServers \n1200 \nGrouped label \nLine text "
                                         "\nUntitled slide body "},
      {"letter.doc",
       "Opening hours\rMonday to Friday\rnine to five\rSaturday by appointment\rCode:    A1\tB2 with two  spaces\r"
       "Leading\r\rblank line above\rAnchor paragraph\rnorth\reast south west  \rText inside the frame\r"
       "Second frame line\r\r\r\r"},
      // The frame's text box comes once: its VML copy is a fallback.
      {"letter.docx",
       "Opening hours\nMonday to Friday\nnine to five\nSaturday by appointment\nCode:    A1\tB2 with two  spaces\n"
       "Leading\n\nblank line above\nAnchor paragraphText inside the frame\nSecond frame line\n\n\n"
       "north\neast\n south west\n \n\n\n"},
      {"letter.odt",
       "Opening hours\nMonday to Friday\nnine to five\nSaturday by appointment\nCode:    A1\t\t\tB2 with two  spaces\n"
       "Leading\n\nblank line above\nText inside the frame\nSecond frame line\nAnchor paragraph\nnorth\neast\nsouth west\n"},
  };
  for (const auto& c : cases) {
    fileText::Conversion conv = fileText::CheckAndToString(testsupport::Fixture(std::string("libreoffice/") + c.file));
    EXPECT_EQ(conv.code, 0u) << c.file << ": " << conv.err.message();
    EXPECT_EQ(conv.text, c.want) << c.file;
  }
}

}  // namespace
