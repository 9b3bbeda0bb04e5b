// DOC and PPT extraction against the peers on the same generated documents, whole process per
// run: our minimal host (examples/mirtavo_print) beside antiword, catdoc and catppt, plus the
// readers in process. The documents are written once by tests/fixtures/ole/make_fixtures.py.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fileText/doc/DocText.h"
#include "fileText/ppt/PptReader.h"

namespace {

const std::string kDir = std::filesystem::temp_directory_path().string() + "/mirtavo-bench-ole";
const std::string kDoc = kDir + "/big.doc";
const std::string kDocUnicode = kDir + "/big-unicode.doc";
const std::string kPpt = kDir + "/big.ppt";

std::string Host() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "examples" / "mirtavo_print").string();
}

void Prepare() {
  static bool done = [] {
    std::filesystem::create_directories(kDir);
    const std::string script = std::string(MIRTAVO_SOURCE_DIR) + "/tests/fixtures/ole/make_fixtures.py";
    // About 19 MB each: one-byte text in a piece per paragraph, and 16-bit text in large
    // pieces; and 8000 slides.
    std::string cmd = "python3 " + script + " --big " + kDoc + " 92000 && python3 " + script + " --big-unicode " +
                      kDocUnicode + " 57500 && python3 " + script + " --big-ppt " + kPpt + " 8000";
    return std::system(cmd.c_str()) == 0;
  }();
  if (!done) std::abort();
}

void Process(benchmark::State& state, const std::string& command) {
  Prepare();
  // A peer that crashes on a run is counted, not fatal: antiword does so now and then on
  // these minimal documents.
  int failed = 0;
  for (auto _ : state)
    if (std::system((command + " > /dev/null 2>&1").c_str()) != 0) ++failed;
  state.counters["failed"] = failed;
}

void BM_DocInProcess(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    fileText::DocText reader;
    auto r = reader.ToText(kDoc);
    benchmark::DoNotOptimize(r.text.data());
  }
}
void BM_PptInProcess(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    fileText::PptReader reader;
    auto r = reader.ToText(kPpt);
    benchmark::DoNotOptimize(r.text.data());
  }
}

BENCHMARK(BM_DocInProcess)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Process, doc_mirtavo_print, Host() + " " + kDoc)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Process, doc_antiword, "antiword " + kDoc)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Process, doc_catdoc, "catdoc " + kDoc)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Process, doc16_mirtavo_print, Host() + " " + kDocUnicode)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Process, doc16_antiword, "antiword " + kDocUnicode)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PptInProcess)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Process, ppt_mirtavo_print, Host() + " " + kPpt)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Process, ppt_catppt, "catppt " + kPpt)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
