// Text-file loading inside the library, without the C boundary: LoadEncodingStr over the
// inputs that bench/make_bench_inputs.py writes into $MIRTAVO_BENCH_INPUTS (bench_text.sh
// runs it beside iconv on the same files), and the in-memory GBK decoder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/charset/Charset.h"
#include "util/Encoding.h"

namespace {

std::string InputPath(const char* name) {
  const char* folder = std::getenv("MIRTAVO_BENCH_INPUTS");
  return std::string(folder ? folder : ".") + "/" + name;
}

void LoadTextFile(benchmark::State& state, const char* name) {
  const std::string path = InputPath(name);
  size_t bytes = 0;
  for (auto _ : state) {
    util::LoadedText text = util::LoadEncodingStr(path, true);
    if (!text.err.ok()) {
      state.SkipWithError(text.err.message().c_str());
      return;
    }
    bytes = text.text.size();
    benchmark::DoNotOptimize(text.text.data());
  }
  state.counters["text_bytes"] = static_cast<double>(bytes);
}

void GbkInMemory(benchmark::State& state) {
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += "\xC4\xE3\xBA\xC3 abc \xA1\xA1";
  for (auto _ : state) benchmark::DoNotOptimize(platform::charset::GbkToUtf8(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

BENCHMARK_CAPTURE(LoadTextFile, utf8, "utf8.txt")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(LoadTextFile, utf16le, "utf16le.txt")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(LoadTextFile, gbk, "gbk.txt")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(LoadTextFile, cp1252, "cp1252.txt")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GbkInMemory)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
