/*
 * Tests ParseDoc, which extracts the text of a Word binary document from a compound file held in
 * memory. Doc builds the input: Make lays out a minimal FIB, the piece text and a Clx piece table,
 * a test may then change single bytes, and Pack wraps both streams in a CfbBuilder file. The cases
 * cover character translation, stories after the main text, Prc skipping, stream lookup and the
 * exact error for each kind of broken field. The last tests go through DocText on real files to
 * check reading of large and many pieces.
 */
#include "fileText/doc/ParseDoc.h"

#include <gtest/gtest.h>

#include <functional>

#include "fileText/doc/CfbBuilder.h"
#include "fileText/doc/DocText.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace {

using fileText::doc::mscfb::MemorySource;

// One piece of text: bytes as stored, compressed (one byte a character) or UTF-16LE.
struct Piece {
  // Compressed bytes count one character each; otherwise two bytes make one character.
  std::string bytes;
  bool compressed = true;
};

// Stores each unit low byte first with no check on surrogates, so lone halves can be written on
// purpose.
Piece U16(std::u16string units) {
  Piece p;
  p.compressed = false;
  for (char16_t u : units) {
    p.bytes.push_back(static_cast<char>(u & 0xFF));
    p.bytes.push_back(static_cast<char>(u >> 8));
  }
  return p;
}

// table1 both sets the flag in FIB byte 11 and chooses between "1Table" and "0Table". A non-zero
// ccpFtn lowers ccpText by ccpFtn + 1.
struct Doc {
  std::vector<Piece> pieces;
  bool table1 = true;     // fWhichTblStm
  int prcCount = 0;       // Prc entries before the Pcdt
  uint32_t ccpFtn = 0;    // moves cpLength to the sum + 1
  std::string wordDocument, table;

  // Lays out the FIB, the text and the Clx; tests may change the bytes afterwards.
  Doc& Make() {
    // The FIB is 1024 zero bytes, so piece text starts at byte 1024 of WordDocument.
    wordDocument.assign(1024, '\0');
    wordDocument[11] = table1 ? 0x02 : 0x00;
    // csw = 14 at byte 32 and cslw = 22 at byte 62. The tests raise either one to push the fields
    // after them out of the FIB.
    cfbtest::PutU16(wordDocument, 32, 14);
    cfbtest::PutU16(wordDocument, 62, 22);
    // cps holds the character positions, starting at 0. A compressed piece's fc is its byte offset
    // times two with 0x40000000 set: a piece at byte 1024 gives 0x40000800.
    std::vector<uint32_t> cps{0}, fcs;
    for (const Piece& p : pieces) {
      const uint32_t at = static_cast<uint32_t>(wordDocument.size());
      wordDocument += p.bytes;
      fcs.push_back(p.compressed ? (at * 2) | 0x40000000u : at);
      cps.push_back(cps.back() + static_cast<uint32_t>(p.compressed ? p.bytes.size() : p.bytes.size() / 2));
    }
    // Example: pieces of 5, 5 and 1 characters with ccpFtn = 5 give ccpText = 11 - 6 = 5.
    const uint32_t ccpText = cps.back() - (ccpFtn ? ccpFtn + 1 : 0);
    // ccpText lands at byte 76 and ccpFtn at byte 80. The tests edit byte 76 directly.
    cfbtest::PutU32(wordDocument, 62 + 14, ccpText);
    cfbtest::PutU32(wordDocument, 62 + 18, ccpFtn);
    // Sixteen filler bytes place the Clx at a non-zero offset.
    table.assign(16, 'T');
    const uint32_t fcClx = static_cast<uint32_t>(table.size());
    // Each Prc entry is four bytes beginning with 0x01.
    for (int k = 0; k < prcCount; ++k) table += std::string("\x01\x01\x00\x00", 4);
    std::string plc;
    // The PlcPcd is made of n + 1 four-byte positions followed by n eight-byte piece descriptors,
    // each with its fc at descriptor offset 2.
    for (uint32_t cp : cps) plc += std::string(4, '\0'), cfbtest::PutU32(plc, plc.size() - 4, cp);
    for (uint32_t fc : fcs) {
      std::string pcd(8, '\0');
      cfbtest::PutU32(pcd, 2, fc);
      plc += pcd;
    }
    // The 0x02 mark and the PlcPcd length come first. With no Prc entries the PlcPcd starts at
    // table byte 21, which the error cases rely on.
    std::string head(5, '\0');
    head[0] = 0x02;
    cfbtest::PutU32(head, 1, static_cast<uint32_t>(plc.size()));
    table += head + plc;
    // fcClx goes to byte 418 and lcbClx to byte 422.
    cfbtest::PutU32(wordDocument, 152 + 266, fcClx);
    cfbtest::PutU32(wordDocument, 152 + 270, static_cast<uint32_t>(table.size() - fcClx));
    return *this;
  }

