#include "fileText/htmlXe/HtmlReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "fileText/FileText.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace fileText::htmlXe {
namespace {

using platform::charset::Encoding;

std::string Convert(std::string_view html, CharsetCode code = kCharsetUtf8) {
  TextResult result = HtmlReader().ByteToText(html, code);
  EXPECT_TRUE(result.err.ok()) << result.err.message();
  return std::string(result.text);
}

struct PageCase {
  const char* name;
  std::string html;
  std::string expected;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class PageLayout : public testing::TestWithParam<PageCase> {};

TEST_P(PageLayout, WritesExactText) { EXPECT_EQ(Convert(GetParam().html), GetParam().expected); }

// Spacing, blocks, lists, headings, bold, links, quotations, pre and the clean-up.
INSTANTIATE_TEST_SUITE_P(
    Text, PageLayout,
    testing::Values(
        PageCase{"SpaceAfterInlineElementButNotBeforePoint", "<p>Hello <b>World</b>!</p><p>Visit <a href=\"http://x\">site</a>.</p>",
                 "Hello *World* !\nVisit site."},
        PageCase{"ListItemsGetStarsAndOrderedListsBreakNothing",
                 "<ul><li>one</li><li>two</li></ul>Intro<ol><li>one</li></ol>", "* one\n* two\nIntro * one"},
        PageCase{"HeadingOneHasStarBarsAboveAndBelow", "<h1>Title</h1>", "*****\nTitle\n*****"},
        PageCase{"HeadingTwoHasDashBars", "<h2>Title</h2>", "-----\nTitle\n-----"},
        PageCase{"HeadingThreeHasBarBelowOnly", "<h3>Title</h3>", "Title\n-----"},
        PageCase{"LowerHeadingsRunOn", "<h4>Title</h4>next", "Title next"},
        PageCase{"HeadingStartingWithPointHasShorterBar", "<h1>.NET</h1>", "***\n.NET\n***"},
        // The inserted space counts on the first line only, so the bar is one short of a longer line.
        PageCase{"MultiLineHeadingBarFitsLongestLine", "<h2>ab<br>abcdef</h2>", "-----\nab\nabcdef\n-----"},
        PageCase{"LinkTargetShownInsideHeading", "<h2><a href=\"a.html\">Home</a></h2>",
                 "---------------\nHome ( a.html )\n---------------"},
        PageCase{"LinkTargetEqualToTextHidden", "<b><a href=\" x \">x</a></b> <b><a href=\"mailto:a@b\">a@b</a></b>",
                 "*x* *a@b*"},
        PageCase{"LinkTargetShownInsideBold", "<b><a href=\"mailto:a@b\">mail</a></b>", "*mail ( a@b )*"},
        PageCase{"ImageLinkWritesAlt", "<p>See<a href=\"x\"><img alt=\"pic\"></a>!</p>", "See pic !"},
        PageCase{"ImageLinkWithoutAltWritesNothing", "<p>See<a href=\"x\"><img alt=\"\"></a>!</p>", "See !"},
        PageCase{"NestedDivsCloseOnce", "<div><div>a</div>b</div>c", "a\nb c"},
        PageCase{"BreakStartsALine", "a<br>b", "a\nb"},
        PageCase{"QuotationPrefixesLines", "<blockquote>Quote</blockquote>", "> \n> Quote"},
        PageCase{"NestedQuotationDoublesPrefix", "<blockquote>a<blockquote>b</blockquote>c</blockquote>",
                 "> \n> a\n>> b\n> \n> c"},
        PageCase{"QuotationBreaksAt74Columns", "<blockquote>" + Repeat("word ", 19) + "word</blockquote>",
                 "> \n> " + Repeat("word ", 14) + "word\n> " + Repeat("word ", 4) + "word"},
        PageCase{"QuotationCutsUnbrokenWordAtNextSpace",
                 "<blockquote>" + std::string(80, 'x') + " tail</blockquote>",
                 "> \n> " + std::string(80, 'x') + "\n> tail"},
        PageCase{"QuotationLineAlreadyFullStartsNextPieceOnNewLine",
                 "<blockquote>" + std::string(74, 'x') + "<b>y</b></blockquote>",
                 "> \n> " + std::string(74, 'x') + "\n> *y*"},
        // Each bold walk inside a quotation is quoted again by the walk around it; four such
        // levels are still drawn in full.
        PageCase{"FourQuotedLevelsOfBoldKeepTheirMarks", Repeat("<blockquote><b>", 4) + "x",
                 "> \n> *\n> > \n> > *\n> > > \n> > > *\n> > > > \n> > > > *x*\n"
                 "> > > \n> > > *\n> > \n> > *\n> \n> *"},
        PageCase{"BoldInsideFourQuotations", Repeat("<blockquote>", 4) + "<b>x</b>",
                 "> \n> \n>> \n>>> \n>>>> *x*\n>>> \n>>> \n>> \n>> \n> \n>"},
        // A select keeps the elements inside it, and with them the breaks between its words.
        PageCase{"ElementsInsideSelectKeepWordBoundaries",
                 "<select><div>First</div><div>Second</div><button>Go</button></select>", "First\nSecond\nGo"},
        PageCase{"FormattingInsideSelectOptions", "<p>Pick <select><option><b>First</b><option><b>Second</b></select> now</p>",
                 "Pick *First* *Second* now"},
        PageCase{"PreKeepsSpacesButLosesOnePerLine", "<pre>  x\n\n   y</pre>", "x\n  y"},
        PageCase{"NoBreakSpacesTrimmedAroundButKeptInside",
                 "<p>\xC2\xA0\xC2\xA0Hello\xC2\xA0\xC2\xA0</p><p>a\xC2\xA0" "b</p>", "Hello\na\xC2\xA0" "b"},
        PageCase{"BarsOfThePageSurvive", "<p>a | b</p><p>x |</p>", "a | b\nx |"},
        PageCase{"ScriptStyleHeadAndNoscriptSkipped",
                 "<head><title>t</title></head><body><script>s()</script><style>p{}</style>"
                 "<noscript><p>enable</p></noscript>ok</body>",
                 "ok"},
        PageCase{"TemplateContentIsWalked", "<body><template>inside</template>", "inside"},
        PageCase{"InvalidBytesBecomeReplacementCharacters", "a\xC4\xE3" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
        // A cut-off sequence is one U+FFFD per byte, in text and in attributes alike.
        PageCase{"CutOffSequenceGivesOneReplacementPerByte", "a\xE2\x82" "b<a><img alt=\"\xF0\x9F\x98\"></a>",
                 "a\xEF\xBF\xBD\xEF\xBF\xBD" "b \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<PageCase>& info) { return info.param.name; });

const char kPersonTable[] =
    "<table><thead><tr><th>First name</th><th>Age</th></tr></thead>"
    "<tbody><tr><td>John Smith</td><td>42</td></tr><tr><td>Ann</td></tr></tbody>"
    "<tfoot><tr><td>Total</td><td>2</td></tr></tfoot></table>";

// Tables: the rules are drawn with an internal separator that is taken out afterwards.
INSTANTIATE_TEST_SUITE_P(
    Tables, PageLayout,
    testing::Values(
        PageCase{"HeaderBodyAndFooterWordPerLine", kPersonTable,
                 "+--+--+\n FIRST  AGE \n NAME   \n+--+--+\n John  42 \n Smith     \n Ann \n+--+--+\n"
                 " TOTAL  2 \n+--+--+"},
        PageCase{"EmptyTable", "<table></table>", "+\n+"},
        PageCase{"RowsWithoutCells", "<table><tr></tr></table>", "+\n+"},
        PageCase{"HeaderCellInBodyRowJoinsHeader", "<table><tr><th>h</th><td>x</td></tr><tr><th>k</th></tr></table>",
                 "+--+--+\n H  K \n+--+--+\n x \n+--+--+"},
        PageCase{"CaptionRunsIntoTopRule", "<table><caption>Prices</caption><tr><td>a</td><td>b</td></tr></table>",
                 "Prices +--+--+\n a  b \n+--+--+"},
        PageCase{"CellChildrenJoinedByLineFeeds", "<table><tr><td>a<p>b</p><!--c-->d</td></tr></table>",
                 "+--+\n a \n b \n  \n d \n+--+"},
        // A table inside a cell is not drawn: its cells' words run on in the outer cell, the
        // words of its th cells are not upper-cased, and the words of a caption or a footer
        // join them in document order.
        PageCase{"TableInsideCellRunsOnAsWords", "<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>",
                 "+--+\n x \n+--+"},
        PageCase{"InnerTableWordsFollowTheOuterCellsText",
                 "<table><tr><td>a<table><tr><td>b c</td><td>d</td></tr><tr><td>e</td></tr></table></td><td>f</td></tr>"
                 "</table>",
                 "+--+--+\n a  f \n b     \n c     \n d     \n e     \n+--+--+"},
        PageCase{"TablesInsideHeaderAndBodyCellsRunOn",
                 "<table><tr><th>H<table><tr><td>x</td></tr></table></th></tr><tr><td>y<table><caption>cap</caption>"
                 "<tr><th>z</th></tr><tfoot><tr><td>w</td></tr></tfoot></table></td></tr></table>",
                 "+--+\n H \n X \n+--+\n y \n cap \n z \n w \n+--+"},
        // Rows and cells inside a cell that belong to no drawn table keep their words.
        PageCase{"TemplateRowsInsideCellKeepTheirWords",
                 "<table><tr><td><template><tr><td>kept</td></tr></template></td></tr></table>", "+--+\n kept \n+--+"},
        PageCase{"ForeignCellInsideCellKeepsItsWords", "<table><tr><td><svg><td>x</td></svg></td></tr></table>",
                 "+--+\n x \n+--+"},
        PageCase{"BarInsideCellSurvives", "<table><tr><td>a|b</td></tr></table>", "+--+\n a|b \n+--+"},
        PageCase{"ReplacementCharacterInCellSurvives", "<table><tr><td>\xFF</td></tr></table>",
                 "+--+\n \xEF\xBF\xBD \n+--+"},
        // A table inside a caption runs on as words too, and the table around it draws only
        // its own cells; a caption that is not a table's (under foreign content) changes nothing.
        PageCase{"TableInsideCaptionRunsOnAsWords",
                 "<table><caption>Prices<table><tr><td>a</td><td>b</td></tr></table></caption><tr><td>x</td></tr>"
                 "</table>",
                 "Prices\na b\n+--+\n x \n+--+"},
        PageCase{"CaptionTablePartsRunOnAndLaterTablesAreDrawn",
                 "<table><caption>c<table><caption>d</caption><tr><th>h</th></tr><tfoot><tr><td>f</td></tr></tfoot>"
                 "</table></caption><tr><td>x</td></tr></table><table><tr><td>y</td></tr></table>",
                 "c\nd h f\n+--+\n x \n+--+\n+--+\n y \n+--+"},
        // So does a table inside a template that stands in a table: the table around it draws
        // only its own rows, and the next table is drawn again.
        PageCase{"TableInsideTemplateOfTableRunsOnAsWords",
                 "<table><template><table><tr><th>h</th><td>a</td></tr><tfoot><tr><td>f</td></tr></tfoot></table>"
                 "</template><tr><td>x</td></tr></table><table><tr><td>y</td></tr></table>",
                 "h a f\n+--+\n x \n+--+\n+--+\n y \n+--+"},
        PageCase{"TableUnderForeignCaptionIsDrawn",
                 "<svg><caption><foreignObject><table><tr><td>a</td></tr></table></foreignObject></caption></svg>",
                 "+--+\n a \n+--+"},
        PageCase{"TableInsideHeadingRunsOnAsWords", "<h3><table><tr><td>a</td><td>b</td></tr></table></h3>", "a b\n--"},
        PageCase{"CellWithoutRowOpensOne", "<table><template><td>a</td></template><tr><td>b</td></tr></table>",
                 "+--+\n a \n b \n+--+"},
        PageCase{"TableInsideQuotationIsPrefixed", "<blockquote><table><tr><td>a</td></tr></table></blockquote>",
                 "> \n> \n> \n> +--+\n>  a \n> +--+\n> \n> \n>"}),
    [](const testing::TestParamInfo<PageCase>& info) { return info.param.name; });

TEST(HtmlConversion, FromReaderShowsTargetsAndReadsTablesAsParagraphsByDefault) {
  EXPECT_EQ(FromReader("<p><a href='u'>t</a></p><table><tr><td>a</td><td>b</td></tr></table>").text, "t ( u )\na b");
}

TEST(HtmlConversion, FromReaderDrawsTablesWithBarsWhenAsked) {
  EXPECT_EQ(FromReader("\xEF\xBB\xBF<table><tr><td>a</td></tr></table>", {true, true}).text, "+--+\n| a |\n+--+");
}

TEST(HtmlConversion, FromHTMLNodeConvertsOneSubtree) {
  platform::html5::Document document = platform::html5::Parse("<p>skip</p><div id=x><b>keep</b></div>");
  platform::html5::NodeId div = platform::html5::kNoNode;
  for (platform::html5::NodeId id = 0; id < document.size(); ++id)
    if (document.node(id).tag == "div") div = id;
  ASSERT_NE(div, platform::html5::kNoNode);
  EXPECT_EQ(FromHTMLNode(document, div).text, "*keep*");
}

// Hostile nesting: each case must finish quickly without exhausting the stack.
TEST(HtmlConversion, DeepNestingNeitherOverflowsNorGoesQuadratic) {
  const int depth = 100000;
  for (const char* open : {"<b>", "<div>", "<blockquote>", "<h1>", "<table><tr><td>", "<a href=x>", "<pre>", "<font>"}) {
    std::string html = Repeat(open, depth) + "deep";
    TextResult result = HtmlReader().ByteToText(html, kCharsetUtf8);
    EXPECT_TRUE(result.err.ok()) << open;
    EXPECT_NE(result.text.find("deep"), std::string::npos) << open;
  }
}

// Nested output emitted inside quotations is prefixed and broken again at every level; a small
// page must not grow geometrically.
TEST(HtmlConversion, NestingInsideQuotationsGrowsOnlyLinearly) {
  const std::string pages[] = {
      Repeat(Repeat("<blockquote>", 64) + "<b>", 10) + "deep",
      Repeat("<blockquote><table><tr><td>", 100) + "deep",
  };
  for (const std::string& html : pages) {
    TextResult result = HtmlReader().ByteToText(html, kCharsetUtf8);
    EXPECT_TRUE(result.err.ok());
    EXPECT_NE(result.text.find("deep"), std::string::npos);
    EXPECT_LT(result.text.size(), 300 * html.size()) << html.substr(0, 40);
  }
}

// `count` words never used before on the page, joined by spaces; each is added to `words`.
std::string NewWords(int count, std::vector<std::string>& words) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    words.push_back("w" + std::to_string(words.size()));
    text += (i > 0 ? " " : "") + words.back();
  }
  return text;
}

// A page of mail-template layout: `depth` tables, each held by the first cell of a row of
// `cells` cells in the table around it; the other cells and every level's second row hold
// words. Every word of the page is distinct and listed in `words`.
std::string NestedTablesPage(int depth, int cells, std::vector<std::string>& words) {
  auto next = [&words](int count) { return NewWords(count, words); };
  std::string inner = "<p>" + next(3) + "</p>";
  for (int level = 0; level < depth; ++level) {
    std::string row = "<tr><td>" + inner + "</td>";
    for (int cell = 1; cell < cells; ++cell) row += "<td>" + next(2) + "</td>";
    inner = "<table width=\"100%\">" + row + "</tr><tr><td colspan=\"" + std::to_string(cells) + "\">" + next(4) +
            "</td></tr></table>";
  }
  return "<html><body>" + inner + "</body></html>";
}

class NestedTables : public testing::TestWithParam<std::tuple<int, int>> {};

// Only the outermost table is drawn, one line per word plus its two rules, so the text grows
// with the words of the page, not with the depth; and no word is lost or written twice.
TEST_P(NestedTables, TextStaysWithinAConstantOfTheWordCount) {
  const auto [depth, cells] = GetParam();
  std::vector<std::string> words;
  const std::string html = NestedTablesPage(depth, cells, words);
  TextResult result = HtmlReader().ByteToText(html, kCharsetUtf8);
  ASSERT_TRUE(result.err.ok()) << result.err.message();
  const std::string text(result.text);

  std::vector<std::string> written;
  size_t lines = 1;
  std::string token;
  for (char c : text + "\n") {
    if (c == '\n') ++lines;
    if (c == ' ' || c == '\n') {
      if (!token.empty() && token.find_first_not_of("+-") != std::string::npos) written.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  --lines;
  std::sort(written.begin(), written.end());
  std::sort(words.begin(), words.end());
  EXPECT_EQ(written, words);
  EXPECT_LE(lines, words.size() + 2);
  EXPECT_LE(text.size(), 32 * words.size());
}

INSTANTIATE_TEST_SUITE_P(DepthAndCells, NestedTables, testing::Combine(testing::Range(1, 9), testing::Range(1, 6)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                           return "Depth" + std::to_string(std::get<0>(info.param)) + "Cells" +
                                  std::to_string(std::get<1>(info.param));
                         });

// `depth` tables, each held by an element (`holder`: a caption or a template) of the table
// around it, with words of its own in that element and in a row of two cells. Every word of the
// page is distinct and listed in `words`.
std::string HeldTablesPage(const std::string& holder, int depth, std::vector<std::string>& words) {
  auto next = [&words](int count) { return NewWords(count, words); };
  std::string opens, closes;
  for (int level = 0; level < depth; ++level) {
    opens += "<table><" + holder + ">" + next(2);
    closes = "</" + holder + "><tr><td>" + next(3) + "</td><td>" + next(1) + "</td></tr></table>" + closes;
  }
  return "<html><body>" + opens + closes + "</body></html>";
}

class HeldTables : public testing::TestWithParam<std::tuple<std::string, int>> {};

// Only the outermost table is drawn; the tables of its caption or template, at every depth,
// write each word once, so the text grows with the page, not with the square of its depth.
TEST_P(HeldTables, EveryWordIsWrittenExactlyOnce) {
  std::vector<std::string> words;
  const std::string html = HeldTablesPage(std::get<0>(GetParam()), std::get<1>(GetParam()), words);
  TextResult result = HtmlReader().ByteToText(html, kCharsetUtf8);
  ASSERT_TRUE(result.err.ok()) << result.err.message();
  const std::string text(result.text);

  std::vector<std::string> written;
  std::string token;
  for (char c : text + "\n") {
    if (c == ' ' || c == '\n') {
      if (!token.empty() && token.find_first_not_of("+-") != std::string::npos) written.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  std::sort(written.begin(), written.end());
  std::sort(words.begin(), words.end());
  EXPECT_EQ(written, words);
  EXPECT_LE(text.size(), 16 * words.size());
}

INSTANTIATE_TEST_SUITE_P(HolderAndDepth, HeldTables,
                         testing::Combine(testing::Values("caption", "template"),
                                          testing::Values(1, 2, 3, 8, 100, 2000)),
                         [](const testing::TestParamInfo<std::tuple<std::string, int>>& info) {
                           return std::get<0>(info.param) + "Depth" + std::to_string(std::get<1>(info.param));
                         });

// Random pages whose tables hold no table (tests/fixtures/html/make_fixtures.py), with the text
// they had before tables inside cells ran on as words: byte for byte the same.
TEST(HtmlTables, PagesWithoutTablesInCellsKeepTheirText) {
  const std::filesystem::path folder = testsupport::Fixture("html/tables");
  size_t pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".html") continue;
    std::filesystem::path expected = entry.path();
    expected.replace_extension(".txt");
    Conversion result = CheckAndToString(entry.path().string());
    EXPECT_EQ(result.code, kOk) << entry.path();
    EXPECT_EQ(result.text, testsupport::ReadFile(expected.string())) << entry.path();
    ++pages;
  }
  EXPECT_EQ(pages, 12u);
}

// `count` words "w" joined by spaces.
std::string Ws(int count) { return Repeat("w ", count - 1) + "w"; }

// A table that would draw many times its own text: one tall cell beside many empty ones, in
// either order and in the header or footer, or empty cells past the small-table floor.
struct TallCellCase {
  const char* name;
  std::string html;
  size_t drawnLines;  // 0: not drawn, the text is `words`
  std::string words;
};
void PrintTo(const TallCellCase& c, std::ostream* os) { *os << c.name; }

class TallCellTables : public testing::TestWithParam<TallCellCase> {};

TEST_P(TallCellTables, RunOnAsWordsWhenTheDrawingWouldMultiplyTheText) {
  const TallCellCase& c = GetParam();
  const std::string text = Convert(c.html);
  if (c.drawnLines == 0) {
    EXPECT_EQ(text, c.words);
  } else {
    EXPECT_EQ(text.substr(0, 4), "+--+");
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1, c.drawnLines);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TallCellTables,
    testing::Values(
        TallCellCase{"TallCellBeforeEmptyCells", "<table><tr><td>" + Ws(2000) + Repeat("<td>", 2000), 0, Ws(2000)},
        TallCellCase{"TallCellAfterEmptyCells", "<table><tr>" + Repeat("<td>", 2000) + "<td>" + Ws(2000), 0, Ws(2000)},
        TallCellCase{"TallHeaderOverWideRow", "<table><tr><th>" + Ws(2000) + "<tr><td>x" + Repeat("<td>", 2000), 0,
                     Ws(2000) + " x"},
        TallCellCase{"TallFooterUnderWideRow",
                     "<table><tr><td>x" + Repeat("<td>", 2000) + "<tfoot><tr><td>" + Ws(2000), 0, "x " + Ws(2000)},
        TallCellCase{"TallCellWithRowAndColumnSpans",
                     "<table><tr><td rowspan=9>" + Ws(2000) + "<td colspan=99>y" + Repeat("<td>", 2000) + "<tr><td>z",
                     0, Ws(2000) + " y z"},
        // 2,000 one-letter words beside 12 empty cells draw 132,058 bytes, just under 32 times
        // their 3,999 bytes plus 4,096; beside 13, 142,062 bytes.
        TallCellCase{"JustUnderTheFactorIsDrawn", "<table><tr><td>" + Ws(2000) + Repeat("<td>", 12), 2002, ""},
        TallCellCase{"JustOverTheFactorRunsOn", "<table><tr><td>" + Ws(2000) + Repeat("<td>", 13), 0, Ws(2000)},
        TallCellCase{"TallCellBesideFewCellsIsDrawn",
                     "<table><tr><td>" + Ws(2000) + "<td>a<td>b<td>c</table><p>after</p>", 2003, ""},
        // One row of empty cells draws three lines of 3 bytes a cell: 454 cells are 4,092 bytes.
        TallCellCase{"EmptyCellsUnderTheFloorAreDrawn", "<table><tr>" + Repeat("<td>", 454), 3, ""},
        TallCellCase{"EmptyCellsOverTheFloorWriteNothing", "a<table><tr>" + Repeat("<td>", 455) + "</table>b", 0,
                     "a\nb"}),
    [](const testing::TestParamInfo<TallCellCase>& info) { return info.param.name; });

// The reported page: 10,000 words beside 10,000 empty cells (60 KB) drew 400 MB; its text is
// now its words.
TEST(TallCellTables, ReportedPageGivesItsWords) {
  std::string html = "<table><tr><td>" + Repeat("a ", 10000) + Repeat("<td>", 10000);
  EXPECT_EQ(Convert(html), Repeat("a ", 9999) + "a");
}

struct CharsetCase {
  const char* name;
  std::string bytes;
  std::string expected;
};
void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

class PageCharset : public testing::TestWithParam<CharsetCase> {};

TEST_P(PageCharset, DetectsAndDecodes) { EXPECT_EQ(Convert(GetParam().bytes, kCharsetUnknown), GetParam().expected); }

// A page read from a file is handed to the parser rather than copied: the text is the same.
TEST_P(PageCharset, ReadsTheSameFromAFile) {
  testsupport::ScratchDir dir;
  TextResult result = HtmlReader().ToText(dir.Write("page.html", GetParam().bytes));
  EXPECT_TRUE(result.err.ok()) << result.err.message();
  EXPECT_EQ(result.text, GetParam().expected);
}

const char kNiHao[] = "\xE4\xBD\xA0\xE5\xA5\xBD";  // two characters, from GBK C4 E3 BA C3

std::string ContentType(std::string_view charset, std::string_view body) {
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + std::string(charset) +
         "\"></head><body>" + std::string(body) + "</body></html>";
}

INSTANTIATE_TEST_SUITE_P(
    Detection, PageCharset,
    testing::Values(
        CharsetCase{"Gb2312DeclaredIsGbk", ContentType("GB2312", "\xC4\xE3\xBA\xC3"), kNiHao},
        CharsetCase{"GbkLabelUsesItsDecoder", ContentType("gbk", "\xC4\xE3\xBA\xC3"), kNiHao},
        CharsetCase{"Gb18030LabelUsesItsDecoder", ContentType("gb18030", "\xC4\xE3\xBA\xC3\x81\x30\x81\x30"),
                    std::string(kNiHao) + "\xC2\x80"},
        CharsetCase{"Iso88591StaysGbk", ContentType("iso-8859-1", "\xC4\xE3"), "\xE4\xBD\xA0"},
        CharsetCase{"Big5UsesBig5Decoder", ContentType("big5", "\xA4\xA4"), "\xE4\xB8\xAD"},
        CharsetCase{"Windows1251UsesItsDecoder", ContentType("windows-1251", "\xCF\xF0\xE8"), "\xD0\x9F\xD1\x80\xD0\xB8"},
        CharsetCase{"CharsetWithoutEqualsIsUtf8",
                    "<meta http-equiv=\"content-type\" content=\"text/html; charset\"><p>\xC3\xA9</p>", "\xC3\xA9"},
        CharsetCase{"ChineseLanguageIsGbk", "<html lang=\"zh-CN\"><body>\xC4\xE3\xBA\xC3</body></html>", kNiHao},
        CharsetCase{"OtherLanguageFallsBackToMeta",
                    "<html lang=\"en\"><head><meta charset=\"windows-1251\"></head><body>\xCF</body></html>",
                    "\xD0\x9F"},
        CharsetCase{"MetaCharsetBeatsChineseLanguage",
                    "<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"></head><body>caf\xC3\xA9</body></html>",
                    "caf\xC3\xA9"},
        CharsetCase{"ContentTypeBeatsChineseLanguage",
                    "<html lang=\"zh-CN\">" + ContentType("windows-1251", "\xCF\xF0\xE8"), "\xD0\x9F\xD1\x80\xD0\xB8"},
        CharsetCase{"MetaCharsetAfterLanguageBeyondFirst512Bytes",
                    "<html lang=\"zh-CN\"><head><title>" + std::string(600, 't') +
                        "</title><meta charset=\"utf-8\"></head><body>caf\xC3\xA9</body></html>",
                    "caf\xC3\xA9"},
        CharsetCase{"MarkBeatsChineseLanguage", std::string("\xFE\xFF\0<\0p\0 \0l\0a\0n\0g\0=\0z\0h\0>\0\xE9", 26),
                    "\xC3\xA9"},
        CharsetCase{"ChineseLanguageWithLatin1MetaIsWindows1252",
                    "<html lang=\"zh-CN\"><meta charset=\"iso-8859-1\"><p>caf\xE9</p>", "caf\xC3\xA9"},
        CharsetCase{"BareMetaCharsetIsRead", "<meta charset=\"utf-8\"><p>\xC3\xA9</p>", "\xC3\xA9"},
        CharsetCase{"ContentTypeWithUnknownCharsetFallsBack",
                    "<meta charset=\"utf-8\"><meta http-equiv=\"content-type\" content=\"text/html; charset=x-none\">"
                    "<p>\xC3\xA9</p>",
                    "\xC3\xA9"},
        CharsetCase{"UndeclaredUtf8", "<p>caf\xC3\xA9</p>", "caf\xC3\xA9"},
        CharsetCase{"UndeclaredUtf8AfterLongAsciiHead", "<p>" + std::string(2000, 'a') + "</p><p>\xC3\xA9</p>",
                    std::string(2000, 'a') + "\n\xC3\xA9"},
        CharsetCase{"UndeclaredOtherBytesAreWindows1252", "<p>caf\xE9 \x80</p>", "caf\xC3\xA9 \xE2\x82\xAC"},
        CharsetCase{"Utf8MarkDropped", "\xEF\xBB\xBF<p>x</p>", "x"},
        CharsetCase{"Utf16LittleEndianMark", std::string("\xFF\xFE<\0p\0>\0\xE9\0", 10), "\xC3\xA9"},
        CharsetCase{"Utf16BigEndianMark", std::string("\xFE\xFF\0<\0p\0>\0\xE9", 10), "\xC3\xA9"},
        CharsetCase{"LineBreaksNormalised", "<pre>a\r\nb\rc\r\r\nd</pre>", "a\nb\nc\nd"},
        CharsetCase{"MarkAndLineBreaks", "\xEF\xBB\xBF<pre>a\r\nb</pre>", "a\nb"},
        CharsetCase{"InvalidUtf8AndLineBreaks", "<meta charset=\"utf-8\"><pre>a\xFF\r\nb\xE2\x82</pre>",
                    "a\xEF\xBF\xBD\nb\xEF\xBF\xBD\xEF\xBF\xBD"},
        CharsetCase{"DecodedLineBreaks", ContentType("windows-1251", "<pre>\xCF\r\n\xF0</pre>"), "\xD0\x9F\n\xD1\x80"},
        CharsetCase{"TinyPage", "abc", "abc"},
        CharsetCase{"LoneMark", "\xEF\xBB\xBF", ""},
        CharsetCase{"EmptyPage", "", ""}),
    [](const testing::TestParamInfo<CharsetCase>& info) { return info.param.name; });

TEST(HtmlCharset, NamesMapToCodes) {
  const std::pair<const char*, CharsetCode> cases[] = {
      {"utf-8", kCharsetUtf8},
      {"\"UTF-8\"", kCharsetUtf8},
      {"ansi", kCharsetAnsi},
      {"us-ascii", kCharsetAnsi},
      {"'zh-CN'", kCharsetGbk},
      {"gb2312", kCharsetGbk},
      {"iso-8859-1", kCharsetGbk},
      {"big5", kCharsetBig5},
      {"utf-16", kCharsetUtf16},
      {"unicode", kCharsetUtf16},
      {"utf-16le", kCharsetUtf16},
      {" utf8 ", kCharsetUtf8},
      {"gbk", CharsetOf(Encoding::kGbk)},
      {"GB18030", CharsetOf(Encoding::kGb18030)},
      {"latin1", CharsetOf(Encoding::kWindows1252)},
      {"shift_jis", CharsetOf(Encoding::kShiftJis)},
      {"utf-16be", CharsetOf(Encoding::kUtf16Be)},
      {"x-none", kCharsetUnknown},
      {"", kCharsetUnknown},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(ToHtmlCharset(name), code) << name;
}

TEST(HtmlCharset, DeclarationScanRules) {
  const std::pair<std::string, CharsetCode> cases[] = {
      // A later "=" replaces an earlier one; a quote before any "=" is passed over.
      {"<meta http-equiv=content-type content=\"text/html; charset=x=gb2312\">", kCharsetGbk},
      {"<meta http-equiv=content-type content='text/html; charset'=big5>", kCharsetBig5},
      // A UTF-16 label inside the page describes ASCII bytes: read as UTF-8.
      {"<meta http-equiv=content-type content='text/html; charset=utf-16be'>", kCharsetUtf8},
      // The language value ends at a space or ">" after its first character.
      {"<html lang=zh-cn><body>", kCharsetGbk},
      // A "content-type" decides over a language.
      {"<html lang=zh-cn><meta http-equiv=content-type content='text/html; charset=utf-8'>", kCharsetUtf8},
      // Past the first 512 bytes only the standard's prescan sees a declaration, and its label
      // takes the label table's decoder; past 1024 bytes nothing is seen.
      {std::string(600, ' ') + "<meta http-equiv=content-type content='text/html; charset=gb2312'>",
       CharsetOf(Encoding::kGbk)},
      {std::string(1100, ' ') + "<meta http-equiv=content-type content='text/html; charset=gb2312'>\x80",
       CharsetOf(Encoding::kWindows1252)},
  };
  for (const auto& [bytes, code] : cases) EXPECT_EQ(GetHtmlCharset(bytes), code) << bytes;
}

TEST(HtmlCharset, CodeNamingNoCharsetFails) {
  for (CharsetCode code : {CharsetCode{6}, CharsetCode{-1}, CharsetCode{99}, CharsetCode{100000}}) {
    TextResult result = HtmlReader().ByteToText("<p>x</p>", code);
    EXPECT_EQ(result.err.message(), "error html charset") << code;
    EXPECT_EQ(result.text, "");
  }
}

TEST(HtmlFiles, MissingFileGivesReadError) {
  TextResult result = HtmlReader().ToText("/nonexistent/page.html");
  EXPECT_FALSE(result.err.ok());
  EXPECT_NE(result.err.message().find("/nonexistent/page.html"), std::string::npos);
}

TEST(HtmlFiles, PagesAndHtmlUnderOfficeExtensionsConvert) {
  testsupport::ScratchDir dir;
  const std::string page = "<html><head><meta charset=utf-8></head><body><p>Hello</p></body></html>";
  for (const char* name : {"a.html", "b.HTM", "c.doc", "d.xlsx"}) {
    Conversion result = CheckAndToString(dir.Write(name, page));
    EXPECT_EQ(result.code, kOk) << name << ": " << result.err.message();
    EXPECT_EQ(result.text, "Hello") << name;
  }
}

}  // namespace
}  // namespace fileText::htmlXe
