#include "fileText/ppt/PptReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "fileText/doc/CfbBuilder.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace {

using fileText::doc::mscfb::MemorySource;

std::string Rec(uint16_t type, const std::string& body, uint8_t ver = 0) {
  std::string h(8, '\0');
  h[0] = static_cast<char>(ver);
  cfbtest::PutU16(h, 2, type);
  cfbtest::PutU32(h, 4, static_cast<uint32_t>(body.size()));
  return h + body;
}
std::string Container(uint16_t type, const std::string& children) { return Rec(type, children, 0x0F); }
std::string Words(std::initializer_list<uint32_t> words) {
  std::string s;
  for (uint32_t w : words) {
    s += std::string(4, '\0');
    cfbtest::PutU32(s, s.size() - 4, w);
  }
  return s;
}
std::string Chars(std::u16string text) {
  std::string body;
  for (char16_t u : text) body += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  return Rec(0x0FA0, body);
}
const std::string kHeader = Rec(0x0F9F, Words({0}));
const std::string kStyle = Rec(0x0FA1, std::string(6, '\0'));
std::string Block(std::u16string text) { return kHeader + Chars(text) + kStyle; }
std::string PersistAtom(uint32_t id) { return Rec(0x03F3, Words({id, 0, 0, 256 + id, 0})); }

// A presentation: the document container with its slide list, one container per slide, and
// one or more saved edits each with a persist directory.
struct Ppt {
  std::string documentText = Block(u"Title");
  std::string documentPrefix;  // atoms of the document container before its slide list
  std::vector<std::string> slides;  // bodies of slide containers
  uint32_t magic = 0xE391C05F;
  uint32_t userEditLen = 28;
  uint32_t documentRef = 1;
  bool selfLinkedEdit = false;
  std::vector<uint32_t> refOverride;  // persist ids listed in the slide list, when set
  std::string stream;

  std::string Make() {
    std::string slwt;
    std::vector<uint32_t> refs = refOverride;
    if (refs.empty())
      for (uint32_t k = 0; k < slides.size(); ++k) refs.push_back(2 + k);
    for (uint32_t id : refs) slwt += PersistAtom(id);
    slwt = Container(0x0FF0, slwt + documentText);
    // The document container finishes on the filler atom that follows it.
    stream = Container(0x03E8, documentPrefix + slwt) + Rec(0x0FFF, std::string(slwt.size() - 8, '\0'));
    std::vector<uint32_t> offsets;
    for (const std::string& s : slides) {
      offsets.push_back(static_cast<uint32_t>(stream.size()));
      stream += Container(0x03EE, s);
    }
    // Two directory entries: the document alone, then the slides.
    std::string dir = Words({(1u << 20) | 1, 0});
    if (!offsets.empty()) {
      dir += Words({(static_cast<uint32_t>(offsets.size()) << 20) | 2});
      for (uint32_t off : offsets) dir += Words({off});
    }
    const uint32_t dirAt = static_cast<uint32_t>(stream.size());
    stream += Rec(0x1772, dir);
    const uint32_t editAt = static_cast<uint32_t>(stream.size());
    std::string edit = Words({0, 0, selfLinkedEdit ? editAt : 0, dirAt, documentRef, 10, 0});
    edit.resize(userEditLen, '\0');
    stream += Rec(0x0FF5, edit);
    return CurrentUser(editAt);
  }

  std::string CurrentUser(uint32_t editAt) const {
    std::string body = Words({20, magic, editAt}) + std::string(8, '\0');
    cfbtest::PutU16(body, 12, 4);
    return Rec(0x0FF6, body + "user");
  }
};

std::string Pack(const std::string& currentUser, const std::string& stream, const char* userName = "Current User",
                 const char* documentName = "PowerPoint Document") {
  cfbtest::Builder b;
  b.AddStream(userName, currentUser);
  b.AddStream(documentName, stream);
  return b.Build();
}

fileText::TextResult Parse(const std::string& bytes) {
  MemorySource source(bytes);
  fileText::PptReader reader;
  return reader.ParsePpt(source);
}

std::string TextOf(Ppt& p) {
  std::string cu = p.Make();
  auto r = Parse(Pack(cu, p.stream));
  EXPECT_TRUE(!r.err) << r.err.message();
  return std::string(r.text);
}

TEST(PptText, DocumentThenEverySlideAfterTheFirstReference) {
  Ppt p;
  p.slides = {Block(u"S0"), Block(u"S1"), Block(u"S2")};
  EXPECT_EQ(TextOf(p), "\nTitle \nS1 \nS2 ");
}

