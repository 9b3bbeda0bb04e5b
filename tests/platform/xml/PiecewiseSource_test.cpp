// The tokenizer reading a document piece by piece must see exactly what it sees in one buffer,
// wherever the pieces break: every token, value, offset, error and line number.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/xml/Tokenizer.h"

namespace {

using platform::xml::ByteSource;
using platform::xml::TokenKind;
using platform::xml::Tokenizer;

// Hands out a document `piece` bytes at a time; optionally fails instead of giving the bytes
// from `failAt` on.
class Pieces : public ByteSource {
 public:
  // failAt defaults to SIZE_MAX, so the source never fails. doc_ is a view, so the caller's string
  // must outlive this object.
  Pieces(std::string_view doc, size_t piece, size_t failAt = SIZE_MAX) : doc_(doc), piece_(piece), failAt_(failAt) {}
  // Gives at most piece_ bytes, never past the end or past failAt_. Once failAt_ bytes are out,
  // every call fails. done turns true only after the last byte, which for an empty document is the
  // first call. Example: 27 bytes, piece 100, failAt 16: the first call gives 16 bytes with done
  // false, and the second fails.
  errorsXe::Error Read(std::string& out, bool& done) override {
    if (given_ >= failAt_) return errorsXe::Error::Plain("part damaged");
    const size_t n = std::min({piece_, doc_.size() - given_, failAt_ - given_});
    out.append(doc_.substr(given_, n));
    given_ += n;
    done = given_ == doc_.size();
    return {};
  }
  // Lets a test check how far ahead of the tokens the source has been read.
  size_t given() const { return given_; }

