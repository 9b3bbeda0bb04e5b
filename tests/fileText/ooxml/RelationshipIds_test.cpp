// Slide and sheet entries name their parts by a prefixed relationship id, and the prefix is
// resolved in the bindings in scope at the entry; packages built in memory.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fileText/Package.h"
#include "fileText/pptx/PptxText.h"
#include "fileText/xlsx/XlsxText.h"
#include "support/TextCompare.h"
#include "support/ZipBytes.h"

namespace fileText {
namespace {

const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kStrictRel = "http://purl.oclc.org/ooxml/officeDocument/relationships";
const std::string kPml = "http://schemas.openxmlformats.org/presentationml/2006/main";
const std::string kSml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

Package Packed(const std::vector<std::pair<std::string, std::string>>& members) {
  testsupport::ZipLayout layout;
  for (const auto& [name, content] : members) layout.members.push_back({name, content});
  Package package;
  errorsXe::Error err = package.OpenMemory(testsupport::BuildZip(layout).bytes);
  EXPECT_FALSE(err) << err.message();
  return package;
}

std::string Relationship(const std::string& id, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Target=\"" + target + "\"/>";
}

std::string Slide(const std::string& text) {
  return "<p:sld xmlns:p=\"" + kPml + "\" xmlns:a=\"urn:a\"><p:txBody><a:p><a:r><a:t>" + text +
         "</a:t></a:r></a:p></p:txBody></p:sld>";
}

// A presentation whose root carries `bindings` and lists `entries`; rId2 names the slide "Hello",
// rId3 the slide "Other".
TextResult Presentation(const std::string& bindings, const std::string& entries) {
  Package package = Packed({
      {"ppt/presentation.xml",
       "<p:presentation xmlns:p=\"" + kPml + "\"" + bindings + "><p:sldIdLst>" + entries + "</p:sldIdLst></p:presentation>"},
      {"ppt/_rels/presentation.xml.rels",
       "<Relationships>" + Relationship("rId2", "slides/slide1.xml") + Relationship("rId3", "slides/slide2.xml") +
           "</Relationships>"},
      {"ppt/slides/slide1.xml", Slide("Hello")},
      {"ppt/slides/slide2.xml", Slide("Other")},
  });
  return PptxText().ToText(package);
}

struct Case {
  const char* name;
  std::string bindings;  // on the presentation element
  std::string entries;   // the slide list's content
  std::string want;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

class SlideEntries : public testing::TestWithParam<Case> {};

TEST_P(SlideEntries, TakeTheIdWhosePrefixIsBoundToRelationshipsThere) {
  const Case& c = GetParam();
  TextResult r = Presentation(c.bindings, c.entries);
  EXPECT_FALSE(r.err) << r.err.message();
  EXPECT_EQ(r.text, c.want);
}

const std::string kHello = "Hello \n-----Slide_1-----\n\n";
const std::string kOther = "Other \n-----Slide_1-----\n\n";

INSTANTIATE_TEST_SUITE_P(
    Presentation, SlideEntries,
    testing::Values(
        Case{"UsualOrder", " xmlns:r=\"" + kRel + "\"", "<p:sldId id=\"256\" r:id=\"rId2\"/>", kHello},
        Case{"BoundIdBeforeAnUnboundOne", " xmlns:r=\"" + kRel + "\"", "<p:sldId r:id=\"rId2\" x:id=\"rId3\"/>", kHello},
        Case{"NoBoundIdTakesTheLast", "", "<p:sldId r:id=\"rId2\" x:id=\"rId3\"/>", kOther},
        Case{"StrictRelationships", " xmlns:r=\"" + kStrictRel + "\"", "<p:sldId r:id=\"rId2\" x:id=\"rId3\"/>", kHello},
        Case{"BoundOnTheEntryItself", "", "<p:sldId xmlns:k=\"" + kRel + "\" k:id=\"rId2\" x:id=\"rId3\"/>", kHello},
        Case{"BoundTwiceRelationshipsLast", " xmlns:r=\"urn:other\" xmlns:r=\"" + kRel + "\"",
             "<p:sldId r:id=\"rId2\" x:id=\"rId3\"/>", kHello},
        Case{"BoundTwiceRelationshipsFirst", " xmlns:r=\"" + kRel + "\" xmlns:r=\"urn:other\"",
             "<p:sldId r:id=\"rId2\" x:id=\"rId3\"/>", kOther},
        Case{"ReboundOnTheEntry", " xmlns:r=\"" + kRel + "\" xmlns:s=\"" + kRel + "\"",
             "<p:sldId xmlns:r=\"urn:other\" s:id=\"rId2\" r:id=\"rId3\"/>", kHello},
        Case{"RebindingEndsWithItsElement", " xmlns:r=\"" + kRel + "\"",
             "<p:sldId xmlns:r=\"urn:other\" r:id=\"rId3\"/><p:sldId r:id=\"rId2\" x:id=\"rId3\"/>",
             kOther + "Hello \n-----Slide_2-----\n\n"},
        Case{"DefaultNamespaceIsNoPrefix", " xmlns=\"" + kRel + "\"", "<p:sldId id=\"rId2\" x:id=\"rId3\"/>", kOther}),
    CaseName);

// The root binds r to the relationships first and then binds another prefix over and over; each
// of its many entries gives its id many times, and each id is looked up. Were a look-up to walk
// the bindings in scope, the million look-ups under 200,000 bindings would take an hour.
constexpr size_t kBindings = 200000;
constexpr size_t kEntries = 50000;
constexpr size_t kIdsPerEntry = 20;

std::string ManyBindings() {
  std::string bindings = " xmlns:r=\"" + kRel + "\"";
  for (size_t i = 0; i < kBindings; ++i) bindings += " xmlns:p=\"u\"";
  return bindings;
}

// An entry's start tag up to its ids, repeated as the entries; each gives `id` many times.
std::string Entries(const std::string& head, const std::string& id) {
  std::string entry = head;
  for (size_t i = 0; i < kIdsPerEntry; ++i) entry += " r:id=\"" + id + "\"";
  entry += "/>";
  std::string entries;
  for (size_t i = 0; i < kEntries; ++i) entries += entry;
  return entries;
}

TEST(ManyBindings, EverySlideEntryFindsItsSlide) {
  std::string want;
  for (size_t i = 1; i <= kEntries; ++i) want += "Hello \n-----Slide_" + std::to_string(i) + "-----\n\n";
  TextResult r = Presentation(ManyBindings(), Entries("<p:sldId", "rId2"));
  EXPECT_FALSE(r.err) << r.err.message();
  EXPECT_EQ(r.text.size(), want.size());
  EXPECT_TRUE(r.text == want);
}

TEST(ManyBindings, EverySheetEntryFindsItsSheet) {
  std::string want;
  for (size_t i = 1; i <= kEntries; ++i) want += "Hello \n-----page" + std::to_string(i) + "-----S-----\n\n";
  Package package = Packed({
      {"xl/sharedStrings.xml", "<sst xmlns=\"" + kSml + "\"><si><t>Hello</t></si></sst>"},
      {"xl/workbook.xml", "<workbook xmlns=\"" + kSml + "\"" + ManyBindings() + "><sheets>" +
                              Entries("<sheet name=\"S\"", "rId1") + "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", "<Relationships>" + Relationship("rId1", "worksheets/data.xml") + "</Relationships>"},
      {"xl/worksheets/data.xml",
       "<worksheet xmlns=\"" + kSml + "\"><sheetData><row><c t=\"s\"><v>0</v></c></row></sheetData></worksheet>"},
  });
  TextResult r = XlsxText().ToText(package);
  EXPECT_FALSE(r.err) << r.err.message();
  EXPECT_EQ(r.text.size(), want.size());
  EXPECT_TRUE(r.text == want);
}

}  // namespace
}  // namespace fileText