TEST(PptText, MoreThanThirtyTwoSlidesAreAllVisitedInOrder) {
  Ppt p;
  std::string want = "\nTitle ";
  for (int k = 0; k < 40; ++k) {
    std::u16string name = u"S" + std::u16string(1, char16_t(u'A' + k % 26)) + std::u16string(1, char16_t(u'0' + k / 26));
    p.slides.push_back(Block(name));
    if (k > 0) want += "\nS" + std::string(1, char('A' + k % 26)) + std::string(1, char('0' + k / 26)) + " ";
  }
  EXPECT_EQ(TextOf(p), want);
}

TEST(PptText, TextAtomsAndStyleAtomsFollowTheOutputRules) {
  struct Case {
    const char* what;
    std::string slide;
    std::string want;
  } cases[] = {
      {"two blocks", Block(u"A") + Block(u"B"), "\nA \nB "},
      {"two headers write one line feed", kHeader + kHeader + Chars(u"A") + kStyle, "\nA "},
      {"master text drops the pending text", kHeader + Chars(u"gone") + Rec(0x0FA2, "xx") + kStyle, ""},
      {"pending text waits for the next style atom", kHeader + Chars(u"A") + kHeader + Chars(u"B") + kStyle, "\nA \nB "},
      {"bytes atom is Latin-1", kHeader + Rec(0x0FA8, "caf\xE9") + kStyle, "\ncaf\xC3\xA9 "},
      {"surrogates", kHeader + Chars(u"\xD83D\xDE00\xDC00") + kStyle, "\n\xF0\x9F\x98\x80\xEF\xBF\xBD "},
      {"paragraph and line breaks pass", kHeader + Chars(u"a\rb\x0B" u"c") + kStyle, "\na\rb\x0B" "c "},
      {"empty chars atom clears the line end", kHeader + Rec(0x0FA0, "") + kHeader + Chars(u"A") + kStyle, "\n\nA "},
      {"text no style atom follows is written at the next header",
       kHeader + Chars(u"A") + kHeader + Chars(u"B") + Rec(0x0FA2, "xx") + kStyle, "\nA "},
      {"text no style atom follows is written at the walk's end", kHeader + Chars(u"A"), "\nA "},
      {"bytes no style atom follows", kHeader + Rec(0x0FA8, "caf\xE9"), "\ncaf\xC3\xA9 "},
      {"a header alone writes nothing", kHeader, ""},
      {"nested container text", Container(0x0F00, Block(u"In")) + Rec(0x0FFF, std::string(Block(u"In").size(), '\0')),
       "\nIn "},
  };
  for (const Case& c : cases) {
    Ppt p;
    p.documentText = "";
    p.slides = {Block(u"unused"), c.slide};
    EXPECT_EQ(TextOf(p), c.want) << c.what;
  }
}

// Slides stored before the document container, whose walk then reads on to the stream's end
// unless a filler atom finishes it.
struct SlidesFirst {
  std::vector<std::string> slides;  // bodies; the first is never visited
  std::string after;                // a slide body stored after the document container, if any
  bool documentFinishes = false;

  std::string stream;
  std::string Make() {
    std::vector<uint32_t> offsets;
    for (const std::string& body : slides) {
      offsets.push_back(static_cast<uint32_t>(stream.size()));
      stream += Container(0x03EE, body);
    }
    const uint32_t documentAt = static_cast<uint32_t>(stream.size());
    const uint32_t count = static_cast<uint32_t>(slides.size() + (after.empty() ? 0 : 1));
    std::string slwt;
    for (uint32_t k = 0; k < count; ++k) slwt += PersistAtom(2 + k);
    const std::string list = Container(0x0FF0, slwt + Block(u"Title"));
    stream += Container(0x03E8, list);
    if (documentFinishes) stream += Rec(0x0FFF, std::string(list.size() - 8, '\0'));
    if (!after.empty()) {
      offsets.push_back(static_cast<uint32_t>(stream.size()));
      stream += Container(0x03EE, after);
    }
    std::string dir = Words({(1u << 20) | 1, documentAt, (count << 20) | 2});
    for (uint32_t off : offsets) dir += Words({off});
    const uint32_t dirAt = static_cast<uint32_t>(stream.size());
    stream += Rec(0x1772, dir);
    const uint32_t editAt = static_cast<uint32_t>(stream.size());
    stream += Rec(0x0FF5, Words({0, 0, 0, dirAt, 1, 10, 0}));
    Ppt p;
    return p.CurrentUser(editAt);
  }
};

