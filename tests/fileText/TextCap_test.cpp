// The text cap is the whole conversion's: archive members and mail attachments build their text
// in what is left of it, so a conversion never holds much more than the cap, and passing it
// ends the conversion with the cap's own message.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "errorsXe/Fault.h"
#include "fileText/FileText.h"
#include "fileText/InnerDocument.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"
#include "support/ZipBytes.h"

namespace fileText {
namespace {

using testsupport::ScratchDir;

// The cap's message, e.g. PastCap(1000) is "text larger than 1000 bytes".
std::string PastCap(size_t cap) { return "text larger than " + std::to_string(cap) + " bytes"; }

// One scope layout: held lists the bytes each enclosing TextCapScope claims, and fits is what
// TextBytesLeft should then report.
struct ScopeCase {
  const char* label;
  size_t cap;
  std::vector<size_t> held;  // what each enclosing document holds, outermost first
  size_t fits;               // the longest text that still passes
};
void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.label; }

class TextCapScopes : public testing::TestWithParam<ScopeCase> {};

// WholeCap sets this thread's cap, and each TextCapScope takes off what its document holds, so
// with cap 1000 and held {300, 200}, 500 bytes remain. CheckTextSize passes at that remainder and
// throws TextCapPassed one byte later. The message names the whole cap (1000), not the remainder.
// Once the block ends, TextBytesLeft is kMaxTextBytes again.
TEST_P(TextCapScopes, EnclosingDocumentsAddUpAndTheMessageNamesTheWholeCap) {
  const ScopeCase& c = GetParam();
  {
    auto whole = TextCapScope::WholeCap(c.cap);
    // unique_ptr keeps every scope alive until the block ends.
    std::vector<std::unique_ptr<TextCapScope>> scopes;
    for (size_t held : c.held) scopes.push_back(std::make_unique<TextCapScope>(held));
    EXPECT_EQ(TextBytesLeft(), c.fits);
    EXPECT_NO_THROW(CheckTextSize(c.fits));
    try {
      CheckTextSize(c.fits + 1);
      // Reached only if the check did not throw.
      ADD_FAILURE() << "one byte past what is left passed";
    } catch (const errorsXe::TextCapPassed& e) {
      EXPECT_EQ(std::string(e.what()), PastCap(c.cap));
    }
  }
  EXPECT_EQ(TextBytesLeft(), kMaxTextBytes);
}

// HeldPastTheCapLeavesNothing: 600 + 600 exceeds 1000, and what is left stops at 0 instead of
// wrapping.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCapScopes,
    testing::Values(ScopeCase{"NoEnclosingDocument", 1000, {}, 1000},
                    ScopeCase{"OneEnclosingDocument", 1000, {300}, 700},
                    ScopeCase{"NestedDocumentsAddUp", 1000, {300, 200}, 500},
                    ScopeCase{"HeldExactlyTheCap", 1000, {1000}, 0},
                    ScopeCase{"HeldPastTheCapLeavesNothing", 1000, {600, 600}, 0}),
    [](const testing::TestParamInfo<ScopeCase>& info) { return std::string(info.param.label); });

// Scopes are per thread: another thread sees the default kMaxTextBytes and may check that much,
// while this thread still has 10 - 4 = 6.
TEST(TextCapScopes, BelongToTheThreadThatMadeThem) {
  auto whole = TextCapScope::WholeCap(10);
  TextCapScope enclosing(4);
  size_t otherLeft = 0;
  bool otherPassed = false;
  std::thread other([&] {
    otherLeft = TextBytesLeft();
    CheckTextSize(kMaxTextBytes);
    otherPassed = true;
  });
  other.join();
  EXPECT_EQ(otherLeft, kMaxTextBytes);
  EXPECT_TRUE(otherPassed);
  EXPECT_EQ(TextBytesLeft(), 6u);
}

// An inner document's text joins the enclosing text without a second copy of the longer one.
struct JoinCase {
  const char* label;
  size_t outRoom, textRoom;  // capacity reserved beyond each one's own bytes
  // inOutsBuffer means the result kept out's buffer; inTextsBuffer means it took over text's
  // buffer.
  bool inOutsBuffer, inTextsBuffer;
};
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.label; }

class InnerDocumentTextJoins : public testing::TestWithParam<JoinCase> {};

