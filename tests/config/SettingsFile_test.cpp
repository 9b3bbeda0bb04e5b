// A settings file name that holds no regular file (a folder, a FIFO nobody writes to, a device),
// or one larger than the bound (a file under /proc never ends), is passed over: the defaults are
// used, Load returns and every call still answers in-band.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "config/BaseConfig.h"
#include "config/JsonFields.h"
#include "httpClient/HttpClientConfig.h"
#include "mirtavo64.h"
#include "support/TestSupport.h"

namespace {

// Keeps a broken build from holding up the suite; no outcome depends on it.
constexpr unsigned kGuardSeconds = 60;

struct Shape {
  const char* name;
  // Makes `path` hold something other than a regular file; false when it could not.
  bool (*make)(const std::string& path);
};

const Shape kShapes[] = {
    {"Folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0777) == 0; }},
    {"FifoWithoutWriter", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }},
    {"LinkToNullDevice", [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; }},
};

const char* const kFiles[] = {config::kBaseConfigFile, httpClient::kHttpConfigFile};

struct Case {
  Shape shape;
  const char* file;
};

std::string CaseName(const Case& c) {
  std::string file = c.file;
  return std::string(c.shape.name) + "_" + file.substr(0, file.find('.'));
}
void PrintTo(const Case& c, std::ostream* os) { *os << CaseName(c); }

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Shape& shape : kShapes)
    for (const char* file : kFiles) cases.push_back({shape, file});
  return cases;
}

// What the child found wrong, or "" when all held.
std::string CheckInside(const Case& c) {
  if (!c.shape.make(c.file)) return std::string("cannot make ") + c.file + ": " + std::strerror(errno);
  if (config::ReadSettingsFile(c.file).has_value()) return "the file was read";
  const config::BaseConfig base = config::LoadBaseConfig();
  const config::BaseConfig defaults;
  if (base.TempPath != defaults.TempPath || base.MaxSizeOfFileText != defaults.MaxSizeOfFileText ||
      base.ZipItemsCount != defaults.ZipItemsCount || base.TextFileExt != defaults.TextFileExt)
    return "the base settings are not the defaults";
  const httpClient::HttpClientConfig http = httpClient::LoadConfig();
  if (http.TransportTimeout != httpClient::HttpClientConfig{}.TransportTimeout ||
      http.MaxIdleConns != httpClient::HttpClientConfig{}.MaxIdleConns)
    return "the HTTP settings are not the defaults";

  Load("");
  std::string text = testsupport::Taken(ToString("missing.txt"));
  if (text != "@ErrCode:2") return "ToString gave " + text;
  const char* err = LastErr();
  if (!err || std::string(err) != "Open \"missing.txt\" error!") return std::string("LastErr gave ") + (err ? err : "null");
  text = testsupport::Taken(HttpToString("", ".txt", 0, ""));
  if (text.rfind("@ErrCode:", 0) != 0) return "HttpToString gave " + text;
  if (ToTextFile("missing.txt", "out.txt") != 2) return "ToTextFile did not give 2";
  Unload();
  return "";
}

// Runs `check` in a child process inside `dir` (a file made there cannot touch the suite's own
// folder, and a read that never ends is cut by the guard) and expects it to find nothing wrong.
void ExpectInChild(const std::string& dir, const std::function<std::string()>& check) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    ::alarm(kGuardSeconds);
    // Nothing may leave the child but through _exit: a throw would run the rest of the suite here.
    std::string wrong;
    try {
      wrong = ::chdir(dir.c_str()) == 0 ? check() : "cannot enter the folder";
    } catch (const std::exception& e) {
      wrong = std::string("thrown: ") + e.what();
    } catch (...) {
      wrong = "thrown";
    }
    (void)!::write(report[1], wrong.data(), wrong.size());
    ::_exit(wrong.empty() ? 0 : 1);
  }
  ::close(report[1]);
  std::string wrong;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) wrong.append(buffer, static_cast<size_t>(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child did not finish: "
                                 << (WIFSIGNALED(status) ? ::strsignal(WTERMSIG(status)) : "?");
  EXPECT_EQ(WEXITSTATUS(status), 0) << wrong;
  EXPECT_EQ(wrong, "");
}

class SettingsFileNotRegular : public ::testing::TestWithParam<Case> {};

TEST_P(SettingsFileNotRegular, IsIgnoredAndEveryCallAnswers) {
  testsupport::ScratchDir dir;
  ExpectInChild(dir.path(), [&] { return CheckInside(GetParam()); });
}

INSTANTIATE_TEST_SUITE_P(Shapes, SettingsFileNotRegular, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return CaseName(info.param); });