  // The WordDocument and table streams become the first two root children. more can add nodes
  // before the file is built.
  std::string Pack(std::function<void(cfbtest::Builder&)> more = nullptr) const {
    cfbtest::Builder b;
    b.AddStream("WordDocument", wordDocument);
    b.AddStream(table1 ? "1Table" : "0Table", table);
    if (more) more(b);
    return b.Build();
  }
};

fileText::doc::ParsedText Parse(const std::string& bytes) {
  MemorySource source(bytes);
  return fileText::doc::ParseDoc(source);
}

// Wraps the pieces in a default Doc, checks that parsing succeeded and returns the text.
std::string TextOf(std::vector<Piece> pieces) {
  Doc d;
  d.pieces = std::move(pieces);
  auto r = Parse(d.Make().Pack());
  EXPECT_TRUE(!r.err) << r.err.message();
  return std::string(r.text);
}

TEST(DocText, CharactersTranslateByTheirRules) {
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    std::string want;
  } cases[] = {
      {"compressed text keeps paragraph marks", {{"Hello\r"}}, "Hello\r"},
      {"compressed 0x80-0x9F bytes by the table", {{"\x93Hi\x94 \x80\x9F"}},
       "\xE2\x80\x9CHi\xE2\x80\x9D \xC2\x80\xC5\xB8"},
      {"other compressed bytes are Latin-1", {{"caf\xE9"}}, "caf\xC3\xA9"},
      {"pieces join in table order", {{"one "}, U16(u"two "), {"three"}}, "one two three"},
      {"surrogate pair and lone surrogate", {U16(u"\xD83D\xDE00\xD800x")}, "\xF0\x9F\x98\x80\xEF\xBF\xBDx"},
      {"cell and row marks become spaces", {{"a\x07" "b\x07\x07"}}, "a b  "},
      {"tab and line feed stay", {{"a\tb\nc"}}, "a\tb\nc"},
      {"breaks separate words", {{"line\x0bpage\x0csection\x0e" "end"}}, "line\rpage\rsection\rend"},
      {"other controls are dropped", {{"a\x01\x02\x05\x08\x1e\x1f" "b"}}, "ab"},
      {"field result kept, instruction dropped", {{"p\x13PAGE\x14" "3\x15."}}, "p3."},
      {"field without separator gives nothing", {{"a\x13TOC\x15" "b"}}, "ab"},
      {"nested field in an instruction stays hidden",
       {{"\x13IF \x13PAGE\x14" "1\x15 = 1 \"yes\"\x14" "yes\x15"}}, "yes"},
      {"a field spans pieces", {{"a\x13HYPER"}, U16(u"LINK x\x14"), {"link\x15" "b"}}, "alinkb"},
      {"stray separator and end are ignored", {{"a\x14" "b\x15" "c"}}, "abc"},
  };
  // Each case builds and parses a whole file of its own.
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.pieces), c.want) << c.what;
}

