/*
 * Creates temporary files and folders by trying a wanted name, then name_1, name_2 and so on,
 * until the system creates one. Each result is held in a move-only guard that deletes it when the
 * guard is destroyed. CreateFirstFree runs the loop for both kinds: a path lambda numbers the
 * name, and a make lambda creates it exclusively and fills the caller's guard. Moving a guard
 * empties the source, so only one guard removes a given path.
 */
#include "platform/tempfile/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "util/Files.h"
#include "util/Text.h"

namespace platform::tempfile {

namespace {
// Bound on the numbered names tried, so a folder crowded with clashes ends in an error rather than
// a long loop.
constexpr int kMaxClashes = 10000;

// Tries the names pathAt(0), pathAt(1), ... until `make` creates one; a failure other than a
// taken name ends the search. `op` and `kind` word the errors.
template <typename PathAt, typename Make>
errorsXe::Error CreateFirstFree(PathAt&& pathAt, Make&& make, const char* op, const std::string& wanted,
                                const char* kind) {
  for (int n = 0; n < kMaxClashes; ++n) {
    std::string path = pathAt(n);
    if (make(path)) return {};
    // errno is read straight after the failed make call. Only EEXIST, a taken name, moves on to
    // the next number; any other failure, such as a missing folder, stops at once.
    if (errno != EEXIST) return errorsXe::Error::Plain(util::SystemMessage(op, path, errno));
  }
  return errorsXe::Error::Plain(std::string(op) + " " + wanted + ": too many " + kind + " of that name");
}
}  // namespace

std::string PathUnder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

TempFile::~TempFile() { Remove(); }

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_), failed_(other.failed_) {
  other.path_.clear();
  other.fd_ = -1;
  other.failed_ = false;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The guard's own file goes first, so assigning over a live guard does not leave its file or
    // descriptor behind.
    Remove();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    failed_ = other.failed_;
    other.path_.clear();
    other.fd_ = -1;
    other.failed_ = false;
  }
  return *this;
}

errorsXe::Error TempFile::Create(const std::string& folder, const std::string& name, TempFile& out) {
  const std::string_view ext = util::PathExt(name);
  // The extension is split off so the number goes before it: 'a.b.txt' becomes stem 'a.b' and ext
  // '.txt', and a second try is 'a.b_1.txt'.
  return Create(folder, name.substr(0, name.size() - ext.size()), std::string(ext), out);
}

errorsXe::Error TempFile::Create(const std::string& folder, const std::string& stem, const std::string& ext,
                                 TempFile& out) {
  return CreateFirstFree(
      [&](int n) { return PathUnder(folder, stem + (n == 0 ? std::string() : "_" + std::to_string(n)) + ext); },
      [&](std::string& path) {
        // O_EXCL makes open fail with EEXIST on a taken name, which is what CreateFirstFree
        // retries on. O_NOFOLLOW refuses a symbolic link as the last path component.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        // Assigning a fresh guard first removes whatever file `out` held before.
        out = TempFile();
        out.path_ = std::move(path);
        out.fd_ = fd;
        return true;
      },
      "open", PathUnder(folder, stem + ext), "files");
}

errorsXe::Error TempFile::Write(std::string_view bytes) {
  if (int err = util::WriteAll(fd_, bytes)) {
    // failed_ stays set after a failed write, so a caller can learn later that the bytes did not
    // all reach the file.
    failed_ = true;
    return errorsXe::Error::Plain(util::SystemMessage("write", path_, err));
  }
  return {};
}

errorsXe::Error TempFile::Close() {
  if (int err = util::CloseFd(fd_)) {
    failed_ = true;
    return errorsXe::Error::Plain(util::SystemMessage("close", path_, err));
  }
  return {};
}

void TempFile::Remove() {
  // Errors from close and unlink are ignored, since this also runs in the destructor. Emptying
  // both fields makes a second call do nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

TempDir::~TempDir() { Remove(); }

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

errorsXe::Error TempDir::Create(const std::string& folder, const std::string& name, TempDir& out) {
  return CreateFirstFree(
      [&](int n) { return PathUnder(folder, n == 0 ? name : name + "_" + std::to_string(n)); },
      [&](std::string& path) {
        // mkdir also fails with EEXIST on a taken name, so the same retry applies.
        if (::mkdir(path.c_str(), 0777) != 0) return false;
        out = TempDir();
        out.path_ = std::move(path);
        return true;
      },
      "mkdir", PathUnder(folder, name), "folders");
}

void TempDir::Remove() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code form keeps remove_all from throwing, which matters in the destructor; a folder
  // that cannot be deleted is left.
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}

std::string TempStamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto since = when.time_since_epoch();
  auto secs = floor<seconds>(since);
  std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm local{};
  localtime_r(&t, &local);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::string stamp(buf);
  // Tenths of a millisecond, cut, not rounded.
  auto frac = duration_cast<microseconds>(since - secs).count() / 100;
  // E.g. 123456 microseconds gives 1234 and '.1234'; 500000 gives 5000, trimmed to '.5'; 50 gives
  // 0 and no fraction at all.
  if (frac > 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(frac));
    std::string f(digits);
    while (!f.empty() && f.back() == '0') f.pop_back();
    stamp += "." + f;
  }
  return stamp;
}

}  // namespace platform::tempfile