// Settings that both files would take, padded with blanks after the value to `size` bytes.
bool WriteSettings(const std::string& path, uint64_t size) {
  std::string json = R"({"zipItemsCount": 9, "maxIdleConns": 9})";
  if (size > json.size()) json.append(size - json.size(), ' ');
  std::ofstream out(path, std::ios::binary);
  out << json;
  return static_cast<bool>(out.flush());
}

struct SizeCase {
  const char* name;
  bool (*make)(const std::string& path);
  bool taken;  // whether the settings in it apply
  const char* file;
};

std::string SizeCaseName(const SizeCase& c) {
  std::string file = c.file;
  return std::string(c.name) + "_" + file.substr(0, file.find('.'));
}
void PrintTo(const SizeCase& c, std::ostream* os) { *os << SizeCaseName(c); }

std::vector<SizeCase> SizeCases() {
  const SizeCase shapes[] = {
      {"SmallFile", [](const std::string& p) { return WriteSettings(p, 0); }, true, nullptr},
      {"ExactlyAtTheLimit", [](const std::string& p) { return WriteSettings(p, config::kMaxSettingsFileBytes); }, true,
       nullptr},
      {"OneByteOverTheLimit",
       [](const std::string& p) { return WriteSettings(p, config::kMaxSettingsFileBytes + 1); }, false, nullptr},
      // a regular file whose status shows no size, and whose bytes do not end
      {"LinkToProcPagemap", [](const std::string& p) { return ::symlink("/proc/self/pagemap", p.c_str()) == 0; },
       false, nullptr},
  };
  std::vector<SizeCase> cases;
  for (const SizeCase& shape : shapes)
    for (const char* file : kFiles) {
      cases.push_back(shape);
      cases.back().file = file;
    }
  return cases;
}

// What the child found wrong, or "" when all held.
std::string CheckSizeInside(const SizeCase& c) {
  if (!c.make(c.file)) return std::string("cannot make ") + c.file + ": " + std::strerror(errno);
  if (config::ReadSettingsFile(c.file).has_value() != c.taken) return c.taken ? "the file was not read" : "the file was read";
  const bool base = std::string(c.file) == config::kBaseConfigFile;
  const int64_t zipItems = c.taken && base ? 9 : config::BaseConfig{}.ZipItemsCount;
  const int64_t idleConns = c.taken && !base ? 9 : httpClient::HttpClientConfig{}.MaxIdleConns;
  // Load reads both files again, as the host's first Load does.
  Load("");
  const auto current = config::Current();
  const auto http = httpClient::CurrentSettings();
  std::string wrong;
  if (current->ZipItemsCount != zipItems) wrong = "zipItemsCount is " + std::to_string(current->ZipItemsCount);
  else if (!http || http->MaxIdleConns != idleConns) wrong = "maxIdleConns is not " + std::to_string(idleConns);
  Unload();
  return wrong;
}

class SettingsFileSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SettingsFileSize, PastTheBoundCountsAsNoFile) {
  testsupport::ScratchDir dir;
  ExpectInChild(dir.path(), [&] { return CheckSizeInside(GetParam()); });
}

INSTANTIATE_TEST_SUITE_P(Sizes, SettingsFileSize, ::testing::ValuesIn(SizeCases()),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return SizeCaseName(info.param); });

}  // namespace
