// HTML to text on one large page, side by side in one run: our reader in process, our library
// as a whole process (the example host), and the peers `w3m -dump` and `html2text` as whole
// processes. Peers that are not installed are skipped. The page is generated once into a
// temporary folder (navigation lists, paragraphs with inline markup and links, tables,
// quotations, preformatted blocks, scripts and styles), or taken from the file that
// MIRTAVO_BENCH_PAGE names.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fileText/htmlXe/HtmlReader.h"

// Passed to posix_spawnp so that each child starts with this process's environment.
extern char** environ;

namespace {

// Appends whole blocks until the page reaches targetBytes; the size is checked only between
// blocks, so the page overshoots by up to one block plus the closing tags. The fixed seed gives
// the same page on every run.
std::string MakePage(size_t targetBytes) {
  std::mt19937 rng(42);
  const char* words[] = {"alpha", "beta", "gamma", "delta", "report", "market", "energy", "data", "river",
                         "system", "value", "price", "north", "open", "city", "people", "table", "line"};
  // The sizeof quotient is the number of entries in words (18), so any word can be drawn.
  auto word = [&] { return std::string(words[rng() % (sizeof words / sizeof *words)]); };
  auto sentence = [&](int n) {
    std::string s;
    // Joins n words with single spaces and no leading space; sentence(3) yields three words and
    // two spaces.
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + word();
    return s;
  };
  std::string page =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Bench page</title>"
      "<style>body{font:12px sans-serif} td{padding:2px}</style>"
      "<script>var x = 1; if (x < 2) { document.title = 'a'; }</script></head><body>";
  while (page.size() < targetBytes) {
    page += "<div class=\"nav\"><ul>";
    for (int i = 0; i < 8; ++i) page += "<li><a href=\"/p/" + std::to_string(rng() % 1000) + "\">" + word() + "</a></li>";
    page += "</ul></div><h2>" + sentence(4) + "</h2>";
    for (int p = 0; p < 6; ++p) {
      page += "<p>" + sentence(12) + " <b>" + word() + "</b> " + sentence(8) + " <a href=\"http://example.org/" +
              word() + "\">" + sentence(2) + "</a>, <i>" + word() + "</i> &amp; " + sentence(10) + ".</p>";
    }
    page += "<table><thead><tr><th>Name</th><th>Value</th><th>Note</th></tr></thead><tbody>";
    for (int r = 0; r < 10; ++r)
      page += "<tr><td>" + word() + "</td><td>" + std::to_string(rng() % 100000) + "</td><td>" + sentence(3) +
              "</td></tr>";
    page += "</tbody></table><blockquote><p>" + sentence(40) + "</p></blockquote>";
    page += "<pre>  code " + word() + "\n    more " + word() + "\n</pre>";
    // The "<p>" inside the script's string literal becomes a paragraph only if script content is
    // parsed as markup rather than skipped.
    page += "<script>for (var i = 0; i < 10; i++) { console.log('<p>' + i); }</script>";
  }
  return page + "</body></html>";
}

// dir stays empty when MIRTAVO_BENCH_PAGE names the page, so the destructor removes only a folder
// this fixture made.
struct Fixture {
  std::filesystem::path dir;
  std::string page;
  std::string buildDir;
  Fixture() {
    if (const char* given = std::getenv("MIRTAVO_BENCH_PAGE")) {
      page = given;
    } else {
      // The process id in the folder name keeps two runs at once from writing the same page.
      dir = std::filesystem::temp_directory_path() / ("bench_html_" + std::to_string(getpid()));
      std::filesystem::create_directories(dir);
      page = (dir / "page.html").string();
      // 8u << 20 is 8,388,608 bytes, the size MakePage grows the page to.
      std::ofstream(page, std::ios::binary) << MakePage(8u << 20);
    }
    // Two parents up from the running benchmark's own path is the build folder, where the example
    // host and the shared library are looked for.
    buildDir = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
  }
  ~Fixture() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

// A function-local static, so the page is written once, on first use, and removed at exit.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// Runs a program with its output thrown away; false when it could not be started.
bool Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both stdout and stderr go to /dev/null, so the children's text neither reaches the terminal
  // nor mixes with the report.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A nonzero rc means no child was started, so there is nothing to wait for.
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // Success needs a normal exit with status 0; a child ended by a signal counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_HtmlReaderInProcess(benchmark::State& state) {
  const std::string& page = Shared().page;
  for (auto _ : state) {
    // A new reader on each pass, so nothing carries over from one pass to the next.
    auto result = fileText::htmlXe::HtmlReader().ToText(page);
    benchmark::DoNotOptimize(result.text.data());
  }
  // The rate uses the page's size on disk, the same figure the process benchmarks use, so the
  // rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(page)));
}

void RunProcess(benchmark::State& state, const std::vector<std::string>& argv) {
  const std::string& page = Shared().page;
  // One untimed first run: a program that cannot start or fails is skipped here, and that is how
  // peers that are not installed drop out.
  if (!Run(argv)) {
    state.SkipWithError(("cannot run " + argv[0]).c_str());
    return;
  }
  // The timed runs do not check their results.
  for (auto _ : state) Run(argv);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(page)));
}

void BM_LibraryProcess(benchmark::State& state) {
  const Fixture& f = Shared();
  RunProcess(state, {f.buildDir + "/examples/mirtavo_print", f.page, f.buildDir + "/src/libmirtavo64.so"});
}

void BM_W3mDump(benchmark::State& state) {
  RunProcess(state, {"w3m", "-dump", "-O", "UTF-8", "-T", "text/html", Shared().page});
}

void BM_Html2text(benchmark::State& state) { RunProcess(state, {"html2text", "-utf8", Shared().page}); }

}  // namespace

// Real time, because the process benchmarks spend their time in children, which this process's CPU
// time would not show.
BENCHMARK(BM_HtmlReaderInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_W3mDump)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Html2text)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
