// Opening the ZIP archives named on the command line (made by bench_zip_open.sh): time per open,
// and the bytes and read calls one open costs, as the kernel counts this process's reads
// (/proc/self/io).
// Usage: bench_zip_open [benchmark flags] ARCHIVE...
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../tests/support/ProcessReads.h"
#include "platform/zip/ZipArchive.h"

namespace {

void Open(benchmark::State& state, const std::string& path) {
  // One open counted on its own.
  errorsXe::Error err;
  const testsupport::ProcessReads reads = testsupport::ReadsOf([&] {
    std::unique_ptr<platform::zip::Archive> archive;
    err = platform::zip::Archive::Open(path, archive);
  });
  if (err) {
    state.SkipWithError(err.message().c_str());
    return;
  }
  for (auto _ : state) {
    std::unique_ptr<platform::zip::Archive> archive;
    errorsXe::Error opened = platform::zip::Archive::Open(path, archive);
    benchmark::DoNotOptimize(opened);
    benchmark::DoNotOptimize(archive.get());
  }
  state.counters["bytes_read"] = static_cast<double>(reads.bytes);
  state.counters["read_calls"] = static_cast<double>(reads.calls);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    benchmark::RegisterBenchmark(("Open/" + std::filesystem::path(path).filename().string()).c_str(),
                                 [path](benchmark::State& state) { Open(state, path); });
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
