// The OFD reader over small hand-built packages (tests/fixtures/ofd/make_fixtures.py).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fileText/FileText.h"
#include "fileText/Package.h"
#include "fileText/ofd/OfdText.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace fileText {
namespace {

// Builds the path of a file under the OFD fixture folder.
std::string Ofd(std::string_view name) { return testsupport::Fixture("ofd/" + std::string(name)); }

// The header that toproot, absroot, climbroot and capitals share, the last three expected to find
// the same parts by differently written paths.
const std::string kHeader = "Title: Quarterly report\nAuthor: Ann\nDate: 2024-01-02\n\n";

// The line put before each page, counted from zero: PageLine(0) is "----------Page0----------\n".
std::string PageLine(int i) { return "----------Page" + std::to_string(i) + "----------\n"; }

TEST(OfdText, HeaderPagesInOrderAndTextObjectsWhereTheyStand) {
  OfdText reader;
  TextResult r = reader.ToText(Ofd("basic.ofd"));
  EXPECT_EQ(r.err.message(), "");
  EXPECT_EQ(r.text,
            // header values decoded, own text only, nothing trimmed
            "Title: R&D notes\nAuthor:  Ann \nDate: 2024-01-02\n\n" +
                // nested blocks are searched; a text code's entities are decoded
                PageLine(0) + "\n    Hello world\n    Tom & Jerry\n\n" +
                // markup inside a text code is dropped, CDATA kept; an image is an empty line
                PageLine(1) + "\n    abc<x>\n\n\n    after\n\n" +
                // relative, absolute, dotted and climbing page names all find their parts
                PageLine(2) + "\n    third\n\n" + PageLine(3) + "\n    fourth\n\n");
}

// The bound is the size of head after both reads plus one. The expected text shows the first
// page's text and then the second page's line, written before the part that passes the bound is
// refused.
TEST(OfdText, PartsTogetherAreBoundedLikeTheText) {
  Package package;
  // Open and Read return a false error on success, so ASSERT_FALSE stops the test if the fixture
  // is unreadable.
  ASSERT_FALSE(package.Open(Ofd("basic.ofd")));
  std::string head;
  ASSERT_FALSE(package.Read("OFD.xml", head));
  ASSERT_FALSE(package.Read("Doc_0/Document.xml", head));
  // the first page is read within the limit; the second would pass it
  OfdText reader(head.size() + 1);
  TextResult r = reader.ToText(Ofd("basic.ofd"));
  EXPECT_EQ(r.err.message(), "the package's parts expand to more than " + std::to_string(head.size() + 1) + " bytes");
  EXPECT_EQ(r.text, "Title: R&D notes\nAuthor:  Ann \nDate: 2024-01-02\n\n" + PageLine(0) +
                        "\n    Hello world\n    Tom & Jerry\n\n" + PageLine(1));
}

// One OFD fixture with the text and error message ToText must give.
struct DocumentCase {
  const char* file;
  std::string text;
  std::string error;
};

void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.file; }

class OfdDocuments : public testing::TestWithParam<DocumentCase> {};

TEST_P(OfdDocuments, GiveTheirTextOrError) {
  OfdText reader;
  TextResult r = reader.ToText(Ofd(GetParam().file));
  EXPECT_EQ(r.err.message(), GetParam().error);
  EXPECT_EQ(r.text, GetParam().text);
}