 private:
  std::string_view doc_;
  size_t piece_, failAt_;
  size_t given_ = 0;
};

// Everything a reader can ask of each token, then the final error.
std::string Trace(Tokenizer& tok) {
  std::string out;
  while (tok.Next()) {
    // Offsets and depth are recorded for every token, so a buffering difference that shifts
    // positions shows up even when the text matches.
    out += std::to_string(tok.tokenBegin()) + "-" + std::to_string(tok.tokenEnd()) + " d" + std::to_string(tok.depth());
    switch (tok.kind()) {
      case TokenKind::kStart:
        out += " <" + std::string(tok.qname()) + " ns=" + std::string(tok.NamespaceOf(tok.prefix()));
        for (const auto& a : tok.attributes())
          out += " " + std::string(a.qname) + "=" + Tokenizer::Value(a) + "|" + std::string(a.raw);
        out += tok.selfClosing() ? "/>" : ">";
        break;
      case TokenKind::kEnd:
        out += " </" + std::string(tok.qname()) + ">";
        break;
      case TokenKind::kCharData:
        out += tok.cdata() ? " cdata[" : " [";
        tok.AppendText(out);
        out += "]";
        break;
      case TokenKind::kOther:
        out += " ?" + std::string(tok.raw());
        break;
    }
    out += "\n";
  }
  // The final error is part of the trace, so errors and their line numbers must also match.
  return out + "!" + tok.error().message();
}

std::string WholeTrace(std::string_view doc) {
  Tokenizer tok(doc);
  return Trace(tok);
}

std::string PiecewiseTrace(std::string_view doc, size_t piece) {
  Pieces source(doc, piece);
  Tokenizer tok(source);
  return Trace(tok);
}

// A document of well over 4096 bytes, so even the 4096-byte pieces split it. It mixes a byte order
// mark, CRLF line ends, two-, three- and four-byte characters, references, comments, instructions
// and CDATA with "]]" inside.
std::string LongSheet() {
  std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                    "<worksheet xmlns=\"urn:main\" xmlns:r=\"urn:rel\"><sheetData>\r\n";
  for (int r = 1; r <= 60; ++r) {
    xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>" + std::to_string(r * 7) +
           "</v></c><c t='inlineStr'><is><t xml:space=\"preserve\">caf\xC3\xA9 \xE2\x98\xBA \xF0\x9F\x98\x80 &amp;&#x263A;&lt;\r\n</t></is></c>"
           "<!-- row " + std::to_string(r) + " --><?pi data?><c><v><![CDATA[a]]b<&]]></v></c></row>\n";
  }
  return xml + "</sheetData></worksheet>\r\n";
}

// Well-formed and broken documents alike, so errors, including those found only near the end, must
// match at every piece size.
const struct {
  const char* name;
  std::string xml;
} kDocuments[] = {
    {"long sheet", LongSheet()},
    {"declaration only start", "<?xml version='1.0'?><a/>"},
    {"byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<a/>\n"},
    {"short root", "<a/>"},
    {"empty", ""},
    {"white space only", "  \n "},
    {"doctype with subset", "<!DOCTYPE a [<!ENTITY e \"x>\"> <!-- ] --><?p ]?>]>\n<a>ok</a>"},
    {"namespaces in scope", "<p:a xmlns:p='u1'><p:b xmlns:p='u2' p:x='1'/><p:c/></p:a>"},
    {"namespaces rebound, repeated and reset",
     "<p:a xmlns:p='u1' xmlns:q='v1' xmlns='d1'><p:b xmlns:p='u2' xmlns:p='u3' xmlns=''><q:c xmlns:q='v2'/><p:d/><e/></p:b>"
     "<p:f/><q:g/><h/></p:a>"},
    {"long text and value", "<a v='" + std::string(5000, 'v') + "'>" + std::string(9000, 't') + "&amp;</a>"},
    {"brackets in text", "<a>]] ] ]]]</a>"},
    {"mismatch after lines", "<a>\n\n<b>\r\n</c></a>"},
    {"unknown entity late", LongSheet().substr(0, 2000) + "&nbsp;"},
    {"truncated multibyte", "<a>\xE2\x98"},
    {"invalid UTF-8", "<a>x\xFF</a>"},
    {"unclosed comment", "<a><!-- x"},
    {"unclosed tag", "<a><b x='1'"},
    {"other encoding", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"},
    {"declaration late", "\n<?xml version=\"1.0\"?><a/>"},
    {"content after root", "<a/>\n\nx"},
    {"cdata outside root", "<![CDATA[x]]><a/>"},
    {"]]> in text", "<a>x]]>y</a>"},
    {"-- in comment", "<a><!-- x -- y --></a>"},
    {"bad markup", "<a><!x></a>"},
    {"partial markup", "<a><!DOC"},
};

// Piece size 1 puts a break between every pair of bytes, splitting each multibyte character and
// delimiter. 1 << 20 exceeds every document here, so that case reads all at once.
TEST(XmlTokenizerPiecewise, EveryPieceSizeGivesTheTokensOfTheWholeBuffer) {
  const size_t pieceSizes[] = {1, 2, 3, 5, 7, 16, 64, 4096, 1 << 20};
  for (const auto& doc : kDocuments) {
    const std::string whole = WholeTrace(doc.xml);
    for (size_t piece : pieceSizes) EXPECT_EQ(PiecewiseTrace(doc.xml, piece), whole) << doc.name << ", pieces of " << piece;
  }
}

TEST(XmlTokenizerPiecewise, HelpersWorkAcrossPieces) {
  const std::string xml = "<r><p a='1'>x<b>y</b>&amp;\r\n<![CDATA[&z]]></p><q/><s>t<u/>v</s><w>k</w></r>";
  for (size_t piece : {1, 2, 3, 7}) {
    Pieces source(xml, piece);
    Tokenizer tok(source);
    ASSERT_TRUE(tok.Next());  // r
    ASSERT_TRUE(tok.Next());  // p
    std::string_view inner;
    ASSERT_FALSE(tok.ReadInner(inner));
    // The view must hold the raw inner text even though it was read in many pieces.
    EXPECT_EQ(inner, "x<b>y</b>&amp;\r\n<![CDATA[&z]]>") << piece;
    ASSERT_TRUE(tok.Next());  // q
    ASSERT_FALSE(tok.ReadInner(inner));
    EXPECT_EQ(inner, "");
    ASSERT_TRUE(tok.Next());  // s
    std::string text;
    ASSERT_FALSE(tok.ReadOwnText(text));
    EXPECT_EQ(text, "tv");
    ASSERT_TRUE(tok.Next());  // w
    ASSERT_FALSE(tok.Skip());
    ASSERT_TRUE(tok.Next());
    EXPECT_EQ(tok.local(), "r");
    EXPECT_FALSE(tok.Next());
    EXPECT_EQ(tok.error().message(), "EOF");
  }
}

// The source may run ahead of the current token's end by at most 2 * (64 + longest) bytes.
// Example: with a longest token of 80 bytes, a token ending at 500 allows at most 788 bytes given.
TEST(XmlTokenizerPiecewise, ReadsOnlyAsFarAsTheCurrentTokenNeeds) {
  const std::string xml = LongSheet();
  constexpr size_t kPiece = 64;
  Pieces source(xml, kPiece);
  Tokenizer tok(source);
  size_t longest = 0;
  while (tok.Next()) {
    longest = std::max(longest, tok.tokenEnd() - tok.tokenBegin());
    // A token ending at a piece's end may look unfinished once: then twice its window is read.
    EXPECT_LE(source.given(), tok.tokenEnd() + 2 * (kPiece + longest)) << tok.tokenBegin();
  }
  EXPECT_EQ(tok.error().message(), "EOF");
}

// The first 16 bytes given are "<a><b>one</b><b>", so "two" never arrives and only "one" is
// collected, at every piece size.
TEST(XmlTokenizerPiecewise, ADamagedSourceEndsTheDocumentWithItsError) {
  const std::string xml = "<a><b>one</b><b>two</b></a>";
  for (size_t piece : {1, 4, 100}) {
    Pieces source(xml, piece, 16);  // fails inside the second <b>
    Tokenizer tok(source);
    std::string seen;
    while (tok.Next())
      if (tok.kind() == TokenKind::kCharData) tok.AppendText(seen);
    EXPECT_EQ(seen, "one") << piece;
    EXPECT_EQ(tok.error().message(), "part damaged") << piece;
    // The source's error stays the tokenizer's answer on later calls.
    EXPECT_FALSE(tok.Next());
    EXPECT_EQ(tok.error().message(), "part damaged");
  }
}

}  // namespace
