// The mind-map reader over small hand-built packages (tests/fixtures/mind/make_fixtures.py),
// and its two walkers over member texts.
#include <gtest/gtest.h>

#include <string>

#include "fileText/FileText.h"
#include "fileText/mind/JsonText.h"
#include "fileText/mind/MapJsonText.h"
#include "fileText/mind/MindText.h"
#include "fileText/mind/XmlText.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace fileText {
namespace {

// Builds the path of a file under the mind fixture folder through testsupport::Fixture.
std::string Mind(std::string_view name) { return testsupport::Fixture("mind/" + std::string(name)); }

// Joins times copies of piece, so a times of zero gives an empty string; the deep inputs below are
// built from it.
std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// Expected by both legacy.xmind and otherjson.xmind: in each, the map comes from content.xml, so
// both give the same two sheets.
const std::string kLegacyXmindText =
    "\n\rCentral \n\rBranch A \n\rLeaf A1 \n\rFloating Sheet 1 \n\rRoot two Sheet 2 ";

// One package fixture with the text and error message ToText must give; an empty error means the
// conversion reports none.
struct PackageCase {
  const char* file;
  std::string text;
  std::string error;
};

// Lets gtest print a failing parameter by its file name rather than by its raw bytes.
void PrintTo(const PackageCase& c, std::ostream* os) { *os << c.file; }

class MindPackages : public testing::TestWithParam<PackageCase> {};

// Compares the error and the text separately, so a case can expect both text read so far and an
// error, as huge.gmind does.
TEST_P(MindPackages, GiveTheTextOfTheirMembers) {
  MindText reader;
  TextResult r = reader.ToText(Mind(GetParam().file));
  EXPECT_EQ(r.err.message(), GetParam().error);
  EXPECT_EQ(r.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MindPackages,
    testing::Values(
        // pages/page1.xml, then pages/page2.XML; Page1.xml, the folder and the JSON member are
        // passed over. "Text" writes its label, "text" nothing; a title keeps only its own text.
        PackageCase{"basic.emmx", "\n\rRoot & topic second Heading  end  p2 <raw> ", ""},
        // content.json holds the map: content.xml and the manifest are passed over
        PackageCase{"basic.xmind", "\n\rjson map ", ""},
        PackageCase{"jsononly.xmind", "\n\rjson map ", ""},
        // three sheets; notes, labels, markers, relationships, the theme and the warning of
        // content.xml are left out
        PackageCase{"zen.xmind",
                    "Sheet 1 \n\rCentral \n\rBranch A \n\rLeaf A1 \n\rLeaf A2 \n\rBranch B & <C> \n\rFloating "
                    "\n\rUnder floating "
                    "Sheet 2 \n\rRoot two \n\rFirst child \n\rFree "
                    "\n\r \n\r\n\rCaf\xC3\xA9 \xE2\x98\xBA\nline two \n\r",
                    ""},
        // two sheets in XML; the manifest and meta.xml are passed over
        PackageCase{"legacy.xmind", kLegacyXmindText, ""},
        // JSON members of other names leave the map to content.xml
        PackageCase{"otherjson.xmind", kLegacyXmindText, ""},
        // the topic cut inside its title still opens its line
        PackageCase{"cutjson.xmind", "Kept \n\rRoot \n\rChild \n\r", ""},
        // the broken title keeps its space; the next member is still walked
        PackageCase{"broken.xmind", "kept  next ", ""},
        PackageCase{"nobody.xmind", "", ""},
        PackageCase{"deep.xmind", Repeat("\n\r", 20000) + "bottom ", ""},
        PackageCase{"basic.gmind", "\n\rCentral \n\rLeft & right \n\r\n\rtext \n\rin array upper-case extension ", ""},
        // the last value of a repeated key counts, where the key last appears
        PackageCase{"duplicates.gmind", "b \n\r", ""},
        PackageCase{"bom.gmind", "after the mark ", ""},
        PackageCase{"invalid.gmind", "kept ", ""},
        // 10000 levels are read; 10001 and 20000 are refused
        PackageCase{"deep.gmind", "deep ", ""},
        PackageCase{"huge.gmind", "before ", "zip: entry content2.json is larger than 1073741823 bytes"},
        PackageCase{"badcrc.gmind", "read ", ""},
        // titles cut inside a character: half a surrogate pair reads as U+FFFD, the map goes on
        PackageCase{"lonesurrogate.xmind",
                    "Sheet \xEF\xBF\xBD \n\rRoot \n\rcut \xEF\xBF\xBD \n\r\xEF\xBF\xBD low "
                    "\n\rpair \xF0\x9F\x98\x80 \n\rafter ",
                    ""},
        PackageCase{"lonesurrogate.gmind", "\n\rcut \xEF\xBF\xBD \n\rafter ", ""}),
    [](const testing::TestParamInfo<PackageCase>& info) {
      // gtest names allow no '.', so the first dot becomes '_': "basic.emmx" gives "basic_emmx".
      // The extension is kept, which keeps basic.emmx, basic.xmind and basic.gmind apart.
      std::string name = info.param.file;
      name[name.find('.')] = '_';
      return name;
    });

// Three inputs that never reach a member walk, each with its own message: unzipped JSON under a
// mind extension, an empty file and a path with ".json" added to the fixture's name.
TEST(MindText, FilesThatAreNotPackages) {
  testsupport::ScratchDir dir;
  // Holds valid mind JSON but is not a ZIP, so the reader refuses the whole file and writes no
  // text.
  const std::string plain = dir.Write("plain.gmind", "{\"text\": \"not zipped\"}");
  MindText reader;
  TextResult r = reader.ToText(plain);
  EXPECT_EQ(r.err.message(), plain + " is invalid file");
  EXPECT_EQ(r.text, "");

  EXPECT_EQ(reader.ToText(dir.Write("empty.xmind", "")).err.message(), "EOF");
  // The message is compared as the reader gives it.
  EXPECT_EQ(reader.ToText(Mind("basic.gmind") + ".json").err.message(), "unknow error");
}

// A bound of one byte on the members' expanded size. The text of basic.gmind read before the bound
// is hit is kept, and the bound ends the conversion with an error. The expected text is the full
// basic.gmind text without its last " upper-case extension " part.
TEST(MindText, MembersTogetherAreBoundedLikeTheText) {
  MindText reader(1);
  TextResult r = reader.ToText(Mind("basic.gmind"));
  EXPECT_EQ(r.err.message(), "the package's parts expand to more than 1 bytes");
  EXPECT_EQ(r.text, "\n\rCentral \n\rLeft & right \n\r\n\rtext \n\rin array ");
}

// Runs each fixture through CheckAndToString under mixed-case extensions such as EMMX and GMind,
// so the extension picks the mind reader whatever its case.
TEST(MindText, ConversionsGoThroughTheDispatch) {
  testsupport::ScratchDir dir;
  const std::pair<const char*, const char*> cases[] = {
      {"basic.emmx", "map.EMMX"}, {"basic.xmind", "map.xmind"}, {"basic.gmind", "map.GMind"}};
  for (const auto& [fixture, name] : cases) {
    // Copies the fixture's bytes under the new name, since the dispatch goes by the file's own
    // name.
    Conversion c = CheckAndToString(dir.Write(name, testsupport::ReadFile(Mind(fixture))));
    EXPECT_EQ(c.code, kOk) << name << ": " << c.err.message();
    EXPECT_FALSE(c.text.empty()) << name;
  }
  // Read directly, huge.gmind gives "before " and an error. Through the dispatch it gives
  // kReaderFailed and no text at all.
  Conversion huge = CheckAndToString(dir.Write("huge.gmind", testsupport::ReadFile(Mind("huge.gmind"))));
  EXPECT_EQ(huge.code, kReaderFailed);
  EXPECT_EQ(huge.text, "");
}

// One walker input, named for the test, with the text the walk must write.
struct WalkCase {
  const char* name;
  std::string input;
  std::string text;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

// Uses the case's own name as the test's name, so each name in a suite must be unique and a valid
// identifier.
std::string WalkName(const testing::TestParamInfo<WalkCase>& info) { return info.param.name; }

class GmindJson : public testing::TestWithParam<WalkCase> {};

TEST_P(GmindJson, WalksMembersByTheirLabels) {
  // The label table maps a key to what it writes. Under "text" ("*") a string value is written
  // followed by a space. Under "data" the label "\n\r" is written, and then an object value is
  // walked. The parse result is left aside because several cases are invalid JSON; only the text
  // written is compared.
  JsonText walker = NewJsonText("content.json", {{"text", "*"}, {"data", "\n\r"}});
  (void)walker.parse(GetParam().input);
  EXPECT_EQ(walker.text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GmindJson,
    testing::Values(
        WalkCase{"TextStringTakesItsValue", R"({"text": "a\u00e9\"b"})", "a\xC3\xA9\"b "},
        WalkCase{"TextNumberWritesNothing", R"({"text": 42, "text2": "x"})", ""},
        WalkCase{"DataObjectWritesItsLabelFirst", R"({"data": {"text": "in"}})", "\n\rin "},
        WalkCase{"DataStringWritesItsLabel", R"({"data": "value"})", "\n\r"},
        WalkCase{"TextObjectIsWalkedWithoutLabel", R"({"text": {"text": "x"}})", "x "},
        WalkCase{"ArrayOfStringsLooksUpEachString", R"({"k": ["text", "data", "other", ""]})", "text \n\r"},
        WalkCase{"NestedArrayIsNotWalked", R"([["text", {"text": "no"}], {"text": "yes"}])", "yes "},
        WalkCase{"ArrayUnderTextKeyIsWalked", R"({"text": [{"text": "a"}, "text"]})", "a text "},
        WalkCase{"TopLevelString", R"("data")", "\n\r"},
        WalkCase{"TopLevelScalarsWriteNothing", "  12.5e3  ", ""},
        WalkCase{"RepeatedKeyLastValueCounts", R"({"text": "a", "x": {"text": "b"}, "text": "c"})", "b c "},
        WalkCase{"RepeatedKeyWithoutTextEarlier", R"({"text": 1, "text": "b", "text": 2})", ""},
        WalkCase{"RepeatedKeyInNestedObjects",
                 R"({"data": {"text": "x", "text": "y"}, "k": [{"data": "d", "data": {"text": "z"}}]})",
                 "\n\ry \n\rz "},
        WalkCase{"RepeatedObjectKeyDropsItsWholeText",
                 R"({"data": {"data": {"text": "gone"}}, "data": 0, "text": "kept"})", "kept "},
        WalkCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF{\"text\": \"t\"}", "t "},
        WalkCase{"InvalidJsonWritesNothing", R"({"text": "a"} x)", ""},
        WalkCase{"NumberTooLargeIsInvalid", R"({"text": "a", "n": 1e400})", ""},
        WalkCase{"InvalidUtf8IsInvalid", "{\"text\": \"\xFF\"}", ""},
        WalkCase{"LoneSurrogatesAreReplacements",
                 R"({"text": "a\ud83d", "data": {"text": "\udc00b\uD83D\uDE00\ud800\ud800"}, "k": ["\ud800", "text"]})",
                 "a\xEF\xBF\xBD \n\r\xEF\xBF\xBD" "b\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD text "},
        WalkCase{"EscapedBackslashBeforeU", R"({"text": "\\ud800"})", "\\ud800 "},
        WalkCase{"DeepestAcceptedObjects",
                 Repeat("{\"k\": ", 9999) + "{\"text\": \"t\"}" + Repeat("}", 9999), "t "},
        WalkCase{"TooDeepWritesNothing",
                 "{\"text\": \"a\", \"k\": " + Repeat("{\"k\": ", 10000) + "1" + Repeat("}", 10001), ""}),
    WalkName);

// The walker holds 10000 repeats of one key in a single object.
TEST(GmindJson, ManyRepeatedKeysKeepOnlyTheirLastValues) {
  // Each repeat cuts the text before it, past the point where the cut ranges are merged.
  std::string json = "{";
  // Each round adds a new "text" value, which replaces the one before, and a distinct key k<i>
  // whose object writes "w". So each "v<i>" is cut except v9999, while all 10000 "w " stay. That
  // gives "w " 9999 times, then "v9999 w ".
  for (int i = 0; i < 10000; ++i) json += "\"text\": \"v" + std::to_string(i) + "\", \"k" + std::to_string(i) + "\": {\"text\": \"w\"},";
  // Closes the object after the trailing comma the loop leaves, keeping the JSON valid.
  json += "\"end\": 0}";
  JsonText walker = NewJsonText("content.json", {{"text", "*"}, {"data", "\n\r"}});
  // parse returns a false error on success, so a valid input with repeats must not be reported as
  // failing.
  EXPECT_FALSE(walker.parse(json));
  EXPECT_EQ(walker.text(), Repeat("w ", 10000 - 1) + "v9999 w ");
}

// One object with 1000 distinct keys, each written in order. A second, later value for a key
// replaces its first.
TEST(GmindJson, ManyKeysInOneObjectKeepTheirOrder) {
  std::string json = "{", want;
  for (int i = 0; i < 1000; ++i) {
    json += "\"k" + std::to_string(i) + "\": {\"text\": \"" + std::to_string(i) + "\"},";
    // Only odd keys keep their text, because each even key is given again below with null, which
    // writes nothing. For i < 4 this leaves "1 3 ".
    if (i % 2) want += std::to_string(i) + " ";
  }
  // the even keys repeat with a value that writes nothing
  for (int i = 0; i < 1000; i += 2) json += "\"k" + std::to_string(i) + "\": null,";
  // Closes the object after the trailing comma the loops leave, keeping the JSON valid.
  json += "\"end\": 0}";
  JsonText walker = NewJsonText("content.json", {{"text", "*"}, {"data", "\n\r"}});
  EXPECT_FALSE(walker.parse(json));
  EXPECT_EQ(walker.text(), want);
}

class XmindJson : public testing::TestWithParam<WalkCase> {};

TEST_P(XmindJson, WalksSheetsAndTopics) {
  // Walks the map form of content.json: sheets in a top-level array, each with a title and a
  // rootTopic whose children are walked depth first.
  MapJsonText walker("content.json");
  // Every case, including invalid JSON, invalid UTF-8 and nesting past the limit, must give no
  // error. The walk stops quietly and keeps what it wrote.
  EXPECT_FALSE(walker.parse(GetParam().input));
  EXPECT_EQ(walker.text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmindJson,
    testing::Values(
        WalkCase{"SheetTitleThenTopicsDepthFirst",
                 R"([{"rootTopic": {"title": "r", "children": {"attached": [{"title": "a", "children": {"attached": )"
                 R"([{"title": "a1"}]}}, {"title": "b"}]}}, "title": "s"}])",
                 "s \n\rr \n\ra \n\ra1 \n\rb "},
        WalkCase{"DetachedAfterAttachedAtEveryLevel",
                 R"([{"rootTopic": {"children": {"detached": [{"title": "d"}], "attached": [{"title": "a", )"
                 R"("children": {"detached": [{"title": "ad"}], "attached": [{"title": "aa"}]}}]}}}])",
                 "\n\r\n\ra \n\raa \n\rad \n\rd "},
        WalkCase{"OtherChildListsAreNotRead",
                 R"([{"rootTopic": {"children": {"summary": [{"title": "s"}], "callout": [{"title": "c"}]}}}])", "\n\r"},
        WalkCase{"SheetsFollowOneAnother", R"([{"title": "one"}, 5, "x", [], {"title": "two"}])", "one two "},
        WalkCase{"EmptyTitlesKeepTheirSpace", R"([{"title": "", "rootTopic": {"title": ""}}])", " \n\r "},
        WalkCase{"TitlesThatAreNoStringsAreLeftOut",
                 R"([{"title": {"title": "no"}, "rootTopic": {"title": ["no"], "children": {"attached": )"
                 R"([{"title": null}, ["no"], "no"]}}}])",
                 "\n\r\n\r"},
        WalkCase{"TitlesOnlyFromSheetsAndTopics",
                 R"([{"rootTopic": {"title": "t", "notes": {"title": "no"}, "labels": ["no"], )"
                 R"("children": {"title": "no", "attached": [{"image": {"title": "no"}}]}}, "legend": {"title": "no"}}])",
                 "\n\rt \n\r"},
        WalkCase{"RepeatedKeysLastValueCounts",
                 R"([{"title": "a", "title": "b", "rootTopic": {"title": "gone"}, "rootTopic": {"title": "r", )"
                 R"("children": {"attached": [{"title": "x"}]}, "children": {"attached": [{"title": "y"}], )"
                 R"("attached": [{"title": "z"}]}}}])",
                 "b \n\rr \n\rz "},
        WalkCase{"RepeatedKeyWithAnotherValueDropsTheFirst",
                 R"([{"title": "a", "title": 1, "rootTopic": {"title": "r"}, "rootTopic": null}])", ""},
        WalkCase{"EscapesAreDecoded", R"([{"title": "a\u00e9\"\tb"}])", "a\xC3\xA9\"\tb "},
        // numbers beyond the double range are values like any other: the walk goes on past them
        WalkCase{"NumbersBeyondTheDoubleRangeAreValues",
                 R"([{"title": "s", "size": 12e999, "rootTopic": {"title": "r", "x": -1E+400, "children": )"
                 R"({"attached": [12e999, {"title": "a", "n": 1e99999999999}]}}}, {"title": 12e999}, {"title": "t"}])",
                 "s \n\rr \n\ra t "},
        WalkCase{"TitleAfterChildrenAtEveryLevel",
                 R"([{"rootTopic": {"children": {"attached": [{"children": {"attached": [{"title": "c"}]}, )"
                 R"("title": "b"}, {"title": "b2"}]}, "title": "a"}, "title": "s"}])",
                 "s \n\ra \n\rb \n\rc \n\rb2 "},
        WalkCase{"TitleGivenAgainAfterChildren",
                 R"([{"rootTopic": {"title": "x", "children": {"attached": [{"title": "c"}]}, "title": "y"}}])",
                 "\n\ry \n\rc "},
        WalkCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF[{\"title\": \"t\"}]", "t "},
        WalkCase{"TopLevelObjectIsNoMap", R"({"title": "no", "rootTopic": {"title": "no"}})", ""},
        WalkCase{"InvalidJsonKeepsWhatCameBefore", R"([{"title": "kept"}, {"title": "a"} x])", "kept a "},
        WalkCase{"InvalidUtf8EndsTheWalk", "[{\"title\": \"kept\"}, {\"title\": \"\xFF\"}]", "kept "},
        WalkCase{"LoneSurrogatesAreReplacements",
                 R"([{"title": "s\ud83d", "rootTopic": {"title": "\udc00r\ud83d\ude00\ud800x", "children": )"
                 R"({"attached": [{"title": "a\ud800\ud83d\ude00"}, {"title": "b"}]}}}, {"title": "t"}])",
                 "s\xEF\xBF\xBD \n\r\xEF\xBF\xBDr\xF0\x9F\x98\x80\xEF\xBF\xBDx \n\ra\xEF\xBF\xBD\xF0\x9F\x98\x80 \n\rb t "},
        WalkCase{"DeepTopicsAreRead",
                 "[{\"rootTopic\": " + Repeat("{\"children\": {\"attached\": [", 3000) + "{\"title\": \"t\"}" +
                     Repeat("]}}", 3000) + "}]",
                 Repeat("\n\r", 3001) + "t "},
        WalkCase{"TooDeepEndsTheWalkKeepingTheMapAbove",
                 "[{\"title\": \"s\", \"rootTopic\": {\"title\": \"r\", \"x\": " + Repeat("[", 10000) +
                     Repeat("]", 10000) + "}}]",
                 "s \n\rr "}),
    WalkName);

// The bound counts topics, not sheets. With 2, the root "r" and "a" are written; the next topic
// ends the walk with an error naming the member and the bound. With 4, r, a and both "over" topics
// fit exactly, so there is no error.
TEST(XmindJson, TopicsPastTheBoundAreLeftOutWithAnError) {
  const std::string json = R"([{"title": "s", "rootTopic": {"title": "r", "children": {"attached": )"
                           R"([{"title": "a"}, {"title": "over"}], "detached": [{"title": "over"}]}}}])";
  MapJsonText walker("content.json", 2);
  EXPECT_EQ(walker.parse(json).message(), "content.json: more than 2 topics");
  EXPECT_EQ(walker.text(), "s \n\rr \n\ra ");
  MapJsonText roomy("content.json", 4);
  EXPECT_FALSE(roomy.parse(json));
  EXPECT_EQ(roomy.text(), "s \n\rr \n\ra \n\rover \n\rover ");
}

class MindXml : public testing::TestWithParam<WalkCase> {};

TEST_P(MindXml, WalksElementsFromTheBodyOn) {
  // "sheet" is the body element, matched without case, from which the walk begins. Under "title"
  // the element's own text is written followed by a space; under "topic" the label "\n\r" is
  // written. The parse result is left aside, since malformed cases end quietly.
  XmlText walker = NewXmlText("sheet", {{"title", "*"}, {"topic", "\n\r"}});
  (void)walker.parseBody(GetParam().input);
  EXPECT_EQ(walker.text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MindXml,
    testing::Values(
        WalkCase{"OwnTextOnlyThenASpace", "<m><sheet><title>a<b>x</b>c</title></sheet></m>", "ac "},
        WalkCase{"EmptyTitleGivesASpace", "<m><sheet><title/><title></title></sheet></m>", "  "},
        WalkCase{"EntitiesAndReferencesDecoded", "<sheet><title>&amp;&#x263A;&lt;</title></sheet>", "&\xE2\x98\xBA< "},
        WalkCase{"WhiteSpaceKept", "<sheet><title> a\r\n b </title></sheet>", " a\n b  "},
        WalkCase{"PrefixedNamesByLocalName", "<x:sheet xmlns:x=\"u\"><x:topic><x:title>t</x:title></x:topic></x:sheet>",
                 "\n\rt "},
        WalkCase{"BodyMatchedWithoutCase", "<m><title>no</title><Sheet><title>yes</title></Sheet></m>", "yes "},
        WalkCase{"LabelsAreCaseSensitive", "<sheet><Title>no</Title><TOPIC/></sheet>", ""},
        WalkCase{"WalkGoesOnPastTheBody", "<m><sheet/><title>after</title></m>", "after "},
        WalkCase{"NoBodyWritesNothing", "<m><title>t</title></m>", ""},
        WalkCase{"MalformedEndsQuietly", "<sheet><topic><title>ok</title></sheet><title>no</title>", "\n\rok "},
        WalkCase{"MalformedInsideTitleKeepsTheSpace", "<sheet><title>a<b></title><title>no</title></sheet>", " "}),
    WalkName);

}  // namespace
}  // namespace fileText