// The text of a one-page document whose single text object reads "only".
const std::string kOnly = PageLine(0) + "\n    only\n\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, OfdDocuments,
    testing::Values(
        DocumentCase{"noinfo.ofd", "Title: \nAuthor: \nDate: \n\n", ""},
        DocumentCase{"toproot.ofd", kHeader + kOnly, ""},
        DocumentCase{"absroot.ofd", kHeader + kOnly, ""},
        DocumentCase{"climbroot.ofd", kHeader + kOnly, ""},
        DocumentCase{"capitals.ofd", kHeader + kOnly, ""},
        // a failing page ends the conversion with the text so far; later pages are not read
        DocumentCase{"missingpage.ofd", kHeader + kOnly + PageLine(1), "not find file of Doc_0/P1.xml"},
        DocumentCase{"brokenpage.ofd", kHeader + PageLine(0) + "\n    kept",
                     "XML syntax error on line 2: element <ofd:TextCode> closed by </ofd:TextObject>"},
        DocumentCase{"nofdxml.ofd", "", "not find file of OFD.xml"},
        DocumentCase{"wrongroot.ofd", "", "expected element type <OFD> but have <Document>"},
        DocumentCase{"latin1.ofd", "",
                     "XML syntax error on line 1: encoding \"ISO-8859-1\" declared but only UTF-8 is read"},
        DocumentCase{"noroot.ofd", "", "not find file of Doc_0/Document.xml"},
        DocumentCase{"brokenroot.ofd", "",
                     "XML syntax error on line 2: element <ofd:Pages> closed by </ofd:Document>"},
        DocumentCase{"make_fixtures.py", "", "not an OFD package"}),
    [](const testing::TestParamInfo<DocumentCase>& info) {
      // The test name is the file name up to its first dot, so "make_fixtures.py" gives
      // "make_fixtures".
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

// spacing.ofd: one page per case; each page holds "A" at x 10, y 20, height 5 and then "B".
struct SpacingCase {
  // A page's expected text after its separator line; the name says how "B" is placed against "A".
  const char* name;
  std::string text;
};

// Prints a spacing case as its page number and name.
void PrintTo(const std::pair<int, SpacingCase>& c, std::ostream* os) { *os << "page " << c.first << ' ' << c.second.name; }

class OfdSpacing : public testing::TestWithParam<std::pair<int, SpacingCase>> {
 protected:
  // Converts spacing.ofd once for the whole suite and keeps the text in a static string shared by
  // every case.
  static void SetUpTestSuite() {
    OfdText reader;
    TextResult r = reader.ToText(Ofd("spacing.ofd"));
    ASSERT_EQ(r.err.message(), "");
    text_ = new std::string(std::move(r.text));
  }
  // Frees the shared text after the last case.
  static void TearDownTestSuite() {
    delete text_;
    text_ = nullptr;
  }
  // The text between a page's line and the next.
  static std::string Page(int i) {
    // Searching for the full separator keeps Page1 from matching Page10, since the dash that
    // follows differs.
    const size_t from = text_->find(PageLine(i));
    if (from == std::string::npos) return "<no page " + std::to_string(i) + ">";
    const size_t begin = from + PageLine(i).size();
    // A page runs up to the blank line before the next separator. The last page has none, so its
    // final two characters, the "\n\n" closing each page, are dropped.
    const size_t end = text_->find("\n\n----------Page", begin);
    return text_->substr(begin, end == std::string::npos ? text_->size() - begin - 2 : end - begin);
  }
  static std::string* text_;
};
// Set by SetUpTestSuite and cleared by TearDownTestSuite.
std::string* OfdSpacing::text_ = nullptr;

TEST_P(OfdSpacing, JoinsTheSecondObjectByPosition) {
  EXPECT_EQ(Page(GetParam().first), GetParam().second.text);
}

// Pairs each case with its page number in order, so the order of cases must match the order of
// pages in spacing.ofd.
std::vector<std::pair<int, SpacingCase>> SpacingCases() {
  const SpacingCase cases[] = {
      {"SameLineToTheRight", "\n    AB"},
      {"LeftAndBelow", "\n    A\n    B"},
      {"BelowByItsHeight", "\n    A\n    B"},
      {"LeftOnTheSameLine", "\n    A B"},
      {"Above", "\n    A B"},
      {"BelowByLessThanItsHeight", "\n    AB"},
      {"BelowByLessToTheRight", "\n    AB"},
      {"ZeroHeight", "\n    A\n    B"},
      {"HeightNotANumber", "\n    AB"},
      {"PositionNotANumber", "\n    AB"},
      {"ShortBoundaryIsAllZeros", "\n    A B"},
      {"NoTextCode", "\n    A"},
      {"SeveralTextCodes", "\n    ABCD"},
      {"AdvanceAfterAdvance", "\n    A BC"},
      {"OneByteAfterAdvance", "\n    A B"},
      {"TwoBytesAfterAdvance", "\n    ABC"},
      {"OneWideCharacterAfterAdvance", "\n    A\xE4\xB8\xAD"},
      {"EntityIsOneByte", "\n    A &"},
      {"NegativeAdvanceOneByte", "\n    A B"},
      {"NegativeAdvanceTwoBytes", "\n    ABC"},
      {"GRunAdvance", "\n    A BC"},
      {"GRunMissingItsValue", "\n    ABC"},
      {"AdvanceNotANumber", "\n    ABC"},
      {"ImageBetween", "\n    A\n\nB"},
  };
  std::vector<std::pair<int, SpacingCase>> out;
  // out.size() is read before the new pair is added, which numbers the pages 0, 1, 2 and so on.
  for (const auto& c : cases) out.emplace_back(static_cast<int>(out.size()), c);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, OfdSpacing, testing::ValuesIn(SpacingCases()),
                         [](const testing::TestParamInfo<std::pair<int, SpacingCase>>& info) {
                           return std::string(info.param.second.name);
                         });

// deltaX sums the advances, and a "g n d" run adds n times d: "1 2 g 2 3" gives 1 + 2 + 2 × 3 = 9.
// A "g" missing its values, or with a count like 1.5, gives 0 for the whole text.
TEST(OfdNumbers, DeltaXSumsAdvancesAndGRuns) {
  const std::pair<const char*, double> cases[] = {
      {"1 2 g 2 3", 9},  {"g 3 5", 15},     {"1 g 2", 0},       {"1 g", 0},     {"", 0},
      {"1  2", 3},       {"abc 2", 2},      {"+1.5 1", 2.5},    {"+-1 1", 1},   {"g x 5", 0},
      {"g 2 x 4", 4},    {"g +2 3", 6},     {"g 1.5 3", 0},     {"1e39 1", 1},  {"g 9223372036854775808 1", 0},
      {"0.1", static_cast<double>(0.1f)},   {"-Infinity 1", -INFINITY},        {"2 ", 2},
  };
  // The text is quoted in the failure output so that leading and trailing spaces show.
  for (const auto& [text, want] : cases) EXPECT_EQ(deltaX(text), want) << '"' << text << '"';
  // NaN equals nothing, so it is tested with std::isnan rather than in the table.
  EXPECT_TRUE(std::isnan(deltaX("nan 1")));
}

// boundaryToRect reads the first four space-separated fields as x, y, width and height.
TEST(OfdNumbers, BoundaryNeedsFourSpaceSeparatedFields) {
  struct Case {
    const char* text;
    rect want;
  };
  // Fewer than four fields give all zeros and a fifth is ignored. A double space makes an empty
  // field that reads 0 and pushes the others along, so "1  2 3 4" gives {1, 0, 2, 3}. A tab is no
  // separator, so "1\t2" is one field read as 0. Values are compared at float precision, as 0.1f
  // shows.
  const Case cases[] = {
      {"1 2 3 4", {1, 2, 3, 4}},        {"1 2 3", {}},
      {"1 2 3 4 5", {1, 2, 3, 4}},      {"1  2 3 4", {1, 0, 2, 3}},
      {"a 2 3 4", {0, 2, 3, 4}},        {"0.1 1e-3 3.5 4", {double(0.1f), double(1e-3f), 3.5, 4}},
      {"1\t2 3 4 5", {0, 3, 4, 5}},     {"", {}},
  };
  for (const auto& c : cases) {
    const rect r = boundaryToRect(c.text);
    EXPECT_EQ(r.x, c.want.x) << c.text;
    EXPECT_EQ(r.y, c.want.y) << c.text;
    EXPECT_EQ(r.wi, c.want.wi) << c.text;
    EXPECT_EQ(r.hi, c.want.hi) << c.text;
  }
}

// An upper-case .OFD name is still read as OFD. A plain text file under .ofd fails in the reader,
// so the dispatch gives kReaderFailed with the reader's message.
TEST(OfdText, ConversionsGoThroughTheDispatch) {
  testsupport::ScratchDir dir;
  Conversion ok = CheckAndToString(dir.Write("doc.OFD", testsupport::ReadFile(Ofd("toproot.ofd"))));
  EXPECT_EQ(ok.code, kOk) << ok.err.message();
  EXPECT_EQ(ok.text, kHeader + kOnly);

  Conversion notZip = CheckAndToString(dir.Write("plain.ofd", "just text"));
  EXPECT_EQ(notZip.code, kReaderFailed);
  EXPECT_EQ(notZip.err.message(), "not an OFD package");
}

}  // namespace
}  // namespace fileText
