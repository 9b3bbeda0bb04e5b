/*
 * Small POSIX helpers whose failures come back either as errno values or as errorsXe::Error built
 * by SystemMessage. CreateDir runs its path through NormalizeSeparators and then makes each level
 * in turn. AppenUtf8ToFile asks FileExist whether the file is new, which decides whether the mark
 * is written first. WriteAll and CloseFd hold the retry loops, so their callers need none.
 */
#include "util/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace util {

bool FileExist(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return true;
  // Any failure other than ENOENT, such as EACCES on a parent folder, counts as existing.
  return errno != ENOENT;
}

std::string SystemMessage(std::string_view op, std::string_view path, int err) {
  std::string msg(op);
  msg += ' ';
  msg += path;
  msg += ": ";
  msg += std::strerror(err);
  return msg;
}

std::string NormalizeSeparators(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write of zero bytes would otherwise repeat without end.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int CloseFd(int& fd) {
  if (fd < 0) return 0;
  int rc = ::close(fd);
  fd = -1;
  if (rc != 0 && errno != EINTR) return errno;
  return 0;
}

errorsXe::Error CreateDir(const std::string& path) {
  const std::string folder = NormalizeSeparators(path);
  // Each level from the top down; one that is there already is passed.
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string level = folder.substr(0, end);
    if (!level.empty() && ::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST)
      return errorsXe::Error::Plain(SystemMessage("mkdir", level, errno));
    if (end == std::string::npos) return {};
  }
}

errorsXe::Error AppenUtf8ToFile(const std::string& path, std::string_view text) {
  // lstat sees a link that points nowhere as existing, so the open below runs without O_CREAT,
  // fails and is reported.
  bool existed = FileExist(path);
  int fd = existed ? ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)
                   : ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return errorsXe::Error::Plain(SystemMessage("open", path, errno));
  // Only opening is reported: a failed mark still lets the text be tried.
  if (!existed) (void)WriteAll(fd, "\xEF\xBB\xBF");
  (void)WriteAll(fd, text);
  ::close(fd);
  return {};
}

}  // namespace util
