/*
 * Parses HTML into an arena Document and checks the result against reference dumps, hand-worked
 * edge cases and stress inputs. The helpers walk the arena with explicit stacks instead of
 * recursion, so the 100000-deep trees from the nesting tests cannot exhaust the call stack. Most
 * tests parse, then compare DumpTree output, the concatenated text, or attributes read through
 * Document::node and Document::attribute. Link consistency is checked after nearly every parse,
 * including the stress and random-input tests, whose only other checks are on size or surviving
 * text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/html5/Dump.h"
#include "platform/html5/Tree.h"
#include "support/TestSupport.h"

namespace platform::html5 {
namespace {

namespace fs = std::filesystem;

// Checks that every link in the arena agrees with its counterpart; returns the deepest level.
size_t CheckLinks(const Document& doc) {
  // Depth is carried in each stack entry as one more than the parent's, so the largest value seen
  // is the depth of the deepest node, with the root at 0.
  size_t deepest = 0;
  std::vector<std::pair<NodeId, size_t>> todo{{doc.root(), 0}};
  size_t seen = 0;
  while (!todo.empty()) {
    auto [id, depth] = todo.back();
    todo.pop_back();
    ++seen;
    deepest = std::max(deepest, depth);
    const Node& n = doc.node(id);
    // prev follows the previous child. Each child's prevSibling must equal it, and after the loop
    // it is the last child, or kNoNode for a childless node, which lastChild must match.
    NodeId prev = kNoNode;
    for (NodeId c = n.firstChild; c != kNoNode; c = doc.node(c).nextSibling) {
      EXPECT_EQ(doc.node(c).parent, id);
      EXPECT_EQ(doc.node(c).prevSibling, prev);
      prev = c;
      todo.push_back({c, depth + 1});
    }
    EXPECT_EQ(n.lastChild, prev);
    // Text nodes exist only to hold characters, so an empty one counts as a fault.
    if (n.type == NodeType::kText) {
      EXPECT_FALSE(n.data().empty());
    }
    // Adjacent text is merged.
    if (n.type == NodeType::kText && n.nextSibling != kNoNode) {
      EXPECT_NE(doc.node(n.nextSibling).type, NodeType::kText);
    }
  }
  // The arena may keep nodes no longer reachable from the root, so fewer nodes may be reached than
  // size(). A count above it would mean some node was reached more than once.
  EXPECT_LE(seen, doc.size());
  return deepest;
}

// Concatenates the data of every text node reachable from the root. Element boundaries add nothing
// between the pieces.
std::string AllText(const Document& doc) {
  std::string text;
  std::vector<NodeId> todo{doc.root()};
  while (!todo.empty()) {
    NodeId id = todo.back();
    todo.pop_back();
    const Node& n = doc.node(id);
    if (n.type == NodeType::kText) text += n.data();
    // Children are pushed last to first so the stack pops them first to last. For children A, B
    // and C the pushes are C, B, A, and A comes out first, keeping document order.
    for (NodeId c = n.lastChild; c != kNoNode; c = doc.node(c).prevSibling) todo.push_back(c);
  }
  return text;
}

NodeId FindElement(const Document& doc, std::string_view tag) {
  // Scans ids in arena order and returns the lowest match. Parentless nodes other than id 0 are
  // skipped, so elements left in the arena but detached from the tree are never returned.
  for (NodeId id = 0; id < doc.size(); ++id) {
    const Node& n = doc.node(id);
    if (n.type == NodeType::kElement && n.tag == tag && (n.parent != kNoNode || id == 0)) return id;
  }
  return kNoNode;
}

// The corpus holds tricky pages with the tree parse5 builds for each (made by
// scripts/html5/make_expected.sh); tests/html5/standard holds the few where parse5 departs
// from the standard, checked by hand.
TEST(Html5Parser, BuildsTheReferenceTreeForEveryCorpusPage) {
  // Counts the pages compared. The final check needs more than 100, so a missing or empty corpus
  // fails the test instead of passing with nothing compared.
  size_t checked = 0;
  for (const char* folder : {"corpus", "standard"}) {
    fs::path dir = fs::path(MIRTAVO_SOURCE_DIR) / "tests" / "html5" / folder;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() != ".html") continue;
      fs::path expected = entry.path();
      expected.replace_extension(".txt");
      // Corpus expectations sit in a sibling "expected" folder under the same file name. For
      // "standard", the .txt sits beside its page.
      if (std::string(folder) == "corpus") {
        expected = dir.parent_path() / "expected" / expected.filename();
      }
      Document doc = Parse(testsupport::ReadFile(entry.path().string()));
      EXPECT_EQ(DumpTree(doc), testsupport::ReadFile(expected.string())) << entry.path();
      CheckLinks(doc);
      ++checked;
    }
  }
  EXPECT_GT(checked, 100u);
}

// Names in the legacy table, such as amp, lt and copy, match without ';', and the longest one
// wins. So "&notit;" is ¬ followed by "it;", while "&notin;" is ∉. Numeric references to 0, a
// surrogate, above U+10FFFF or too large to hold become U+FFFD, and 0x80–0x9F take their
// windows-1252 meanings. In an attribute, a legacy name followed by '=' or an alphanumeric stays
// as written. textarea text is decoded; script text is not.
TEST(Html5Parser, DecodesCharacterReferencesInTextAndAttributes) {
  struct Case {
    const char* html;
    const char* text;  // all text of the page
    const char* href;  // the first a element's href, when given
  } cases[] = {
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'", nullptr},
      {"&amp &lt x &copy2", "& < x \xC2\xA9" "2", nullptr},          // legacy names without ';'
      {"&notit; &notin;", "\xC2\xAC" "it; \xE2\x88\x89", nullptr},  // longest match
      {"&nosuch; &; & x", "&nosuch; &; & x", nullptr},
      {"&#65;&#x42;&#X43;&#x1F600;", "ABC\xF0\x9F\x98\x80", nullptr},
      {"&#0;&#xD800;&#x110000;&#99999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", nullptr},
      {"&#x80;&#150;&#x9F;", "\xE2\x82\xAC\xE2\x80\x93\xC5\xB8", nullptr},  // windows-1252 meanings
      {"&#; &#x;", "&#; &#x;", nullptr},
      {"&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8", nullptr},  // two code points
      {"<a href='?a=1&copy=2&amp;b&notit'>", "", "?a=1&copy=2&b&notit"},  // not decoded before a letter
      {"<a href='&copy;&copy=&copyx&copy'>", "", "\xC2\xA9&copy=&copyx\xC2\xA9"},
      {"<a href=&lt>", "", "<"},
      {"<textarea>&lt;b&gt;</textarea>", "<b>", nullptr},
      {"<script>&lt;</script>", "&lt;", nullptr},
  };
  for (const Case& c : cases) {
    Document doc = Parse(c.html);
    EXPECT_EQ(AllText(doc), c.text) << c.html;
    // Cases without an href check only the text.
    if (c.href) {
      NodeId a = FindElement(doc, "a");
      ASSERT_NE(a, kNoNode) << c.html;
      const StoredText* href = doc.attribute(a, "href");
      ASSERT_NE(href, nullptr);
      EXPECT_EQ(*href, c.href) << c.html;
    }
  }
}

TEST(Html5Parser, CleansInputBytes) {
  struct Case {
    std::string html;
    std::string text;
  } cases[] = {
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"a\xE2\x82" "b", "a\xEF\xBF\xBD" "b"},          // truncated sequence: one replacement
      {"a\xED\xA0\x80" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b"},  // encoded surrogate
      {"a\xC0\xAF" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},  // overlong
      {"a\r\nb\rc", "a\nb\nc"},
      {std::string("a\0b", 3), "ab"},  // NUL dropped in body text
      {std::string("<svg>a\0b</svg>", 14), "a\xEF\xBF\xBD" "b"},
      {std::string("<title>a\0b</title>", 18), "a\xEF\xBF\xBD" "b"},
      {"<pre>\nx</pre><pre>\n\ny</pre>", "x\ny"},
  };
  // Invalid UTF-8 gives one U+FFFD per bad piece: the truncated E2 82 gives one, the encoded
  // surrogate ED A0 80 three, and the overlong C0 AF two. CR and CRLF both become LF. NUL is
  // dropped in body text but becomes U+FFFD inside svg and title. One newline straight after <pre>
  // is removed, so the second pre keeps one of its two.
  for (const Case& c : cases) EXPECT_EQ(AllText(Parse(c.html)), c.text) << c.html;
}

TEST(Html5Parser, KeepsScriptingOnAndTemplateContentsAsChildren) {
  // With scripting treated as on, noscript content is raw text, so "<p>x</p>" stays one text
  // child. A td, ignored in ordinary body content, is kept here as a direct child of template.
  Document doc = Parse("<noscript><p>x</p></noscript><template><td>cell</td></template>");
  NodeId noscript = FindElement(doc, "noscript");
  ASSERT_NE(noscript, kNoNode);
  NodeId child = doc.node(noscript).firstChild;
  ASSERT_NE(child, kNoNode);
  EXPECT_EQ(doc.node(child).type, NodeType::kText);
  EXPECT_EQ(doc.node(child).data(), "<p>x</p>");
  NodeId td = FindElement(doc, "td");
  ASSERT_NE(td, kNoNode);
  EXPECT_EQ(doc.node(doc.node(td).parent).tag, "template");
}

TEST(Html5Parser, CopiesADocumentWhole) {
  std::string html;
  for (int i = 0; i < 3000; ++i) html += "<p>" + std::to_string(i);
  Document original = Parse(html);
  Document copy = original;
  // The original is replaced before the copy is dumped, so the comparison only holds if the copy
  // needs nothing the original owned. A fresh Document still holds one node.
  original = Document();
  EXPECT_EQ(DumpTree(copy), DumpTree(Parse(html)));
  EXPECT_EQ(original.size(), 1u);
}

// Pages whose strings take every way into the document's storage: text that grows in place,
// text that grows after other strings were stored behind it, strings too long to pack.
struct StorageCase {
  // text is all text nodes joined. element and attribute name the attribute read from the first
  // element with that tag, which must equal value.
  const char* name;
  std::string html;
  std::string text;  // all text of the page
  const char* element;
  const char* attribute;
  std::string value;  // of that attribute on the first such element
};
void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }

class Html5Storage : public testing::TestWithParam<StorageCase> {};

TEST_P(Html5Storage, KeepsEveryByte) {
  const StorageCase& c = GetParam();
  Document doc = Parse(c.html);
  // Links are checked before text and attributes are compared, and the same tree is then copied
  // and compared after the original is reset.
  CheckLinks(doc);
  EXPECT_EQ(AllText(doc), c.text);
  NodeId element = FindElement(doc, c.element);
  ASSERT_NE(element, kNoNode);
  const StoredText* value = doc.attribute(element, c.attribute);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, c.value);
  // A copy outlives the original.
  Document copy = doc;
  doc = Document();
  EXPECT_EQ(DumpTree(copy), DumpTree(Parse(c.html)));
}

// Stray </span> end tags are ignored, so "a", "b" and "c" fall into one text node. Text inside a
// table is moved out in front of it, while a hidden input stays in the table, so the input's name
// values are stored between the pieces of text. The 300000-byte text and value exceed what can be
// packed, and 20000 distinct class values make many short strings.
INSTANTIATE_TEST_SUITE_P(
    Pages, Html5Storage,
    testing::Values(
        StorageCase{"TextMergedInPlace", "<p id=p>a</span>b</span>c", "abc", "p", "id", "p"},
        // Each piece of text goes before the table, behind the hidden inputs stored meanwhile.
        StorageCase{"TextMergedAfterOtherStrings",
                    "<table>a<input type=hidden name=n>b<input type=hidden name=m>c</table>", "abc", "input",
                    "name", "n"},
        StorageCase{"LongTextMerged", "<p id=p>" + std::string(300000, 'x') + "</span>y",
                    std::string(300000, 'x') + "y", "p", "id", "p"},
        StorageCase{"LongValueThenText", "<p title=" + std::string(300000, 'v') + ">z</span>w", "zw", "p",
                    "title", std::string(300000, 'v')},
        StorageCase{"ManyShortStrings", [] {
                      std::string html;
                      // Element i gets class "c" followed by i, so the first i element, the one
                      // FindElement returns, has class c0.
                      for (int i = 0; i < 20000; ++i) html += "<i class=c" + std::to_string(i) + ">t</i>";
                      return html;
                    }(),
                    std::string(20000, 't'), "i", "class", "c0"}),
    [](const testing::TestParamInfo<StorageCase>& info) { return info.param.name; });

TEST(Html5Parser, MergesRepeatedBodyAttributesInOrder) {
  std::string html = "<body a0=0>";
  // Each later body tag brings a new name a<i> and a repeat of a0. Only names the body lacks are
  // added, in order, so a0 keeps its first value 0 and the list ends with 300 entries, a<i>
  // holding i.
  for (int i = 1; i < 300; ++i) html += "<body a" + std::to_string(i) + "=" + std::to_string(i) + " a0=x>";
  Document doc = Parse(html);
  NodeId body = FindElement(doc, "body");
  ASSERT_NE(body, kNoNode);
  const auto attributes = doc.node(body).attributes();
  ASSERT_EQ(attributes.size(), 300u);
  for (size_t i = 0; i < attributes.size(); ++i) {
    EXPECT_EQ(attributes[i].name, "a" + std::to_string(i));
    EXPECT_EQ(attributes[i].value, std::to_string(i));
  }
}

struct OwnedInputCase {
  const char* name;
  std::string html;
};
void PrintTo(const OwnedInputCase& c, std::ostream* os) { *os << c.name; }

class Html5OwnedInput : public testing::TestWithParam<OwnedInputCase> {};

// The parser that takes over its input normalises it in place, to the same tree.
TEST_P(Html5OwnedInput, BuildsTheSameTree) {
  const std::string& html = GetParam().html;
  // std::string(html) builds a separate string for ParseOwned to rewrite, leaving html as it is
  // for the Parse reference. The cases cover CRLF, lone CR, invalid bytes and empty input, where
  // normalising changes or keeps the length.
  EXPECT_EQ(DumpTree(ParseOwned(std::string(html))), DumpTree(Parse(html)));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Html5OwnedInput,
    testing::Values(OwnedInputCase{"Plain", "<p class=a>x</p>"},
                    OwnedInputCase{"LineBreaks", "<pre>\r\na\r\nb\rc\r</pre><p title='x\r\ny'>\r"},
                    OwnedInputCase{"InvalidBytes", "<p>a\xFF\r\nb\xE2\x82</p>"},
                    OwnedInputCase{"LoneCarriageReturn", "\r"},
                    OwnedInputCase{"Empty", ""}),
    [](const testing::TestParamInfo<OwnedInputCase>& info) { return info.param.name; });

TEST(Html5Parser, BoundsDeepNesting) {
  struct Case {
    const char* open;
    const char* close;
  } cases[] = {{"<div>", "</div>"}, {"<b>", "</b>"}, {"<span>", "</span>"},
               {"<table><tr><td>", "</td></tr></table>"}, {"<svg><g>", "</g></svg>"},
               {"<template>", "</template>"}, {"<a>", "</a>"}, {"<select>", "</select>"}};
  for (const Case& c : cases) {
    std::string html;
    for (int i = 0; i < 100000; ++i) html += c.open;
    html += "deep";
    // 100000 opening tags, text, as many closing tags, then more text. Depth must stay within
    // kMaxOpenElements plus a margin of 8, and both "deep" and "after" must survive, so bounding
    // the depth loses no text.
    for (int i = 0; i < 100000; ++i) html += c.close;
    html += "after";
    Document doc = Parse(html);
    size_t depth = CheckLinks(doc);
    EXPECT_LE(depth, kMaxOpenElements + 8) << c.open;
    std::string text = AllText(doc);
    EXPECT_NE(text.find("deep"), std::string::npos) << c.open;
    EXPECT_NE(text.find("after"), std::string::npos) << c.open;
  }
}

TEST(Html5Parser, StaysLinearOnHostileFormattingPatterns) {
  // Each of these once made naive parsers quadratic or blew up the tree.
  std::string reopen = "<p>";
  // The 200 b elements differ by class, so none count as identical. Each "</p>x<p>" closes them,
  // and the text that follows reopens all 200.
  for (int i = 0; i < 200; ++i) reopen += "<b class=c" + std::to_string(i) + ">";
  for (int i = 0; i < 20000; ++i) reopen += "</p>x<p>";
  std::string adoption = "<b>";
  for (int i = 0; i < 3000; ++i) adoption += "<div>";
  // Each </b> arrives with 3000 div elements open inside the b, which sends the parser through its
  // handling of misnested formatting end tags.
  for (int i = 0; i < 20000; ++i) adoption += "</b><b>";
  std::string scopes = "<p><button>";
  for (int i = 0; i < 4000; ++i) scopes += "<span>";
  // The unmatched </x> and </li> end tags each search the open elements, which include 4000 spans,
  // for a match.
  for (int i = 0; i < 50000; ++i) scopes += "<div></x></li>";
  for (const std::string& html : {reopen, adoption, scopes}) {
    Document doc = Parse(html);
    CheckLinks(doc);
    // Node count must grow at most linearly with the input: 16 nodes per input byte plus a fixed
    // 100000.
    EXPECT_LT(doc.size(), html.size() * 16 + 100000);
  }
}

TEST(Html5Parser, KeepsHugeAttributeListsAndDropsDuplicates) {
  std::string distinct = "<p";
  std::string repeated = "<p";
  for (int i = 0; i < 50000; ++i) {
    distinct += " a" + std::to_string(i) + "=" + std::to_string(i);
    repeated += " a=" + std::to_string(i);
  }
  distinct += ">";
  repeated += ">";
  Document doc = Parse(distinct);
  NodeId p = FindElement(doc, "p");
  ASSERT_NE(p, kNoNode);
  ASSERT_EQ(doc.node(p).attributes().size(), 50000u);
  EXPECT_EQ(doc.node(p).attributes()[49999].name, "a49999");
  Document once = Parse(repeated);
  p = FindElement(once, "p");
  ASSERT_NE(p, kNoNode);
  // A repeated name keeps its first value, so 50000 copies of a leave one attribute holding "0".
  ASSERT_EQ(once.node(p).attributes().size(), 1u);
  EXPECT_EQ(once.node(p).attributes()[0].value, "0");
}

TEST(Html5Parser, NeverFailsOnRandomBytes) {
  // A fixed seed makes every run see the same inputs, so a failing case comes back. Lengths run
  // from 0 to 299 bytes.
  std::mt19937 rng(42);
  const std::string alphabet = "<>/!-=&;#x\"' \n\0abtdrsvgpmh[]CDATA\xC3\xFF";
  for (int round = 0; round < 3000; ++round) {
    std::string html;
    int len = static_cast<int>(rng() % 300);
    for (int i = 0; i < len; ++i) html += alphabet[rng() % alphabet.size()];
    Document doc = Parse(html);
    // There is no expected tree; parsing must return and leave consistent links.
    CheckLinks(doc);
  }
}

}  // namespace
}  // namespace platform::html5