TEST(PptText, SlidesStoredBeforeTheDocumentAreWalkedWithinTheirBounds) {
  // A nested container is never counted for its parent, so without a bound the walk of a
  // slide would read on into the slides and the document after it.
  const std::string nested = Container(0x0F00, Block(u"S1"));
  struct Case {
    const char* what;
    SlidesFirst deck;
    std::string want;
  } cases[] = {
      {"flat slides", {{Block(u"S0"), Block(u"S1"), Block(u"S2")}, "", false, ""}, "\nTitle \nS1 \nS2 "},
      {"nested slide", {{Block(u"S0"), nested, Block(u"S2")}, "", false, ""}, "\nTitle \nS1 \nS2 "},
      // The document walk reads the later slide on its way to the stream's end.
      {"one slide after the document", {{Block(u"S0"), Block(u"Before")}, Block(u"After"), false, ""},
       "\nTitle \nAfter \nBefore "},
      // The document walk ends cleanly: the slides before it, then the walks in list order.
      {"document walk that finishes", {{Block(u"S0"), nested}, Block(u"After"), true, ""},
       "\nTitle \nS1 \nAfter "},
  };
  for (Case& c : cases) {
    std::string cu = c.deck.Make();
    auto r = Parse(Pack(cu, c.deck.stream));
    EXPECT_TRUE(!r.err) << c.what << ": " << r.err.message();
    EXPECT_EQ(r.text, c.want) << c.what;
  }
}

TEST(PptText, TableStylesMarkedAsAContainerAreSkippedWhole) {
  // A ZIP package inside: read as records it claims more than the stream holds.
  const std::string zip = "PK\x03\x04" + std::string(20, '\xFF');
  for (uint8_t ver : {0x0, 0xF}) {
    Ppt p;
    p.documentPrefix = Rec(0x0428, zip, ver);
    p.slides = {Block(u"S0"), Block(u"S1")};
    EXPECT_EQ(TextOf(p), "\nTitle \nS1 ") << int(ver);
  }
}

TEST(PptText, StreamNamesMatchWithoutRegardToCase) {
  Ppt p;
  p.slides = {Block(u"S0"), Block(u"S1")};
  std::string cu = p.Make();
  auto r = Parse(Pack(cu, p.stream, "current user", "POWERPOINT DOCUMENT"));
  EXPECT_TRUE(!r.err) << r.err.message();
  EXPECT_EQ(r.text, "\nTitle \nS1 ");
}

// A storage under the root holding `streams` (name, data).
void AddStorage(cfbtest::Builder& b, const char* name, std::vector<std::pair<const char*, std::string>> streams) {
  cfbtest::Node storage;
  storage.type = 1;
  storage.name = name;
  const uint32_t at = b.Link(0, storage);
  for (auto& [streamName, data] : streams) {
    cfbtest::Node s;
    s.name = streamName;
    s.data = std::move(data);
    b.Link(at, s);
  }
}

TEST(PptText, DocumentStreamIsTheOneBesideTheCurrentUser) {
  Ppt current;
  current.slides = {Block(u"S0"), Block(u"new")};
  const std::string currentUser = current.Make();
  Ppt older;
  older.documentText = Block(u"Older title padded to move every offset");
  older.slides = {Block(u"S0"), Block(u"old")};
  const std::string olderUser = older.Make();
  // Both names stand in the root and in a storage; each name's last entry comes from a
  // different copy.
  auto build = [&](bool olderInStorage) {
    cfbtest::Builder b;
    b.AddStream("Current User", olderInStorage ? currentUser : olderUser);
    AddStorage(b, "Older", {{"Current User", olderInStorage ? olderUser : currentUser},
                            {"PowerPoint Document", olderInStorage ? older.stream : current.stream}});
    b.AddStream("PowerPoint Document", olderInStorage ? current.stream : older.stream);
    return b.Build();
  };
  // The directory lists the storage's entries between the root's two, so the last
  // current-user atom is the storage's: it is read with the document beside it.
  for (bool flip : {false, true}) {
    auto r = Parse(build(flip));
    EXPECT_TRUE(!r.err) << r.err.message();
    EXPECT_EQ(r.text, flip ? "\nOlder title padded to move every offset \nold " : "\nTitle \nnew ");
  }
  // A document stream in another storage still serves when none stands beside the atom.
  cfbtest::Builder apart;
  apart.AddStream("Current User", currentUser);
  AddStorage(apart, "Inner", {{"PowerPoint Document", current.stream}});
  auto r = Parse(apart.Build());
  EXPECT_TRUE(!r.err) << r.err.message();
  EXPECT_EQ(r.text, "\nTitle \nnew ");
}

