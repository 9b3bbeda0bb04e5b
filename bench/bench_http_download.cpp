// Download of a 50 MB body from a loopback server: our client into a file, side by side with
// the curl program writing the same body with -o. Run with --benchmark_repetitions to compare.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tests/support/LoopbackServer.h"
#include "httpClient/Download.h"
#include "libwinlinux/HttpRoad.h"
#include "mirtavo64.h"
#include "platform/plugin/Plugin.h"

namespace {

// The benchmark links the static core: the HTTP client module is in the build's folder.
[[maybe_unused]] const bool kPluginsOfTheBuild = (platform::plugin::UsePluginFolder(MIRTAVO_PLUGIN_DIR), true);

constexpr size_t kBodySize = 50u * 1024 * 1024;

testsupport::LoopbackServer& Server() {
  static std::string body = [] {
    std::string b(kBodySize, '\0');
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + (i * 7 + (i >> 9)) % 26);
    return b;
  }();
  static std::string answer = testsupport::Response(200, body);
  static testsupport::LoopbackServer server(
      [](const testsupport::HttpRequest&, testsupport::Connection& c) { c.Send(answer); });
  return server;
}

std::string Target() { return (std::filesystem::temp_directory_path() / "mirtavo-bench-body.bin").string(); }

void OurClient(benchmark::State& state) {
  std::string url = Server().Url("/body.txt");
  httpClient::HttpClientConfig settings;
  for (auto _ : state) {
    std::filesystem::remove(Target());
    auto r = httpClient::GetLagerHttpFile(url, Target(), settings);
    if (r.err || r.bytes != static_cast<int64_t>(kBodySize)) state.SkipWithError("download failed");
  }
  std::filesystem::remove(Target());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

void CurlProgram(benchmark::State& state) {
  std::string command = "curl -s -o " + Target() + " " + Server().Url("/body.txt");
  for (auto _ : state) {
    std::filesystem::remove(Target());
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  }
  std::filesystem::remove(Target());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

// The whole address road: temporary file, download, conversion (no reader for the extension
// here, so the conversion is cut short), removal.
void AddressRoad(benchmark::State& state) {
  std::string temp = (std::filesystem::temp_directory_path() / "mirtavo-bench-tmp").string();
  Load(temp.c_str());
  std::string url = Server().Url("/body.bin");
  for (auto _ : state) {
    auto c = libwinlinux::httpFileToString(url, "", 0, "");
    benchmark::DoNotOptimize(c);
  }
  Unload();
  std::filesystem::remove_all(temp);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

BENCHMARK(OurClient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AddressRoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