TEST(DocText, StoriesAfterTheMainTextFollowInPositionOrder) {
  Doc d;
  d.pieces = {{"Main\r"}, {"Note\r"}, {"\r"}};
  // Three pieces give 11 characters, and ccpFtn = 5 leaves ccpText at 5. The text after the main
  // story still follows it in position order.
  d.ccpFtn = 5;  // cpLength = 5 + 5 + 1
  auto r = Parse(d.Make().Pack());
  ASSERT_TRUE(!r.err) << r.err.message();
  EXPECT_EQ(r.text, "Main\rNote\r\r");
}

TEST(DocText, PrcEntriesAreSkippedUpToTheLimit) {
  Doc d;
  d.pieces = {{"ok"}};
  // 10001 Prc entries are skipped, and one more makes the Clx invalid.
  d.prcCount = 10001;
  auto r = Parse(d.Make().Pack());
  EXPECT_TRUE(!r.err) << r.err.message();
  EXPECT_EQ(r.text, "ok");
  d.prcCount = 10002;
  EXPECT_EQ(Parse(d.Make().Pack()).err.message(), "Error processing file: Invalid Prc structure");
}

TEST(DocText, EmptyPieceTableGivesEmptyText) {
  // With no pieces the PlcPcd is just the position 0, and the text comes out empty without an
  // error.
  Doc d;
  auto r = Parse(d.Make().Pack());
  EXPECT_TRUE(!r.err) << r.err.message();
  EXPECT_EQ(r.text, "");
}

TEST(DocText, RootDocumentWinsOverAnEmbeddedOne) {
  Doc inner;
  inner.pieces = {{"inner"}};
  inner.Make();
  auto embedInner = [&](cfbtest::Builder& b) {
    cfbtest::Node storage;
    storage.type = 1;
    storage.name = "ObjectPool";
    // The embedded streams sit in an ObjectPool storage beside the root's own streams.
    uint32_t pool = b.Link(0, storage);
    cfbtest::Node s;
    s.name = "WordDocument";
    s.data = inner.wordDocument;
    b.Link(pool, s);
    s.name = "1Table";
    s.data = inner.table;
    b.Link(pool, s);
  };
  Doc outer;
  outer.pieces = {{"outer"}};
  auto r = Parse(outer.Make().Pack(embedInner));
  ASSERT_TRUE(!r.err) << r.err.message();
  EXPECT_EQ(r.text, "outer");

  // With no document of its own the embedded one is read.
  cfbtest::Builder only;
  // This builder's root holds only the storage, so the embedded streams are the only ones present.
  embedInner(only);
  r = Parse(only.Build());
  ASSERT_TRUE(!r.err) << r.err.message();
  EXPECT_EQ(r.text, "inner");
}

TEST(DocText, StreamNamesMatchWithoutRegardToCase) {
  Doc d;
  d.pieces = {{"found"}};
  d.Make();
  const std::pair<const char*, const char*> names[] = {
      {"worddocument", "1table"}, {"WORDDOCUMENT", "1TABLE"}, {"wordDocument", "1Table"}};
  // Both stream names are looked up without regard to case.
  for (const auto& [word, table] : names) {
    cfbtest::Builder b;
    b.AddStream(word, d.wordDocument);
    b.AddStream(table, d.table);
    auto r = Parse(b.Build());
    EXPECT_TRUE(!r.err) << word << ": " << r.err.message();
    EXPECT_EQ(r.text, "found") << word;
  }
}

