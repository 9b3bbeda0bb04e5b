/*
 * Maps a file read-only and fully populated, or reads it whole where it is empty, not regular or
 * cannot be mapped; the destructor unmaps.
 */
#include "fileText/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileText/TextReader.h"
#include "util/Files.h"

namespace fileText {

MappedFile::~MappedFile() {
  if (mapped_) ::munmap(const_cast<char*>(mapped_), size_);
}

errorsXe::Error MappedFile::Open(const std::string& path) {
  // Closes the descriptor on every way out, a throw from CheckTextSize too; an established mapping
  // does not need it kept open.
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  } file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return errorsXe::Error::Plain(util::SystemMessage("open", path, errno));
  struct stat info {};
  // A failed fstat, a non-regular file or an empty one skips the mapping and goes to
  // ReadWholeFile, which fills read_ under the text cap.
  if (::fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const size_t size = static_cast<size_t>(info.st_size);
    CheckTextSize(size);
    // Populated at once: one call instead of a fault for every page.
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fd, 0);
    if (at != MAP_FAILED) {
      mapped_ = static_cast<const char*>(at);
      size_ = size;
      return {};
    }
  }
  return ReadWholeFile(path, read_);
}

}  // namespace fileText
