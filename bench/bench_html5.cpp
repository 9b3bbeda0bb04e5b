// Parse speed on a large generated page of ordinary markup (paragraphs, links, lists, tables,
// entities, inline formatting, some misnesting), side by side with gumbo on the same page when
// its shared library (Debian libgumbo1) can be loaded.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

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

// gumbo through dlopen, so that the build needs neither its headers nor its library.
struct Gumbo {
  using Parse = void* (*)(const void* options, const char* buffer, size_t length);
  using Destroy = void (*)(const void* options, void* output);
  void* handle = dlopen("libgumbo.so.1", RTLD_NOW);
  const void* options = handle ? dlsym(handle, "kGumboDefaultOptions") : nullptr;
  Parse parse = handle ? reinterpret_cast<Parse>(dlsym(handle, "gumbo_parse_with_options")) : nullptr;
  Destroy destroy = handle ? reinterpret_cast<Destroy>(dlsym(handle, "gumbo_destroy_output")) : nullptr;
  bool ok() const { return options && parse && destroy; }
};

void BM_GumboLargePage(benchmark::State& state) {
  static Gumbo gumbo;
  if (!gumbo.ok()) {
    state.SkipWithError("libgumbo.so.1 not found");
    return;
  }
  std::string page = LargePage();
  for (auto _ : state) {
    void* out = gumbo.parse(gumbo.options, page.data(), page.size());
    benchmark::DoNotOptimize(out);
    gumbo.destroy(gumbo.options, out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_GumboLargePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