TEST(DocText, BrokenDocumentsFailWithTheirCause) {
  using Edit = std::function<void(Doc&)>;
  struct Case {
    const char* what;
    Edit edit;
    std::string want;
  } cases[] = {
      {"table stream named by the flag is missing", [](Doc& d) { d.wordDocument[11] = 0; },
       "Error processing file: cannot find table stream"},
      {"encrypted", [](Doc& d) { d.wordDocument[11] |= 0x01; }, "Error processing file: the document is encrypted"},
      {"short FIB", [](Doc& d) { d.wordDocument.resize(897); }, "Error processing file: EOF"},
      {"csw pushes the counts out", [](Doc& d) { cfbtest::PutU16(d.wordDocument, 32, 400); },
       "Error processing file: file information block validation failed"},
      {"cslw pushes FibRgFcLcb out", [](Doc& d) { cfbtest::PutU16(d.wordDocument, 62, 23); },
       "Error processing file: file information block validation failed"},
      {"Clx starts past the table", [](Doc& d) { cfbtest::PutU32(d.wordDocument, 418, 5000); },
       "Error processing file: mscfb: can't seek past File length; 5000"},
      {"Clx runs past the table", [](Doc& d) { cfbtest::PutU32(d.wordDocument, 422, 0x7FFFFFF0); },
       "Error processing file: EOF"},
      {"Clx is empty", [](Doc& d) { cfbtest::PutU32(d.wordDocument, 422, 0); }, "Error processing file: Clx is empty"},
      {"no Pcdt mark", [](Doc& d) { d.table[16] = 0x03; }, "Error processing file: expected clxt to be equal 0x02"},
      {"Pcdt longer than the Clx", [](Doc& d) { cfbtest::PutU32(d.table, 17, 1000); },
       "Error processing file: Pcdt runs past the end of the Clx"},
      {"last position differs", [](Doc& d) { cfbtest::PutU32(d.wordDocument, 76, 3); },
       "Error processing file: expected last aCP value to equal fib.cpLength (2.8.35)"},
      {"positions go backwards",
       [](Doc& d) {
         // The positions start at 21: aCP[1] = 3 becomes 9, above aCP[2] = 8.
         cfbtest::PutU32(d.table, 21 + 4, 9);  // aCP[1] above aCP[2]
       },
       "Error processing file: character positions go backwards"},
      {"pieces claim more characters than the stream holds",
       [](Doc& d) {
         // aCP[2] at 21 + 8 and ccpText at 76 are changed together, so the last-position check
         // passes and only the stream size check fails.
         cfbtest::PutU32(d.table, 21 + 8, 0x00FFFFFF);
         cfbtest::PutU32(d.wordDocument, 76, 0x00FFFFFF);
       },
       "Error processing file: piece table exceeds the WordDocument stream"},
      {"piece starts past the stream (bare)", [](Doc& d) { cfbtest::PutU32(d.table, 21 + 12 + 2, 0x40000000u | 40000); },
       "mscfb: can't seek past File length; 20000"},
      {"piece runs past the stream (bare)", [](Doc& d) { cfbtest::PutU32(d.table, 21 + 12 + 10, 0x40000000u | 2 * 1030); },
       "EOF"},
  };
  for (const Case& c : cases) {
    Doc d;
    // Every case starts from an 8-character document whose WordDocument stream is 1032 bytes long.
    d.pieces = {{"abc"}, {"defgh"}};
    d.Make();
    c.edit(d);
    auto r = Parse(d.Pack());
    EXPECT_EQ(r.err.message(), c.want) << c.what;
    EXPECT_EQ(r.text, "") << c.what;
  }
}

TEST(DocText, ContainerFailuresCarryThePrefix) {
  // Input that is not a compound file fails at offset 0, with the container message under the same
  // prefix.
  EXPECT_EQ(Parse("not a compound file").err.message(), "Error processing file: mscfb: EOF; 0");
  cfbtest::Builder b;
  b.AddStream("1Table", "x");
  EXPECT_EQ(Parse(b.Build()).err.message(), "Error processing file: WordDocument not found");
}

TEST(DocText, ReaderOpensTheFileAndReportsAMissingOne) {
  testsupport::ScratchDir dir;
  Doc d;
  d.pieces = {{"Hello\r"}};
  std::string path = dir.Write("a.doc", d.Make().Pack());
  fileText::DocText reader;
  auto r = reader.ToText(path);
  EXPECT_TRUE(!r.err) << r.err.message();
  EXPECT_EQ(r.text, "Hello\r");
  r = reader.ToText(dir.path() + "/missing.doc");
  // A missing file is reported by the container layer with offset 0, not by a separate open error.
  EXPECT_EQ(r.err.message(), "Error processing file: mscfb: invalid argument; 0");
}

