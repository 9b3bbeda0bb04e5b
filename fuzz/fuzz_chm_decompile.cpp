// The help-file unpacker's extraction over arbitrary bytes, written into a scratch folder that
// is removed after every run.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Extract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int memory = ::memfd_create("chm", MFD_CLOEXEC);
  if (memory < 0) return 0;
  for (size_t done = 0; done < size;) {
    const ssize_t put = ::write(memory, data + done, size - done);
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  char folder[] = "chm-out-XXXXXX";
  if (::mkdtemp(folder)) {
    const int folderFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
      chmdecompile::Limits limits;
      limits.maxFileBytes = 1 << 20;
      limits.maxTotalBytes = 8 << 20;
      limits.maxFiles = 1000;
      chmdecompile::Report report;
      (void)chmdecompile::Extract("/proc/self/fd/" + std::to_string(memory), folderFd, limits, report);
      ::close(folderFd);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  ::close(memory);
  return 0;
}
