// XML tokenizer throughput against expat on the same large worksheet (about 120 MB), in one
// run. Both sides see every start tag's attributes and every piece of character data, decoded.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

#include "platform/xml/Tokenizer.h"

namespace {

// Built once, on first call, so both benchmarks parse the same bytes and building it is never
// timed.
const std::string& Worksheet() {
  static const std::string doc = [] {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>";
    // Rows are added until the text reaches 125,829,120 bytes. Each row has four cells: a plain
    // value, a styled number, an inline string with an entity, and a formula with its value.
    for (int r = 1; out.size() < 120u * 1024 * 1024; ++r) {
      const std::string n = std::to_string(r);
      out += "<row r=\"" + n + "\" spans=\"1:4\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r % 5000) +
             "</v></c><c r=\"B" + n + "\" s=\"1\"><v>" + n + ".25</v></c><c r=\"C" + n +
             "\" t=\"inlineStr\"><is><t>Item &amp; note " + n + "</t></is></c><c r=\"D" + n +
             "\"><f>B" + n + "*2</f><v>" + std::to_string(r * 2) + ".5</v></c></row>\r\n";
    }
    out += "</sheetData></worksheet>";
    return out;
  }();
  return doc;
}

void OurTokenizer(benchmark::State& state) {
  const std::string& doc = Worksheet();
  // Kept outside the loop so its capacity is reused; it is cleared before each AppendText, so its
  // size is that token's text alone.
  std::string text;
  for (auto _ : state) {
    platform::xml::Tokenizer tok(doc);
    size_t attrBytes = 0, textBytes = 0;
    while (tok.Next()) {
      if (tok.kind() == platform::xml::TokenKind::kStart) {
        // Sums name and raw-value sizes, matching expat's handler, which adds the name and value
        // lengths of each attribute.
        for (const auto& a : tok.attributes()) attrBytes += a.local.size() + a.raw.size();
      } else if (tok.kind() == platform::xml::TokenKind::kCharData) {
        text.clear();
        tok.AppendText(text);
        textBytes += text.size();
      }
    }
    // Next returns false both at the end and on an error; only an "EOF" error means the whole
    // document was read.
    if (tok.error().message() != "EOF") state.SkipWithError("tokenizer failed");
    benchmark::DoNotOptimize(attrBytes);
    benchmark::DoNotOptimize(textBytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

// Passed as expat's user data so that the capture-free callbacks can add to it.
struct ExpatCounts {
  size_t attrBytes = 0, textBytes = 0;
};

void Expat(benchmark::State& state) {
  const std::string& doc = Worksheet();
  for (auto _ : state) {
    ExpatCounts counts;
    // A new parser on each pass, freed at the end, as the tokenizer is made anew on each pass.
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &counts);
    XML_SetElementHandler(
        p,
        [](void* user, const XML_Char*, const XML_Char** atts) {
          auto* c = static_cast<ExpatCounts*>(user);
          // atts is a null-ended array of name and value pairs, so it steps by two.
          for (; *atts; atts += 2) c->attrBytes += std::char_traits<char>::length(atts[0]) + std::char_traits<char>::length(atts[1]);
        },
        [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(p, [](void* user, const XML_Char*, int len) {
      // expat may hand one run of text over several calls; the lengths add up.
      static_cast<ExpatCounts*>(user)->textBytes += static_cast<size_t>(len);
    });
    // The whole document in one final call; its 120 MB fits in an int.
    if (XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1) != XML_STATUS_OK) state.SkipWithError("expat failed");
    XML_ParserFree(p);
    benchmark::DoNotOptimize(counts.attrBytes);
    benchmark::DoNotOptimize(counts.textBytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

// Each side runs for at least three seconds.
BENCHMARK(OurTokenizer)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(Expat)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