TEST(DocText, ManyPiecesOfALargeFileReadInOrder) {
  // Pieces of both kinds spread over regular sectors, read from a file well past one read-ahead
  // window, so every piece seeks along the stream's chain.
  Doc d;
  std::string want;
  // Odd k gives a compressed piece. Even k gives a UTF-16 piece with U+00E9 appended, whose UTF-8
  // form is added to want.
  for (int k = 0; k < 3000; ++k) {
    std::string word = "w" + std::to_string(k) + (k % 7 == 0 ? "\r" : " ");
    if (k % 2) {
      d.pieces.push_back({word});
    } else {
      d.pieces.push_back(U16(std::u16string(word.begin(), word.end()) + u"\x00e9"));
      word += "\xC3\xA9";
    }
    want += word;
  }
  // 40 pieces of 9000 bytes add 360000 bytes and push WordDocument well past the 4096-byte mini
  // stream cutoff into regular sectors.
  for (int k = 0; k < 40; ++k) d.pieces.push_back({std::string(9000, 'a' + k % 26)}), want += std::string(9000, 'a' + k % 26);
  testsupport::ScratchDir dir;
  const std::string path = dir.Write("big.doc", d.Make().Pack());
  fileText::DocText reader;
  auto r = reader.ToText(path);
  ASSERT_TRUE(!r.err) << r.err.message();
  EXPECT_EQ(r.text, want);
}


// Large pieces are read in steps: a character split between two steps, and text whose UTF-8
// is three times the characters, come out as from one read.
struct LargePieceCase {
  const char* name;
  std::vector<Piece> pieces;
  std::string want;
};
void PrintTo(const LargePieceCase& c, std::ostream* os) { *os << c.name; }

std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t k = 0; k < n; ++k) out += s;
  return out;
}

class DocLargePiece : public ::testing::TestWithParam<LargePieceCase> {};

TEST_P(DocLargePiece, ReadsFromAFileAsOneRead) {
  Doc d;
  d.pieces = GetParam().pieces;
  testsupport::ScratchDir dir;
  const std::string path = dir.Write("large.doc", d.Make().Pack());
  fileText::DocText reader;
  auto r = reader.ToText(path);
  ASSERT_TRUE(!r.err) << r.err.message();
  // EXPECT_TRUE keeps gtest from printing texts hundreds of kilobytes long on a mismatch. The size
  // check below still shows how far apart they are.
  EXPECT_TRUE(r.text == GetParam().want);
  EXPECT_EQ(r.text.size(), GetParam().want.size());
}

// The four-byte UTF-8 form of the surrogate pair repeated below.
const std::string kPairUtf8 = "\xF0\x9F\x98\x80";

std::vector<LargePieceCase> LargePieceCases() {
  // 40000 pairs are 80000 units, or 160000 bytes of piece text.
  const std::u16string pairs = [] {
    std::u16string units;
    for (int k = 0; k < 40000; ++k) units += u"\xD83D\xDE00";
    return units;
  }();
  return {
      {"PairsAlignedWithSteps", {U16(pairs)}, Repeat(kPairUtf8, 40000)},
      // One unit first: every step of 64 KiB ends between the two halves of a pair.
      {"PairsAcrossSteps", {U16(u"x" + pairs)}, "x" + Repeat(kPairUtf8, 40000)},
      {"LoneHighSurrogateEndsALargePiece", {U16(std::u16string(70000, u'a') + u"\xD800"), {"!"}},
       std::string(70000, 'a') + "\xEF\xBF\xBD!"},
      {"CompressedTextThreeTimesLonger", {{std::string(100000, '\x85')}}, Repeat("\xE2\x80\xA6", 100000)},
  };
}

INSTANTIATE_TEST_SUITE_P(Steps, DocLargePiece, ::testing::ValuesIn(LargePieceCases()),
                         [](const ::testing::TestParamInfo<LargePieceCase>& info) { return std::string(info.param.name); });

}  // namespace
