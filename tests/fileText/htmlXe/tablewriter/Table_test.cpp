#include "fileText/htmlXe/tablewriter/Table.h"

#include <gtest/gtest.h>

#include "errorsXe/Fault.h"

namespace fileText::htmlXe::tablewriter {
namespace {

using Cells = std::vector<std::string>;
using Rows = std::vector<Cells>;

std::string Draw(const Cells& header, const Rows& body, const Cells& footer) {
  std::string out;
  Table table(out);
  table.SetHeader(header);
  table.SetFooter(footer);
  table.AppendBulk(body);
  table.Render();
  return out;
}

// The size a table's cells announce before it is drawn.
long double SizeOf(const Cells& header, const Rows& body, const Cells& footer) {
  DrawnSize size(1);
  for (const std::string& text : header) size.AddHeaderCell(text);
  for (const std::string& text : footer) size.AddFooterCell(text);
  for (size_t row = 0; row < body.size(); ++row)
    for (const std::string& text : body[row]) size.AddBodyCell(row, text);
  return size.Bytes();
}

struct DrawCase {
  const char* name;
  Cells header;
  Rows body;
  Cells footer;
  const char* expected;
};
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class TableDrawing : public testing::TestWithParam<DrawCase> {};

TEST_P(TableDrawing, DrawsExactLines) {
  const DrawCase& c = GetParam();
  EXPECT_EQ(Draw(c.header, c.body, c.footer), c.expected);
}

// Rules, frames, padding and words: the size known before drawing is the drawing's, to the byte.
TEST_P(TableDrawing, SizeKnownBeforehandIsExact) {
  const DrawCase& c = GetParam();
  EXPECT_EQ(SizeOf(c.header, c.body, c.footer), static_cast<long double>(std::string(c.expected).size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableDrawing,
    testing::Values(
        DrawCase{"WordsOnLinesOfTheirOwnHeaderAndFooterUpperCased",
                 {"First name", "Age"},
                 {{"John Smith", "42"}, {"Ann"}},
                 {"Total", "2"},
                 "+--+--+\n"
                 "| FIRST | AGE |\n"
                 "| NAME |  |\n"
                 "+--+--+\n"
                 "| John | 42 |\n"
                 "| Smith |    |\n"
                 "| Ann |\n"
                 "+--+--+\n"
                 "| TOTAL | 2 |\n"
                 "+--+--+\n"},
        DrawCase{"EmptyTableIsTwoJunctions", {}, {}, {}, "+\n+\n"},
        DrawCase{"RowsWithoutCellsDrawNothing", {}, {{}, {}}, {}, "+\n+\n"},
        DrawCase{"HeaderWithoutBody", {"a", "b"}, {}, {}, "+--+--+\n| A | B |\n+--+--+\n+--+--+\n"},
        DrawCase{"ShortCellPaddedWithTwoSpaces", {}, {{"x", "p q r"}}, {},
                 "+--+--+\n| x | p |\n|    | q |\n|    | r |\n+--+--+\n"},
        DrawCase{"DoubleSpaceAndLeadingLineFeedGiveEmptyLines", {}, {{"a  b"}, {"\nc"}}, {},
                 "+--+\n| a |\n|  |\n| b |\n|  |\n| c |\n+--+\n"},
        DrawCase{"TabsDoNotSeparateWords", {}, {{"a\tb"}}, {}, "+--+\n| a\tb |\n+--+\n"},
        DrawCase{"EmptyFooterCellDrawsNoRule", {}, {{"1", "2"}}, {"", "Sum"},
                 "+--+--+\n| 1 | 2 |\n+--+--+\n|    SUM |\n+--+--+\n"},
        DrawCase{"FooterNarrowerThanTableLeavesColumnsOpen", {}, {{"1", "2", "3"}}, {"T"},
                 "+--+--+--+\n| 1 | 2 | 3 |\n+--+--+--+\n| T |      \n+--+--+--+\n"},
        DrawCase{"FooterStartingWithSpaceDrawsNoRule", {}, {{"1"}}, {" x"},
                 "+--+\n| 1 |\n+--+\n|   \n| X  \n+--+\n"},
        DrawCase{"HeaderWiderThanBody", {"a", "b", "c"}, {{"1"}}, {},
                 "+--+--+--+\n| A | B | C |\n+--+--+--+\n| 1 |\n+--+--+--+\n"}),
    [](const testing::TestParamInfo<DrawCase>& info) { return info.param.name; });

TEST(TableTitle, RewritesPointsUnderscoresAndCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"first_name", "FIRST NAME"}, {"rate1.5", "RATE1.5"}, {"Dr.", "DR"},   {"a.b", "A B"},
      {"_", " "},                   {"", ""},               {".5", ".5"},     {"1 . 2", "1 . 2"},
      {"a..5", "A .5"},             {"  x  ", "X"},         {"v.\xFF", "V \xFF"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Title(in), want) << in;
}

TEST(TableTitle, KeepsUnicodeSimpleUpperCase) {
  // Simple mappings only: the sharp s has no single-code-point upper case.
  EXPECT_EQ(Title("\xC3\x9F"), "\xC3\x9F");
  EXPECT_EQ(Title("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");
}

TEST(TableColumnRule, OwnRuleReplacesTheBar) {
  std::string out;
  Table table(out, "\xFF");
  table.SetHeader({"h"});
  table.Append({"a|b"});
  table.Render();
  EXPECT_EQ(out, "+--+\n\xFF H \xFF\n+--+\n\xFF a|b \xFF\n+--+\n");
}

TEST(TableSize, HugeHeaderTimesColumnsFailsBeforeDrawing) {
  // 20,000 words in one header cell over 20,000 columns would print 400 million cells.
  std::string words;
  for (int i = 0; i < 20000; ++i) words += "w ";
  Cells header(20000);
  header[0] = words;
  std::string out;
  Table table(out);
  EXPECT_THROW(table.SetHeader(header), errorsXe::RuntimeFault);
  EXPECT_TRUE(out.empty());
}

// A row of one tall cell and many empty ones draws height x columns frames: the cell that
// makes the drawing pass the cap is refused as it arrives, before the table holds it.
TEST(TableSize, BodyPastTheCapIsRefusedWhileCollected) {
  std::string words;
  for (int i = 0; i < 40000; ++i) words += "w ";
  Cells row(9000);
  row[0] = words;
  std::string out;
  Table table(out);
  table.Append({"a"});
  EXPECT_THROW(table.Append(row), errorsXe::RuntimeFault);
  EXPECT_TRUE(out.empty());
}

// The size known while cells arrive, in any order, is the size the drawing is checked by:
// a table just under the cap draws, one cell more does not. Each of the 40,001 lines of the
// row prints five bytes for an empty cell: its rule, two spaces of frame and two of padding.
TEST(TableSize, SizeGrowsWithEveryCellWhateverItsRow) {
  std::string words;
  for (int i = 0; i < 40000; ++i) words += "w ";
  DrawnSize size(1);
  size.AddBodyCell(3, words);
  for (int i = 0; i < 5000; ++i) size.AddBodyCell(3, "");
  EXPECT_NO_THROW(size.CheckCap(0));
  size.AddBodyCell(0, "x");
  size.AddHeaderCell("h");
  EXPECT_NO_THROW(size.CheckCap(0));
  for (int i = 0; i < 1000; ++i) size.AddBodyCell(3, "");
  EXPECT_THROW(size.CheckCap(0), errorsXe::RuntimeFault);
}

TEST(TableCellLines, SplitAtSpacesAndLineFeedsKeepingEmptyLines) {
  const std::pair<std::string, Cells> cases[] = {
      {"", {""}}, {"a", {"a"}}, {"a b\nc", {"a", "b", "c"}}, {" a  ", {"", "a", "", ""}}, {"a\tb", {"a\tb"}},
  };
  for (const auto& [text, lines] : cases) {
    CellLines cell(text);
    Cells got;
    while (auto line = cell.Next()) got.emplace_back(*line);
    EXPECT_EQ(got, lines) << text;
    EXPECT_EQ(LineCount(text), lines.size()) << text;
  }
}

}  // namespace
}  // namespace fileText::htmlXe::tablewriter
