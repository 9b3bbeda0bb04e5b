// Well-formedness verdicts of our tokenizer against expat over generated and mutated documents.
#include <expat.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/xml/Tokenizer.h"

namespace {

// comparable is false only when Expat rejected the input for a duplicate attribute; callers skip
// such inputs instead of comparing them.
struct Verdict {
  bool wellFormed;
  bool comparable;  // false where the two rules differ on purpose (duplicate attributes)
};

// Parses the whole buffer in one call marked final, so truncated input fails at once. Example: "<a
// b='1' b='2'/>" fails with XML_ERROR_DUPLICATE_ATTRIBUTE and gives {false, false}.
Verdict Expat(const std::string& xml) {
  XML_Parser p = XML_ParserCreate(nullptr);
  bool ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_Error code = XML_GetErrorCode(p);
  XML_ParserFree(p);
  return {ok, ok || code != XML_ERROR_DUPLICATE_ATTRIBUTE};
}

// Well-formed only if tokenizing ended with the plain "EOF" message and a root was seen; empty
// input also ends with "EOF" but has no root.
bool Ours(const std::string& xml) {
  platform::xml::Tokenizer tok(xml);
  while (tok.Next()) {
  }
  return tok.error().message() == "EOF" && tok.sawRoot();
}

// A random document from a small grammar: elements with prefixes and attributes, text with
// references and line ends, CDATA, comments, instructions.
class Generator {
 public:
  // A fixed seed makes each run produce the same documents.
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string Document() {
    std::string out;
    if (Pick(3) == 0) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    if (Pick(4) == 0) out += "\n<!-- lead -->";
    Element(out, 0);
    if (Pick(4) == 0) out += "<?tail x?>\r\n";
    return out;
  }

  // One to three edits at random offsets: erase up to three bytes, insert one of kBytes, or copy
  // up to six of the document's own bytes back in. The loop stops on an empty document because
  // Pick(0) would take a remainder by zero.
  std::string Mutate(std::string doc) {
    static const std::string kBytes[] = {"<", ">", "/", "&", ";", "=", "\"", "'", "!", "?", "-", "[", "]", "x",
                                         " ", "\r", "\n", "#", "\xC3\xA9", "\xFF", ":", "]]>", "--", "&#", "\x01"};
    int edits = 1 + Pick(3);
    for (int i = 0; i < edits && !doc.empty(); ++i) {
      size_t at = Pick(static_cast<int>(doc.size()));
      switch (Pick(3)) {
        case 0:
          doc.erase(at, 1 + Pick(3));
          break;
        case 1:
          doc.insert(at, kBytes[Pick(static_cast<int>(std::size(kBytes)))]);
          break;
        default:
          doc.insert(at, doc.substr(Pick(static_cast<int>(doc.size())), 1 + Pick(6)));
      }
    }
    return doc;
  }

 private:
  // Returns a value in [0, n); n must be positive.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  std::string Name() {
    // Expat runs without namespace processing, so prefixes need no binding. One name picked twice
    // for an element's attributes makes a duplicate, which Expat marks not comparable.
    static const char* kNames[] = {"a", "w:p", "t", "r:id", "x-y", "_z", "b.c", "sst"};
    return kNames[Pick(8)];
  }

  void Text(std::string& out) {
    // "]x" keeps any run of these pieces from forming "]]>".
    static const char* kText[] = {"hello", " ", "&amp;", "&lt;", "&#65;", "&#x263A;", "\r\n", "\r", "caf\xC3\xA9", "]x", ">", "\t"};
    for (int n = Pick(4); n > 0; --n) out += kText[Pick(12)];
  }

