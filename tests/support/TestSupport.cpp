/*
 * Test helpers built on the standard library, zlib and /proc: a scratch folder removed on
 * destruction, whole-file reads, zlib compression in raw or gzip framing, taking back strings the
 * library returned, and polling for a child process to end. A namespace-scope initializer points
 * the static core at the build's plug-in folder when the test program starts. Each helper is
 * independent of the others, apart from ProcessEndsWithin reading the stat file through ReadFile.
 */
#include "support/TestSupport.h"

#include <signal.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "mirtavo64.h"
#include "platform/plugin/Plugin.h"

namespace testsupport {
namespace {

// The tests link the static core, whose own folder is the test program's: point it at the
// build's plug-in modules before any test converts a PDF or fetches an address.
[[maybe_unused]] const bool kPluginsOfTheBuild = (platform::plugin::UsePluginFolder(MIRTAVO_PLUGIN_DIR), true);

}  // namespace

ScratchDir::ScratchDir() {
  // mkdtemp replaces the six X's in place, so the name is built in the system temporary folder and
  // edited through data().
  std::string tmpl = (std::filesystem::temp_directory_path() / "mirtavo-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

// The error_code overload never throws from the destructor; a folder that is already gone or only
// partly removable is ignored.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Creating the parent folders first lets `name` hold subfolders such as "a/b.txt".
std::string ScratchDir::Write(std::string_view name, std::string_view bytes) const {
  std::string path = path_ + "/" + std::string(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The output is sized from deflateBound plus slack, so one Z_FINISH call can finish the whole
// stream and total_out gives the exact length.
std::string Deflate(const std::string& plain, int windowBits, int memLevel) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, memLevel, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, plain.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// In zlib a windowBits of 31 is the 15-bit window plus 16, which asks for a gzip header and
// trailer; memLevel 9 is zlib's largest.
std::string Gzip(const std::string& plain) { return Deflate(plain, 31, 9); }

std::string Taken(char* returned) {
  std::string text = returned ? returned : "(null)";
  FreeString(returned);
  return text;
}

// Checks every 10 ms and tests the limit only after the checks, so a limit of 0 still checks once;
// with 25, checks run at 0, 10, 20 and 30 ms before giving up.
bool ProcessEndsWithin(int pid, int limitMs) {
  for (int waited = 0;; waited += 10) {
    // Signal 0 only probes the process; any failure is taken as the process being gone.
    if (::kill(pid, 0) != 0) return true;
    // The state follows the parenthesised command name in /proc/PID/stat.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The last ')' is used because the command name may itself hold parentheses; the state letter
    // sits two bytes after it, past the space.
    const size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
    if (waited >= limitMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string Fixture(std::string_view relative) { return std::string(MIRTAVO_FIXTURES) + "/" + std::string(relative); }

}  // namespace testsupport
