#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileText/TextReader.h"
#include "util/Files.h"

namespace fileText {
namespace {

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

errorsXe::Error ReadWholeFile(const std::string& path, std::string& out) {
  OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd() < 0) return errorsXe::Error::Plain(util::SystemMessage("open", path, errno));
  struct stat info {};
  if (::fstat(file.fd(), &info) == 0 && info.st_size > 0) {
    CheckTextSize(static_cast<size_t>(info.st_size));
    out.reserve(static_cast<size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errorsXe::Error::Plain(util::SystemMessage("read", path, errno));
    if (got == 0) return {};
    out.append(buffer, static_cast<size_t>(got));
    CheckTextSize(out.size());
  }
}

}  // namespace fileText
