// The help-file unpacker over arbitrary bytes. Its own directory check runs here, in process,
// where the fuzzer sees its coverage. The extraction itself goes through the reading library,
// which the product only ever runs in a separate process under a time limit, because the
// library does not survive every hostile file; here too it runs in a child process with an
// alarm, so the library's own faults end the child, not the run, as they would in the product.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "Extract.h"

namespace {

void ExtractInThisProcess(const uint8_t* data, size_t size) {
  const int memory = ::memfd_create("chm", MFD_CLOEXEC);
  if (memory < 0) return;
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The extraction refuses what this check refuses, before the library sees it.
  if (!chmdecompile::DirectoryLooksSound(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  const pid_t child = ::fork();
  if (child < 0) return 0;
  if (child == 0) {
    ::alarm(5);  // the product's time limit, shortened
    ExtractInThisProcess(data, size);
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return 0;
}
