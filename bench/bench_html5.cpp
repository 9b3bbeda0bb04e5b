// Parse speed on a large generated page of ordinary markup (paragraphs, links, lists, tables,
// entities, inline formatting, some misnesting).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/html5/Tree.h"

namespace {

std::string LargePage() {
  std::string page = "<!DOCTYPE html><html><head><title>Report &amp; notes</title>"
                     "<style>body { margin: 0 }</style></head><body>";
  for (int i = 0; i < 4000; ++i) {
    std::string n = std::to_string(i);
    page += "<div class=\"section\" id=\"s" + n + "\"><h2>Section " + n + "</h2>"
            "<p>Some <b>bold</b> and <i>italic</i> text with a <a href=\"/page?id=" + n +
            "&amp;x=1\">link</a> &copy; 2024 &mdash; caf&eacute; &#x263A;.</p>"
            "<ul><li>one<li>two<li>three</ul>"
            "<table><tr><th>Name<th>Value<tr><td>a<td>" + n + "<tr><td>b<td><b>x</td></table>"
            "<p>Misnested <b>bold <i>both</b> italic</i> end.<br>Line two.</div>\n";
  }
  return page + "</body></html>";
}

void BM_ParseLargePage(benchmark::State& state) {
  std::string page = LargePage();
  for (auto _ : state) {
    platform::html5::Document doc = platform::html5::Parse(page);
    benchmark::DoNotOptimize(doc.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ParseLargePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
