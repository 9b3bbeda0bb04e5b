// What a hyperlink costs: the rows and entries it looks at and the cells it marks, found by
// searches rather than walks, and what it does once the budget runs out.
#include <gtest/gtest.h>

#include "fileText/xls/LinkCells.h"
#include "fileText/xls/WorkBook.h"

namespace fileText::xls {
namespace {

// A sheet of `rows` rows, each with one-column text entries in columns 0 to `cols` - 1.
WorkSheet FullSheet(uint16_t rows, uint16_t cols) {
  WorkSheet sheet;
  sheet.rows.resize(rows);
  for (uint16_t r = 0; r < rows; ++r) {
    Row& row = sheet.rows[r];
    row.exists = true;
    row.lcell = cols;
    for (uint16_t c = 0; c < cols; ++c) {
      Entry e;
      e.firstCol = e.lastCol = c;
      e.firstText = sheet.AddText(std::to_string(c));
      e.textCount = 1;
      row.cols.push_back(e);
    }
    sheet.named.push_back(r);
  }
  return sheet;
}

std::string Printed(const WorkSheet& sheet, uint16_t row) {
  util::CText out;
  sheet.AppendColumns(sheet.rows[row], out);
  return std::string(out);
}

TEST(XlsLinkCells, ALinkOnTheLastCellOfAFullRowLooksAtThatCellOnly) {
  WorkSheet sheet = FullSheet(1, 256);
  LinkBudget budget;
  LinkCells links(budget);
  EXPECT_EQ(links.Add(sheet, true, 1, 0, 0, 255, 255, "", "(u)"), LinkCells::Placed::kInCells);
  // The row, the entry and the cell: no walk from column A.
  EXPECT_EQ(budget.spent, 3u);
  links.Finish(sheet);
  const std::string printed = Printed(sheet, 0);
  EXPECT_EQ(printed.substr(printed.size() - 11), "254 255(u) ");
}

TEST(XlsLinkCells, ALinkOverAFewOfManyRowsFindsThemBySearch) {
  WorkSheet sheet = FullSheet(10000, 1);
  LinkBudget budget;
  LinkCells links(budget);
  EXPECT_EQ(links.Add(sheet, true, 10000, 5000, 5099, 0, 0, "", "(u)"), LinkCells::Placed::kInCells);
  EXPECT_EQ(budget.spent, 3u * 100);
  links.Finish(sheet);
  EXPECT_EQ(Printed(sheet, 4999), "0 ");
  EXPECT_EQ(Printed(sheet, 5000), "0(u) ");
  EXPECT_EQ(Printed(sheet, 5099), "0(u) ");
  EXPECT_EQ(Printed(sheet, 5100), "0 ");
}

TEST(XlsLinkCells, OnceTheBudgetIsSpentEveryFurtherLinkIsLeftOut) {
  WorkSheet sheet = FullSheet(1, 1);
  LinkBudget budget;
  budget.spent = kLinkWorkBase;
  LinkCells links(budget);
  testing::internal::CaptureStderr();
  EXPECT_EQ(links.Add(sheet, true, 1, 0, 0, 0, 0, "", "(u)"), LinkCells::Placed::kLeftOut);
  EXPECT_EQ(links.Add(sheet, true, 1, 0, 0, 0, 0, "", "(v)"), LinkCells::Placed::kLeftOut);
  // Said once, however many links are left out.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "too many hyperlinked cells: the further links are left out\n");
  links.Finish(sheet);
  EXPECT_EQ(Printed(sheet, 0), "0 ");
  // Records read give more room, but a budget once spent stays spent.
  budget.records = 1000;
  EXPECT_EQ(links.Add(sheet, true, 1, 0, 0, 0, 0, "", "(w)"), LinkCells::Placed::kLeftOut);
}

}  // namespace
}  // namespace fileText::xls
