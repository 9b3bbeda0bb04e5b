/*
 * Tests the tokenizer over whole in-memory buffers: token streams for well-formed and malformed
 * input, errors that stay once reached, attribute look-up, namespace scope, and the helpers that
 * consume an element. Most checks drain Next() into a compact trace, ending with "!" and the error
 * message, where "EOF" marks a clean end. A self-closing tag yields a start and an end token, so
 * "<a/>" traces as "<a></a>". The end token already sees the depth and namespace scope of the
 * parent.
 */
#include "platform/xml/Tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::xml::TokenKind;
using platform::xml::Tokenizer;

// The token stream as text: <local> for a start, </local> for an end, [text] for decoded
// character data, ? for other tokens, then "!" and the final error.
std::string Trace(std::string_view xml) {
  // Only local names are printed, so "<p:a>" traces as "<a>". Declarations, comments, instructions
  // and doctypes all show as "?".
  Tokenizer tok(xml);
  std::string out;
  while (tok.Next()) {
    switch (tok.kind()) {
      case TokenKind::kStart:
        out += "<" + std::string(tok.local()) + ">";
        break;
      case TokenKind::kEnd:
        out += "</" + std::string(tok.local()) + ">";
        break;
      case TokenKind::kCharData:
        out += "[";
        tok.AppendText(out);
        out += "]";
        break;
      case TokenKind::kOther:
        out += "?";
        break;
    }
  }
  return out + "!" + tok.error().message();
}

struct Case {
  const char* name;
  std::string xml;
  std::string trace;  // the expected trace; for errors only its start before "!" and the message's tail
};

// Examples: "1\r\n2\r3\n4" gives "1\n2\n3\n4", while "&#13;" keeps a CR because only literal line
// ends are normalized. CDATA keeps "&amp;" undecoded but still normalizes its CRLF, and "]]]>"
// leaves one "]" as data. White space outside the root is reported as character data.
TEST(XmlTokenizer, WellFormedInputsGiveTheirTokensAndEndWithEof) {
  const Case cases[] = {
      {"plain", "<a>x</a>", "<a>[x]</a>!EOF"},
      {"declaration and prefixes", "<?xml version=\"1.0\" encoding=\"utf-8\"?><p:a xmlns:p=\"u\"><p:b/></p:a>",
       "?<a><b></b></a>!EOF"},
      {"predefined entities and references", "<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#x263a;</a>",
       "<a>[<>&'\"AB\xE2\x98\xBA]</a>!EOF"},
      {"line ends", "<a>1\r\n2\r3\n4</a>", "<a>[1\n2\n3\n4]</a>!EOF"},
      {"character reference CR stays", "<a>&#13;&#10;</a>", "<a>[\r\n]</a>!EOF"},
      {"cdata kept raw", "<a><![CDATA[<x>&amp;\r\n]]]></a>", "<a>[<x>&amp;\n]]</a>!EOF"},
      {"doctype skipped", "<!DOCTYPE a [<!ENTITY e \"x>\"> <!-- ] -->]><a>ok</a>", "?<a>[ok]</a>!EOF"},
      {"byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<a/>\n", "?[\n]<a></a>[\n]!EOF"},
      {"comments and instructions", "<!--c--><?pi x?><a><!----><?xml-stylesheet a?></a><!-- end -->",
       "?" "?<a>?" "?</a>?!EOF"},
      {"end tag with space", "<a\n x = 'v' ></a >", "<a></a>!EOF"},
      {"empty input", "", "!EOF"},
  };
  for (const auto& c : cases) EXPECT_EQ(Trace(c.xml), c.trace) << c.name;
}