// out holds 40 bytes and text 200, so the joined result needs 242 with the two-byte separator.
// With 202 spare in out (242 total), text is appended in place. With 42 spare in text, out's 40
// bytes go in front of text's and text's buffer is kept. With neither, the result lives in another
// buffer.
TEST_P(InnerDocumentTextJoins, KeepTheBytesAndMoveNoLongTextTwice) {
  const JoinCase& c = GetParam();
  util::CText out(40, 'h');
  util::CText text(200, 't');
  out.reserve(out.size() + c.outRoom);
  text.reserve(text.size() + c.textRoom);
  // Buffer addresses are taken before the join to tell which buffer the result ended in.
  const char* outBuffer = out.data();
  const char* textBuffer = text.data();
  AppendInnerDocumentText(out, std::move(text), "\n\n");
  EXPECT_EQ(out, std::string(40, 'h') + std::string(200, 't') + "\n\n");
  EXPECT_EQ(out.data() == outBuffer, c.inOutsBuffer);
  EXPECT_EQ(out.data() == textBuffer, c.inTextsBuffer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InnerDocumentTextJoins,
    testing::Values(JoinCase{"IntoTheEnclosingTextsRoom", 202, 242, true, false},
                    JoinCase{"EnclosingTextMovesInFrontOfTheInnerOne", 0, 42, false, true},
                    JoinCase{"NeitherHasRoom", 0, 0, false, false}),
    [](const testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.label); });

// The cap is 241, one under the joined 242, so the join throws TextCapPassed and out keeps exactly
// its 40 bytes.
TEST(InnerDocumentTextJoins, PastTheCapLeavesTheEnclosingTextAsItWas) {
  auto whole = TextCapScope::WholeCap(40 + 200 + 2 - 1);
  util::CText out(40, 'h');
  util::CText text(200, 't');
  // text has room for the whole result, so the path that would reuse its buffer is the one under
  // the cap here.
  text.reserve(300);
  EXPECT_THROW(AppendInnerDocumentText(out, std::move(text), "\n\n"), errorsXe::TextCapPassed);
  EXPECT_EQ(out, std::string(40, 'h'));
}

// Containers of small documents converted whole through the conversion road, under a cap of a
// few hundred or thousand bytes.
struct Inner {
  std::string name, content;
};

// A multipart mail with a plain body, then one attachment part per Inner named by its filename,
// then the closing boundary.
std::string MailWith(const std::vector<Inner>& attachments) {
  std::string mail =
      "Subject: capped\r\nContent-Type: multipart/mixed; boundary=\"cut\"\r\n\r\n"
      "--cut\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
  for (const Inner& a : attachments)
    mail += "--cut\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
            a.name + "\"\r\n\r\n" + a.content + "\r\n";
  return mail + "--cut--\r\n";
}

std::string ZipWith(const std::vector<Inner>& members) {
  testsupport::ZipLayout layout;
  for (const Inner& m : members) layout.members.push_back({m.name, m.content});
  return testsupport::BuildZip(layout).bytes;
}

// Two 300-byte members, so one alone passes a cap of 250 bytes.
const std::vector<Inner> kTwoTexts = {{"a.txt", std::string(300, 'a')}, {"b.txt", std::string(300, 'b')}};
// The page's markup is far longer than what is left when it is read; its text is short.
const std::vector<Inner> kLongMarkup = {
    {"page.html", "<p title=\"" + std::string(2000, 'x') + "\">short</p>"},
    {"a.txt", std::string(300, 'a')}};

// A deck whose slide list names its one slide again and again: each entry writes the slide's
// text anew, so a small package stands for a long text.
std::string LongDeck(size_t entries) {
  const std::string p = "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
  const std::string a = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
  const std::string r = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  std::string list;
  // Every entry names the same relationship, rId1, and so the same slide.
  for (size_t i = 0; i < entries; ++i) list += "<p:sldId id=\"256\" r:id=\"rId1\"/>";
  testsupport::ZipLayout layout;
  layout.members = {
      {"ppt/presentation.xml", "<p:presentation " + p + " " + r + "><p:sldIdLst>" + list + "</p:sldIdLst></p:presentation>",
       true},
      {"ppt/_rels/presentation.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Target=\"slides/slide1.xml\"/></Relationships>",
       true},
      {"ppt/slides/slide1.xml",
       "<p:sld " + p + " " + a + "><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>the same words once more</a:t>"
       "</a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>",
       true}};
  return testsupport::BuildZip(layout).bytes;
}

// Two decks of 200 entries each give long text from small packages.
const std::vector<Inner> kTwoLongDecks = {{"deck0.pptx", LongDeck(200)}, {"deck1.pptx", LongDeck(200)}};