  // Above depth four every element self-closes, so nesting stays at most six levels deep. The end
  // tag repeats the start's name.
  void Element(std::string& out, int depth) {
    std::string name = Name();
    out += "<" + name;
    for (int n = Pick(3); n > 0; --n) {
      const char quote = Pick(2) ? '"' : '\'';
      std::string value;
      Text(value);
      for (char& c : value)
        if (c == '"' || c == '\'') c = 'q';
      out += " " + Name() + "=" + quote + value + quote;
    }
    if (depth > 4 || Pick(4) == 0) {
      out += "/>";
      return;
    }
    out += ">";
    for (int n = Pick(4); n > 0; --n) {
      switch (Pick(5)) {
        case 0:
          Element(out, depth + 1);
          break;
        case 1:
          out += "<![CDATA[a<b&c]]>";
          break;
        case 2:
          out += "<!-- note -->";
          break;
        default:
          Text(out);
      }
    }
    out += "</" + name + ">";
  }

  std::mt19937 rng_;
};

// This checks the generator as much as the tokenizer: Expat must accept each comparable document
// before ours is asked.
TEST(XmlTokenizerAgainstExpat, GeneratedDocumentsAreWellFormedForBoth) {
  Generator gen(20261214);
  for (int i = 0; i < 2000; ++i) {
    std::string doc = gen.Document();
    Verdict e = Expat(doc);
    if (!e.comparable) continue;
    ASSERT_TRUE(e.wellFormed) << doc;
    ASSERT_TRUE(Ours(doc)) << doc;
  }
}

TEST(XmlTokenizerAgainstExpat, MutatedDocumentsGetTheSameVerdict) {
  Generator gen(7);
  int compared = 0, rejected = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string doc = gen.Mutate(gen.Document());
    Verdict e = Expat(doc);
    if (!e.comparable) continue;
    ++compared;
    if (!e.wellFormed) ++rejected;
    ASSERT_EQ(Ours(doc), e.wellFormed) << "input: " << doc;
  }
  // Both verdicts must be well represented for the comparison to mean something.
  EXPECT_GT(rejected, compared / 10);
  // Example: with 20000 compared, rejected must lie strictly between 2000 and 18000.
  EXPECT_LT(rejected, compared - compared / 10);
}

// Edge cases of declarations, comments, instructions, characters and names. "<a b='1' b='2'/>" is
// skipped as not comparable.
TEST(XmlTokenizerAgainstExpat, HandPickedInputsGetTheSameVerdict) {
  const std::string inputs[] = {
      "<a/>", "<a>", "", " ", "<a/><!---->", "<a><!----></a>", "<a><!---></a>", "<a><!-- a --->",
      "<?xml version=\"1.0\"?><a/>", " <?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\" standalone=\"yes\"?><a/>",
      "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", "<?xml?><a/>", "<?XML version=\"1.0\"?><a/>", "<a><?xml x?></a>",
      "<a><?pi?></a>", "<a><?pi x?></a>", "<a><?pix?></a>", "<a b='1' b='2'/>", "<a>&#x10FFFF;</a>", "<a>\xEF\xBF\xBE</a>",
      "<a>\xF4\x90\x80\x80</a>", "<a>\x7F</a>", "<a x='\t\n\r'/>", "<a/ >", "< a/>", "<a></a >", "<a></ a>", "<1/>",
      "<a>&amp</a>", "<a>& </a>", "<!DOCTYPE a><a/>", "<a/><!DOCTYPE a>", "<!DOCTYPE a SYSTEM \"x.dtd\"><a/>",
      "<a><![CDATA[]]></a>", "<a><![CDATA[x]]]></a>", "<a><![CDAT[x]]></a>", "\xEF\xBB\xBF<a/>", "<a>\r</a>",
      "<a:b:c/>", "<:a/>", "<a:/>", "<a\x01/>", "<a>\xC2\x85\xE2\x80\xA8</a>",
  };
  for (const auto& doc : inputs) {
    Verdict e = Expat(doc);
    if (!e.comparable) continue;
    EXPECT_EQ(Ours(doc), e.wellFormed) << "input: " << doc;
  }
}

}  // namespace