TEST(XmlTokenizer, MalformedInputsStopWithASyntaxError) {
  const Case cases[] = {
      {"mismatched end tag", "<a><b></a>", "<a><b>!XML syntax error on line 1: element <b> closed by </a>"},
      {"unknown entity", "<a>&nbsp;</a>", "<a>!XML syntax error on line 1: invalid character entity &nbsp;"},
      {"entity declared in the doctype", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "?<a>!XML syntax error on line 1: invalid character entity &e;"},
      {"reference to NUL", "<a>&#0;</a>", "<a>!XML syntax error on line 1: invalid character reference"},
      {"reference to a surrogate", "<a>&#xD800;</a>", "<a>!XML syntax error on line 1: invalid character reference"},
      {"empty reference", "<a>&#;</a>", "<a>!XML syntax error on line 1: invalid character reference"},
      {"reference beyond Unicode", "<a>&#x110000;</a>", "<a>!XML syntax error on line 1: invalid character reference"},
      {"invalid UTF-8", "<a>\xFF</a>", "<a>!XML syntax error on line 1: invalid UTF-8"},
      {"overlong UTF-8", "<a>\xC0\x80</a>", "<a>!XML syntax error on line 1: invalid UTF-8"},
      {"encoded surrogate", "<a>\xED\xA0\x80</a>", "<a>!XML syntax error on line 1: invalid UTF-8"},
      {"truncated UTF-8", "<a>\xE2\x98", "<a>!XML syntax error on line 1: invalid UTF-8"},
      {"control character", "<a>\x01</a>", "<a>!XML syntax error on line 1: illegal character code U+1"},
      {"unquoted attribute", "<a x=1/>", "!XML syntax error on line 1: unquoted or missing attribute value in element"},
      {"attributes without space", "<a x='1'y='2'/>", "!XML syntax error on line 1: expected space before attribute"},
      {"< in attribute", "<a x='<'/>", "!XML syntax error on line 1: unescaped < inside quoted string"},
      {"]]> in text", "<a>x]]>y</a>", "<a>!XML syntax error on line 1: unescaped ]]> not in CDATA section"},
      {"-- in comment", "<a><!-- x -- y --></a>", "<a>!XML syntax error on line 1: invalid sequence \"--\" not allowed in comments"},
      {"other encoding", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>",
       "!XML syntax error on line 1: encoding \"UTF-16\" declared but only UTF-8 is read"},
      {"latin-1", "<?xml version='1.0' encoding='ISO-8859-1'?><a/>",
       "!XML syntax error on line 1: encoding \"ISO-8859-1\" declared but only UTF-8 is read"},
      {"declaration not at start", "\n<?xml version=\"1.0\"?><a/>", "[\n]!XML syntax error on line 2: XML declaration not at the start of the document"},
      {"unclosed element", "<a><b>", "<a><b>!XML syntax error on line 1: unexpected EOF"},
      {"unclosed tag", "<a><b x='1'", "<a>!XML syntax error on line 1: unexpected EOF"},
      {"unclosed comment", "<a><!-- x", "<a>!XML syntax error on line 1: unexpected EOF"},
      {"end tag first", "</a>", "!XML syntax error on line 1: unexpected end element </a>"},
      {"text after root", "<a/>x", "<a></a>!XML syntax error on line 1: content after the root element"},
      {"second root", "<a/><b/>", "<a></a>!XML syntax error on line 1: content after the root element"},
      {"text before root", "x<a/>", "!XML syntax error on line 1: content before the root element"},
      {"cdata outside root", "<![CDATA[x]]><a/>", "!XML syntax error on line 1: CDATA section outside the root element"},
      {"line counted", "<a>\n\n<b></c></a>", "<a>[\n\n]<b>!XML syntax error on line 3: element <b> closed by </c>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Trace(c.xml), c.trace) << c.name;
}

// Both a syntax error and the plain "EOF" end repeat unchanged from Next, Skip and ReadOwnText
// once reached.
TEST(XmlTokenizer, AnErrorIsRepeatedOnEveryLaterRequest) {
  for (std::string_view xml : {"<a>&bad;</a>", "<a/>"}) {
    Tokenizer tok(xml);
    while (tok.Next()) {
    }
    const std::string first = tok.error().message();
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(tok.Next());
      EXPECT_EQ(tok.error().message(), first);
    }
    std::string text;
    EXPECT_EQ(tok.Skip().message(), first);
    EXPECT_EQ(tok.ReadOwnText(text).message(), first);
  }
}

// All five attributes are kept, xmlns:p included. FindAttribute matches by local name and returns
// the last match, so "x" finds x="3" rather than x='1' or p:x='2'. Value decodes references and
// turns CRLF into "\n", giving "a&bA\nc". The binding of p applies at the start token even though
// xmlns:p comes after p:x.
TEST(XmlTokenizer, DuplicateAttributesAreKeptAndTheLastWinsByLocalName) {
  Tokenizer tok("<a x='1' p:x='2' xmlns:p='urn:p' y='a&amp;b&#x41;\r\nc' x=\"3\"/>");
  ASSERT_TRUE(tok.Next());
  ASSERT_EQ(tok.attributes().size(), 5u);
  EXPECT_EQ(Tokenizer::Value(*tok.FindAttribute("x")), "3");
  EXPECT_EQ(Tokenizer::Value(*tok.FindUnprefixed("x")), "3");
  EXPECT_EQ(tok.attributes()[1].prefix, "p");
  EXPECT_EQ(tok.NamespaceOf("p"), "urn:p");
  EXPECT_EQ(Tokenizer::Value(*tok.FindAttribute("y")), "a&bA\nc");
  EXPECT_EQ(tok.FindAttribute("z"), nullptr);
  EXPECT_TRUE(tok.selfClosing());
  ASSERT_TRUE(tok.Next());
  EXPECT_EQ(tok.kind(), TokenKind::kEnd);
  EXPECT_EQ(tok.NamespaceOf("p"), "");  // the binding ends with its element
}

// Each start and end token as <local> or </local> with what each probed prefix resolves to
// there ("default" for the empty prefix), then "!" and the final error.
std::string ScopeTrace(std::string_view xml, const std::vector<std::string>& prefixes) {
  Tokenizer tok(xml);
  std::string out;
  while (tok.Next()) {
    if (tok.kind() != TokenKind::kStart && tok.kind() != TokenKind::kEnd) continue;
    out += (tok.kind() == TokenKind::kStart ? "<" : "</") + std::string(tok.local());
    for (const std::string& prefix : prefixes)
      out += " " + (prefix.empty() ? std::string("default") : prefix) + "=" + std::string(tok.NamespaceOf(prefix));
    out += ">";
  }
  return out + "!" + tok.error().message();
}

// The xml prefix resolves to empty like an unbound one, and a namespace value is returned raw,
// with "&amp;" undecoded.
TEST(XmlTokenizer, APrefixResolvesToItsInnermostBindingInScope) {
  const struct {
    const char* name;
    std::string xml;
    std::vector<std::string> prefixes;
    std::string trace;
  } cases[] = {
      {"rebound inside and unbound at its end", "<a xmlns:p='u1'><b xmlns:p='u2'><c/></b><d/></a>", {"p"},
       "<a p=u1><b p=u2><c p=u2></c p=u2></b p=u1><d p=u1></d p=u1></a p=>!EOF"},
      {"default namespace set and reset to empty", "<a xmlns='u'><b xmlns=''><c/></b><d/></a>", {""},
       "<a default=u><b default=><c default=></c default=></b default=u><d default=u></d default=u></a default=>!EOF"},
      {"the xml prefix and an unbound prefix", "<a xml:lang='en'><q:b/></a>", {"xml", "q"},
       "<a xml= q=><b xml= q=></b xml= q=></a xml= q=>!EOF"},
      {"bound twice on one element: the last counts", "<a xmlns:p='u1'><b xmlns:p='u2' xmlns:p='u3'/><c/></a>", {"p"},
       "<a p=u1><b p=u3></b p=u1><c p=u1></c p=u1></a p=>!EOF"},
      {"prefixes kept apart", "<a xmlns:p='u1' xmlns:q='v1'><b xmlns:q='v2' xmlns:p='u2' xmlns:q='v3'><c xmlns:p='u3'/></b></a>",
       {"p", "q", ""}, "<a p=u1 q=v1 default=><b p=u2 q=v3 default=><c p=u3 q=v3 default=></c p=u2 q=v3 default=>"
       "</b p=u1 q=v1 default=></a p= q= default=>!EOF"},
      {"a value with references is kept as written", "<a xmlns:p='u&amp;1'/>", {"p"}, "<a p=u&amp;1></a p=>!EOF"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScopeTrace(c.xml, c.prefixes), c.trace) << c.name;
}

// At depth d, p must resolve to d and q to the nearest odd level: d = 4 expects p = 4 and q = 3.
// After the last end token, at depth 0, both are empty.
TEST(XmlTokenizer, DeepRebindingUnwindsLevelByLevel) {
  // Every level binds p anew, every other level q too; each end must bring back the level above.
  const size_t levels = platform::xml::kMaxDepth;
  std::string xml;
  for (size_t i = 1; i <= levels; ++i) {
    xml += "<a xmlns:p='" + std::to_string(i) + "'";
    if (i % 2 == 1) xml += " xmlns:q='" + std::to_string(i) + "'";
    xml += ">";
  }
  for (size_t i = 0; i < levels; ++i) xml += "</a>";
  Tokenizer tok(xml);
  size_t wrong = 0, ends = 0;
  while (tok.Next()) {
    const size_t d = tok.depth();
    const std::string p = d == 0 ? "" : std::to_string(d);
    // q is bound only on odd levels, so an even level inherits the one above it: d - 1.
    const std::string q = d == 0 ? "" : std::to_string(d % 2 == 1 ? d : d - 1);
    if (tok.NamespaceOf("p") != p || tok.NamespaceOf("q") != q) ++wrong;
    ends += tok.kind() == TokenKind::kEnd;
  }
  EXPECT_EQ(tok.error().message(), "EOF");
  // One end token per level: kMaxDepth levels open and close without hitting the cap.
  EXPECT_EQ(ends, levels);
  EXPECT_EQ(wrong, 0u);
}

// A root binds r first and then many more bindings; inside it, r and an unbound prefix are
// looked up again and again. Were a look-up to walk the bindings in scope, this would take hours.
TEST(XmlTokenizer, ALookUpDoesNotWalkTheBindingsInScope) {
  constexpr size_t kBindings = 200000;
  constexpr size_t kLookUps = 1000000;
  const struct {
    const char* name;
    std::string (*binding)(size_t);
  } shapes[] = {
      {"one prefix bound over and over", [](size_t) { return std::string(" xmlns:p='urn:p'"); }},
      {"distinct prefixes", [](size_t i) { return " xmlns:n" + std::to_string(i) + "='urn:n'"; }},
  };
  for (const auto& shape : shapes) {
    // r is bound before every other binding on the same element, so it is the oldest one in scope
    // when e is reached.
    std::string xml = "<root xmlns:r='urn:r'";
    for (size_t i = 0; i < kBindings; ++i) xml += shape.binding(i);
    xml += "><e/></root>";
    Tokenizer tok(xml);
    ASSERT_TRUE(tok.Next());
    ASSERT_TRUE(tok.Next());
    // The second Next gives e, inside root, where all bindings are in scope.
    ASSERT_EQ(tok.local(), "e");
    size_t bound = 0, unbound = 0;
    for (size_t i = 0; i < kLookUps; ++i) {
      bound += tok.NamespaceOf("r") == "urn:r";
      unbound += tok.NamespaceOf("q").empty();
    }
    EXPECT_EQ(bound, kLookUps) << shape.name;
    EXPECT_EQ(unbound, kLookUps) << shape.name;
    while (tok.Next()) {
    }
    // The rest of the document still tokenizes after the look-ups.
    EXPECT_EQ(tok.error().message(), "EOF") << shape.name;
    EXPECT_EQ(tok.NamespaceOf("r"), "") << shape.name;
  }
}

// ReadInner returns the raw bytes between the tags, with references, CRLF and CDATA markup
// untouched, and leaves the tokenizer on the element's end token. A self-closing element gives an
// empty view.
TEST(XmlTokenizer, HelpersConsumeTheCurrentElement) {
  const std::string xml = "<r><p a='1'>x<b>y</b>&amp;\r\n<![CDATA[&z]]></p><q/><s>t<u/>v</s><w>k</w></r>";
  Tokenizer tok(xml);
  ASSERT_TRUE(tok.Next());  // r
  ASSERT_TRUE(tok.Next());  // p
  std::string_view inner;
  ASSERT_FALSE(tok.ReadInner(inner));
  EXPECT_EQ(inner, "x<b>y</b>&amp;\r\n<![CDATA[&z]]>");
  EXPECT_EQ(tok.kind(), TokenKind::kEnd);
  EXPECT_EQ(tok.local(), "p");

  ASSERT_TRUE(tok.Next());  // q, empty
  ASSERT_FALSE(tok.ReadInner(inner));
  EXPECT_EQ(inner, "");

  ASSERT_TRUE(tok.Next());  // s: only its own text
  // ReadOwnText keeps character data that sits directly in the element, CDATA included, and drops
  // text inside child elements: "a<b>skip</b>c<![CDATA[d]]>" gives "acd".
  std::string text;
  ASSERT_FALSE(tok.ReadOwnText(text));
  EXPECT_EQ(text, "tv");

  ASSERT_TRUE(tok.Next());  // w
  // Skip consumes w through its end tag, so depth is back to 1, inside r, and the next token is
  // </r>.
  ASSERT_FALSE(tok.Skip());
  EXPECT_EQ(tok.depth(), 1u);
  ASSERT_TRUE(tok.Next());
  EXPECT_EQ(tok.local(), "r");
  // After </r> the root has closed, so the next call reports the clean end.
  EXPECT_FALSE(tok.Next());
  EXPECT_EQ(tok.error().message(), "EOF");

  Tokenizer own("<p>a<b>skip</b>c<![CDATA[d]]></p>");
  ASSERT_TRUE(own.Next());
  text.clear();
  ASSERT_FALSE(own.ReadOwnText(text));
  EXPECT_EQ(text, "acd");
}

// Text in <b> is dropped by ReadOwnText, yet the bad reference there still stops it and comes back
// as its error.
TEST(XmlTokenizer, HelperStoppedByAnErrorReportsIt) {
  Tokenizer tok("<p>a<b>&x;</b></p>");
  ASSERT_TRUE(tok.Next());
  std::string text;
  auto err = tok.ReadOwnText(text);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "XML syntax error on line 1: invalid character entity &x;");
}

// kMaxDepth levels are accepted. One more level yields exactly kMaxDepth tokens, the start tags up
// to the cap, and then the depth error instead of the next start.
TEST(XmlTokenizer, NestingIsCappedInsteadOfGrowingWithoutBound) {
  auto nested = [](size_t levels) {
    std::string xml;
    for (size_t i = 0; i < levels; ++i) xml += "<a>";
    for (size_t i = 0; i < levels; ++i) xml += "</a>";
    return xml;
  };
  std::string atCap = nested(platform::xml::kMaxDepth);
  Tokenizer ok(atCap);
  while (ok.Next()) {
  }
  EXPECT_EQ(ok.error().message(), "EOF");

  std::string beyond = nested(platform::xml::kMaxDepth + 1);
  Tokenizer deep(beyond);
  size_t tokens = 0;
  while (deep.Next()) ++tokens;
  EXPECT_EQ(tokens, platform::xml::kMaxDepth);
  EXPECT_NE(deep.error().message().find("nested deeper than 100000"), std::string::npos);
}

}  // namespace