TEST(PptText, StartFailuresAreErrors) {
  Ppt p;
  std::string cu = p.Make();
  auto encrypted = p;
  encrypted.magic = 0xF3D1C4DF;
  std::string encryptedCu = encrypted.Make();
  std::string wrongSize = cu;
  cfbtest::PutU32(wrongSize, 8, 24);
  struct Case {
    const char* what;
    std::string bytes, want;
  } cases[] = {
      {"not a compound file", "plain", "new mscfb error (E:mscfb: EOF; 0)"},
      {"encrypted", Pack(encryptedCu, encrypted.stream), "the presentation is encrypted"},
      {"wrong atom size", Pack(wrongSize, p.stream), "invalid Current User stream"},
      {"short current user", Pack(cu.substr(0, 5), p.stream), "invalid Current User stream (EOF)"},
      {"no current user",
       [&] {
         cfbtest::Builder b;
         b.AddStream("PowerPoint Document", p.stream);
         return b.Build();
       }(),
       "Current User stream not found"},
      {"no document stream",
       [&] {
         cfbtest::Builder b;
         b.AddStream("Current User", cu);
         return b.Build();
       }(),
       "PowerPoint Document stream not found"},
  };
  for (const Case& c : cases) {
    auto r = Parse(c.bytes);
    EXPECT_EQ(r.err.message(), c.want) << c.what;
    EXPECT_EQ(r.text, "") << c.what;
  }
}

TEST(PptText, BrokenEditsGiveEmptyTextWithoutError) {
  struct Case {
    const char* what;
    std::function<void(Ppt&)> edit;
  } cases[] = {
      {"user edit of length 32", [](Ppt& p) { p.userEditLen = 32; }},
      {"document in no directory", [](Ppt& p) { p.documentRef = 77; }},
  };
  for (const Case& c : cases) {
    Ppt p;
    p.slides = {Block(u"S0"), Block(u"S1")};
    c.edit(p);
    EXPECT_EQ(TextOf(p), "") << c.what;
  }
}

TEST(PptText, NewestEditWinsAndASelfLinkedChainEnds) {
  Ppt p;
  p.slides = {Block(u"S0"), Block(u"old")};
  std::string cu = p.Make();
  // A newer edit maps slide id 3 to a new container and links back to the first edit.
  const uint32_t oldEdit = cfbtest::GetU32(cu, 16);
  std::string& s = p.stream;
  const uint32_t slideAt = static_cast<uint32_t>(s.size());
  s += Container(0x03EE, Block(u"new"));
  const uint32_t dirAt = static_cast<uint32_t>(s.size());
  s += Rec(0x1772, Words({(1u << 20) | 3, slideAt}));
  const uint32_t editAt = static_cast<uint32_t>(s.size());
  s += Rec(0x0FF5, Words({0, 0, oldEdit, dirAt, 1, 10, 0}));
  cfbtest::PutU32(cu, 16, editAt);
  auto r = Parse(Pack(cu, s));
  ASSERT_TRUE(!r.err) << r.err.message();
  EXPECT_EQ(r.text, "\nTitle \nnew ");

  Ppt loop;
  loop.slides = {Block(u"S0"), Block(u"S1")};
  loop.selfLinkedEdit = true;
  EXPECT_EQ(TextOf(loop), "\nTitle \nS1 ");
}

TEST(PptText, RepeatedReferencesAreWalkedOnce) {
  Ppt p;
  p.slides = {Block(u"S0"), Block(u"S1")};
  p.refOverride = {2, 3, 3, 3, 3};
  EXPECT_EQ(TextOf(p), "\nTitle \nS1 ");
}

TEST(PptText, UnreadableRecordsEndTheWalkQuickly) {
  Ppt p;
  p.slides = {Block(u"S0"), Block(u"S1")};
  std::string cu = p.Make();
  // Slide S1 claims far more than the stream holds, so its walk reads on past the edit into
  // a tail of small atoms whose sectors lie outside the file.
  const size_t slide1 = p.stream.find(Container(0x03EE, Block(u"S1")));
  ASSERT_NE(slide1, std::string::npos);
  cfbtest::PutU32(p.stream, slide1 + 4, 0xFFFFFFF0);
  const size_t editEnd = p.stream.size();
  for (int k = 0; k < 500; ++k) p.stream += Rec(0x0FFF, std::string(8, '\0'));
  cfbtest::Builder b;
  b.AddStream("Current User", cu);
  b.AddStream("PowerPoint Document", p.stream);
  cfbtest::Cfb c = b.Plan();
  const uint32_t brokenUnit = static_cast<uint32_t>((editEnd + 511) / 512 + 1);
  c.SetFat(c.streamStart[2] + brokenUnit - 1, 100000);
  auto t0 = std::chrono::steady_clock::now();
  auto r = Parse(c.Bytes());
  EXPECT_TRUE(!r.err) << r.err.message();
  EXPECT_EQ(r.text, "\nTitle \nS1 ");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST(PptText, ReaderConvertsAFile) {
  testsupport::ScratchDir dir;
  Ppt p;
  p.slides = {Block(u"S0"), Block(u"S1")};
  std::string cu = p.Make();
  std::string path = dir.Write("a.ppt", Pack(cu, p.stream));
  fileText::PptReader reader;
  auto r = reader.ToText(path);
  EXPECT_TRUE(!r.err) << r.err.message();
  EXPECT_EQ(r.text, "\nTitle \nS1 ");
}

}  // namespace
