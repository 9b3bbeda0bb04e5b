// Throughput of the batch with 1, 2, 4 and 8 workers against the same documents converted one
// by one with ToTextFile on one thread, and the ceiling the machine allows the batch: the same
// loop split over N threads. The CPU column is the whole process's, workers included. The
// documents are 2,000 copies of one file: by default a generated plain-text page;
// MIRTAVO_BENCH_DOC names another document to copy instead.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mirtavo64.h"

namespace {

constexpr int kDocuments = 2000;

struct Corpus {
  std::filesystem::path root;
  std::vector<std::string> inputs, outputs;

  Corpus() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mirtavo-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    root = tmpl;
    std::filesystem::create_directory(root / "out");
    std::string source;
    std::string ext = ".txt";
    if (const char* doc = std::getenv("MIRTAVO_BENCH_DOC")) {
      source = doc;
      ext = std::filesystem::path(doc).extension().string();
    } else {
      source = (root / "page.txt").string();
      std::ofstream page(source, std::ios::binary);
      for (int line = 0; line < 80; ++line) page << "Line " << line << " of a small plain-text document for the batch.\n";
    }
    for (int i = 0; i < kDocuments; ++i) {
      std::string in = (root / ("doc" + std::to_string(i) + ext)).string();
      std::filesystem::copy_file(source, in, std::filesystem::copy_options::overwrite_existing);
      inputs.push_back(in);
      outputs.push_back((root / "out" / ("doc" + std::to_string(i) + ".txt")).string());
    }
    Load((root / "tmp").string().c_str());
  }
  ~Corpus() {
    Unload();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Corpus& Docs() {
  static Corpus corpus;
  return corpus;
}

void BM_OneByOne(benchmark::State& state) {
  Corpus& docs = Docs();
  for (auto _ : state) {
    for (int i = 0; i < kDocuments; ++i) benchmark::DoNotOptimize(ToTextFile(docs.inputs[i].c_str(), docs.outputs[i].c_str()));
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}
BENCHMARK(BM_OneByOne)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Share `part` of `parts`: every parts-th document from the part-th on.
void ConvertShare(Corpus& docs, int part, int parts) {
  for (int i = part; i < kDocuments; i += parts) (void)ToTextFile(docs.inputs[i].c_str(), docs.outputs[i].c_str());
}

void BM_CeilingThreads(benchmark::State& state) {
  Corpus& docs = Docs();
  const int parts = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<std::thread> loops;
    for (int part = 0; part < parts; ++part) loops.emplace_back(ConvertShare, std::ref(docs), part, parts);
    for (auto& loop : loops) loop.join();
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}
BENCHMARK(BM_CeilingThreads)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();


void BM_Batch(benchmark::State& state) {
  Corpus& docs = Docs();
  AsyncMaxProcs(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    for (int i = 0; i < kDocuments; ++i) AddTask(docs.inputs[i].c_str(), docs.outputs[i].c_str());
    if (AsyncStart() != 1) state.SkipWithError("AsyncStart did not start");
    AsyncWait();
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}
BENCHMARK(BM_Batch)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
