// Word-processing text boxes given in VML, and OpenDocument space and line-break elements, over
// one-part packages built in memory.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include "errorsXe/Error.h"
#include "fileText/Package.h"
#include "fileText/docx/DocxText.h"
#include "support/TextCompare.h"
#include "support/ZipBytes.h"

namespace fileText {
namespace {

// A ZIP archive holding `content` stored (not compressed) under `name`.
std::string StoredZip(const std::string& name, const std::string& content) {
  testsupport::ZipLayout layout;
  layout.members.push_back({name, content});
  return testsupport::BuildZip(layout).bytes;
}

// Opens the archive from memory and reads it with a DocxText built for the suffix: ".docx" for the
// Word cases and ".odt" for the OpenDocument ones. A package that fails to open is recorded as a
// test failure, but the conversion still runs.
TextResult Convert(const std::string& suffix, const std::string& member, const std::string& xml) {
  Package package;
  errorsXe::Error err = package.OpenMemory(StoredZip(member, xml));
  EXPECT_FALSE(err) << err.message();
  DocxText reader(suffix);
  return reader.ToText(package);
}

// One parameter row. name labels the test and must be unique, body is the markup put inside the
// document body, and want is the exact text expected back.
struct Case {
  const char* name;
  std::string body;
  std::string want;
};

// PrintTo makes gtest show only the case name when a row fails, and CaseName reuses that name as
// each instantiated test's suffix.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// Each namespace declaration sits on the element that first uses its prefix (w:document, v:shape,
// mc:AlternateContent), so every fragment below parses on its own.
const std::string kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
const std::string kV = "xmlns:v=\"urn:schemas-microsoft-com:vml\"";
const std::string kMc = "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

std::string Run(const std::string& text) { return "<w:r><w:t>" + text + "</w:t></w:r>"; }
// The inner markup may mix bare text with a w:txbxContent, as in the case whose fallback box holds
// "own" before its content.
std::string VmlBox(const std::string& inner) {
  return "<w:pict><v:shape " + kV + "><v:textbox>" + inner + "</v:textbox></v:shape></w:pict>";
}
std::string BoxContent(const std::string& text) { return "<w:txbxContent><w:p>" + Run(text) + "</w:p></w:txbxContent>"; }
// In most cases the Fallback repeats the Choice's content as a VML box, so the expected text shows
// whether that copy is read a second time.
std::string Alternate(const std::string& choice, const std::string& fallback) {
  return "<mc:AlternateContent " + kMc + "><mc:Choice>" + choice + "</mc:Choice><mc:Fallback>" + fallback +
         "</mc:Fallback></mc:AlternateContent>";
}
// Anchors the inner markup in a run of its own paragraph, which accounts for the paragraph's line
// feed at the end of each box's expected text.
std::string InRun(const std::string& inner) { return "<w:p><w:r>" + inner + "</w:r></w:p>"; }

class VmlTextBoxes : public testing::TestWithParam<Case> {};

TEST_P(VmlTextBoxes, AreReadUnlessTheyRepeatABoxAsItsFallback) {
  const Case& c = GetParam();
  TextResult r = Convert(".docx", "word/document.xml", "<w:document " + kW + "><w:body>" + c.body + "</w:body></w:document>");
  EXPECT_FALSE(r.err) << r.err.message();
  EXPECT_EQ(r.text, c.want);
}

// In BoxBesideTheBody, "x\n" comes first, then "y\n\n\n" for the box anchored in the second
// paragraph, then "z\n". With an empty Choice, the fallback box keeps its bare text "own" and
// drops its w:txbxContent.
INSTANTIATE_TEST_SUITE_P(
    Word, VmlTextBoxes,
    testing::Values(
        // The box's paragraphs, the box's closing line feed, the anchoring paragraph's.
        Case{"VmlOnlyBox", InRun(VmlBox(BoxContent("boxed"))), "boxed\n\n\n"},
        Case{"FallbackCopyIsSwallowed", InRun(Alternate(BoxContent("once"), VmlBox(BoxContent("once")))),
             "once\n\n\n"},
        Case{"FallbackKeepsOnlyTheBoxOwnText", InRun(Alternate("", VmlBox("own" + BoxContent("lost")))), "own\n"},
        Case{"BoxAfterAFallbackIsRead",
             InRun(Alternate(BoxContent("a"), VmlBox(BoxContent("a")))) + InRun(VmlBox(BoxContent("b"))),
             "a\n\n\nb\n\n\n"},
        Case{"BoxBesideTheBody", "<w:p>" + Run("x") + "</w:p>" + InRun(VmlBox(BoxContent("y"))) + "<w:p>" + Run("z") + "</w:p>",
             "x\ny\n\n\nz\n"}),
    CaseName);

// Wraps the body in office:document-content, office:body and office:text, declares the office,
// text and draw prefixes, and stores the result as content.xml.
TextResult ConvertOdt(const std::string& body) {
  return Convert(".odt", "content.xml",
                 "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                 "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                 "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"><office:body><office:text>" +
                     body + "</office:text></office:body></office:document-content>");
}

class OpenDocumentSpacing : public testing::TestWithParam<Case> {};

TEST_P(OpenDocumentSpacing, WritesBreaksAndCountedSpaces) {
  const Case& c = GetParam();
  TextResult r = ConvertOdt(c.body);
  EXPECT_FALSE(r.err) << r.err.message();
  EXPECT_EQ(r.text, c.want);
}

// text:c gives the run length: "3" writes three blanks, "0" writes none, and "-2", not being a
// count, writes one as if absent. Each paragraph nested in a frame or note ends its own line, and
// an empty one writes no line feed.
INSTANTIATE_TEST_SUITE_P(
    Odt, OpenDocumentSpacing,
    testing::Values(Case{"LineBreak", "<text:p>first<text:line-break/>second</text:p>", "first\nsecond\n"},
                    Case{"BreakInHeading", "<text:h>a<text:line-break/>b</text:h>", "a\nb\n"},
                    Case{"OnlyABreak", "<text:p><text:line-break/></text:p>", "\n\n"},
                    Case{"SpaceWithoutCount", "<text:p>a<text:s/>b</text:p>", "a b\n"},
                    Case{"CountedSpaces", "<text:p>a<text:s text:c=\"3\"/>b</text:p>", "a   b\n"},
                    Case{"ZeroCount", "<text:p>a<text:s text:c=\"0\"/>b</text:p>", "ab\n"},
                    Case{"CountThatIsNoNumber", "<text:p>a<text:s text:c=\"-2\"/>b</text:p>", "a b\n"},
                    Case{"FrameParagraphsEndTheirLines",
                         "<text:p><draw:frame><draw:text-box><text:p>in frame</text:p><text:p>second</text:p>"
                         "</draw:text-box></draw:frame>anchor</text:p>",
                         "in frame\nsecond\nanchor\n"},
                    Case{"EmptyNestedParagraphWritesNothing", "<text:p><draw:frame><text:p/></draw:frame>x</text:p>", "x\n"},
                    Case{"NestedParagraphAfterABreak", "<text:p>a<text:line-break/><text:note><text:p>b</text:p></text:note></text:p>",
                         "a\nb\n\n"},
                    Case{"SpacesInASpan", "<text:p><text:span>a<text:s text:c=\"2\"/></text:span>b</text:p>", "a  b\n"}),
    CaseName);

// A few bytes of markup never stand for more than a bounded run of blanks: counts up to the
// bound are written whole, any larger one as the bound, even past the text cap, and the words
// around them stay.
TEST(OpenDocumentSpacing, OneSpaceElementWritesAtMostItsBound) {
  // Each pair is the attribute text and the blank count expected. Any count over kMaxSpaceRun,
  // even past kMaxTextBytes or beyond 64 bits, gives exactly kMaxSpaceRun, and leading zeros still
  // read as 3.
  const std::pair<std::string, size_t> counts[] = {
      {std::to_string(kMaxSpaceRun - 1), kMaxSpaceRun - 1},
      {std::to_string(kMaxSpaceRun), kMaxSpaceRun},
      {std::to_string(kMaxSpaceRun + 1), kMaxSpaceRun},
      {"1069262791", kMaxSpaceRun},
      {std::to_string(kMaxTextBytes), kMaxSpaceRun},
      {std::to_string(kMaxTextBytes + 1), kMaxSpaceRun},
      {"2000000000", kMaxSpaceRun},
      {"99999999999999999999", kMaxSpaceRun},
      {"000000000000000000000000000000003", 3},
  };
  // Each count is converted on its own; the "next" paragraph checks that the text after the run is
  // still written.
  for (const auto& [count, blanks] : counts) {
    TextResult r = ConvertOdt("<text:p>a<text:s text:c=\"" + count + "\"/>b</text:p><text:p>next</text:p>");
    EXPECT_FALSE(r.err) << count << ": " << r.err.message();
    EXPECT_EQ(r.text, "a" + std::string(blanks, ' ') + "b\nnext\n") << count;
  }
}

}  // namespace
}  // namespace fileText
