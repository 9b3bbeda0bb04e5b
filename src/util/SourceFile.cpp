/*
 * SourceFile reads a path through a non-blocking descriptor and counts position_ against limit_.
 * Open must come first: it sets fd_ and throws at once when the status already shows more than the
 * limit. Read checks the count again after each read, SeekTo resets it to the offset, and
 * ThrowTooLarge reports either the status size or the count.
 */
#include "util/SourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "errorsXe/Fault.h"
#include "util/Files.h"

namespace util {
namespace {

int64_t AsSigned(uint64_t value) {
  // Clamps to INT64_MAX, so kNoSourceLimit is reported as that value rather than as a negative
  // number.
  return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

}  // namespace

SourceFile::~SourceFile() {
  if (fd_ >= 0) ::close(fd_);
}

errorsXe::Error SourceFile::Open() {
  fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return errorsXe::Error::Plain(SystemMessage("open", path_, errno));
  struct stat st;
  if (::fstat(fd_, &st) == 0 && st.st_size > 0 && static_cast<uint64_t>(st.st_size) > limit_) ThrowTooLarge();
  return {};
}

long SourceFile::Read(char* buffer, size_t size, errorsXe::Error& err) {
  // One byte past the limit tells that the source passed it.
  const uint64_t room = limit_ - std::min(position_, limit_);
  // Limit 100, position 90, size 4096: room is 10, so 11 bytes are asked for; if all 11 arrive,
  // position 101 passes the limit and Read throws.
  if (room < size) size = static_cast<size_t>(room) + 1;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) {
      position_ += static_cast<uint64_t>(n);
      if (position_ > limit_) ThrowTooLarge();
      return static_cast<long>(n);
    }
    if (errno == EINTR) continue;
    err = errorsXe::Error::Plain(SystemMessage("read", path_, errno));
    return -1;
  }
}

errorsXe::Error SourceFile::SeekTo(size_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
    return errorsXe::Error::Plain(SystemMessage("seek", path_, errno));
  // The count restarts at the offset, so the limit bounds the end position in the file, not the
  // number of bytes read.
  position_ = offset;
  return {};
}

bool SourceFile::IsRegular() const {
  struct stat st;
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

size_t SourceFile::SizeHint(size_t offset) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0 || st.st_size <= 0) return 0;
  const uint64_t size = std::min(static_cast<uint64_t>(st.st_size), limit_);
  return size <= offset ? 0 : static_cast<size_t>(size - offset);
}

void SourceFile::ThrowTooLarge() const {
  struct stat st;
  // When the status size is below the count, as for a file that grew or one that shows 0, the
  // count is reported and shown is false.
  const bool shown = ::fstat(fd_, &st) == 0 && st.st_size > 0 && static_cast<uint64_t>(st.st_size) >= position_;
  const uint64_t size = shown ? static_cast<uint64_t>(st.st_size) : position_;
  throw errorsXe::SourceTooLarge(AsSigned(size), AsSigned(limit_), shown);
}

}  // namespace util