struct CapCase {
  const char* label;
  const std::vector<Inner>* inners;
  int64_t capFromText;  // the cap: the text's length without one, plus this
  size_t cap;           // when not 0, the cap itself
  size_t held;          // what an enclosing document holds
  bool converts;
};
void PrintTo(const CapCase& c, std::ostream* os) { *os << c.label; }

// Each CapCase runs under both .zip, which builds an archive, and .eml, which builds a mail, from
// the same inners.
class ContainersUnderTheCap : public testing::TestWithParam<std::tuple<std::string, CapCase>> {};

// The first conversion, without a cap, gives the full text and checks that each inner gave text of
// its own: the line after its name and kInnerDocumentMark is neither blank nor starting with '+'.
// The second runs under WholeCap(cap + held) with an enclosing scope of held, so exactly cap bytes
// remain. The result must equal the full text, or fail with the message naming cap + held.
TEST_P(ContainersUnderTheCap, MembersConvertInWhatIsLeftOfTheWholeCap) {
  const auto& [ext, c] = GetParam();
  ScratchDir source, temp;
  config::BaseConfig settings;
  // TempPath is given a trailing slash.
  settings.TempPath = temp.path() + "/";
  const std::string path = source.Write("capped" + ext, ext == ".zip" ? ZipWith(*c.inners) : MailWith(*c.inners));
  const Conversion free = CheckAndToString(path, settings);
  ASSERT_EQ(free.code, kOk) << free.err.message();
  for (const Inner& inner : *c.inners) {  // each one gives text of its own
    const std::string line = inner.name + kInnerDocumentMark + "\n";
    const size_t at = free.text.find(line);
    ASSERT_NE(at, std::string::npos) << inner.name;
    ASSERT_GT(free.text.size(), at + line.size() + 1) << inner.name;
    EXPECT_NE(free.text[at + line.size()], '\n') << inner.name;
    EXPECT_NE(free.text[at + line.size()], '+') << inner.name;
  }

  // capFromText -1 gives the full length minus one, so the last byte no longer fits; a fixed cap
  // of 250 is below one 300-byte member.
  const size_t cap = c.cap ? c.cap : static_cast<size_t>(static_cast<int64_t>(free.text.size()) + c.capFromText);
  Conversion got;
  {
    auto whole = TextCapScope::WholeCap(cap + c.held);
    TextCapScope enclosing(c.held);
    got = CheckAndToString(path, settings);
  }
  if (c.converts) {
    EXPECT_EQ(got.code, kOk) << got.err.message();
    EXPECT_EQ(got.text, free.text);
  } else {
    EXPECT_EQ(got.code, kReaderFailed);
    EXPECT_EQ(got.err.message(), "runtime error - " + PastCap(cap + c.held));
    EXPECT_EQ(got.text, "");
  }
  // No temporary file may remain under TempPath, whether the conversion passed or failed.
  EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "a temporary file was left";
}

// SourceLongerThanWhatIsLeft converts because only the page's short text counts against what is
// left, not its 2000-byte markup.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainersUnderTheCap,
    testing::Combine(
        testing::Values(std::string(".zip"), std::string(".eml")),
        testing::Values(CapCase{"AtTheCap", &kTwoTexts, 0, 0, 0, true},
                        CapCase{"OneBytePast", &kTwoTexts, -1, 0, 0, false},
                        CapCase{"LastMemberPastWhatIsLeft", &kTwoTexts, -150, 0, 0, false},
                        CapCase{"AMemberAlonePastTheCap", &kTwoTexts, 0, 250, 0, false},
                        CapCase{"InsideAnEnclosingDocumentAtTheCap", &kTwoTexts, 0, 0, 1000, true},
                        CapCase{"InsideAnEnclosingDocumentOneBytePast", &kTwoTexts, -1, 0, 1000, false},
                        CapCase{"SourceLongerThanWhatIsLeft", &kLongMarkup, 0, 0, 0, true},
                        CapCase{"LongDecksAtTheCap", &kTwoLongDecks, 0, 0, 0, true},
                        CapCase{"SecondLongDeckPastWhatIsLeft", &kTwoLongDecks, -3000, 0, 0, false})),
    [](const testing::TestParamInfo<std::tuple<std::string, CapCase>>& info) {
      // Names such as zip_AtTheCap: the extension without its dot, then the row's label.
      return std::get<0>(info.param).substr(1) + "_" + std::get<1>(info.param).label;
    });

}  // namespace
}  // namespace fileText
