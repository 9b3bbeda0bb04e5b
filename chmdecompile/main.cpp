// mirtavo-chm-decompile -decompile FOLDER FILE: writes the files of the compiled help file FILE
// into FOLDER (made when missing), keeping their folder tree. Exit status 0 when everything was
// written, 1 when the file is damaged or held names or sizes that were refused, 2 when it could
// not be read at all or the arguments are wrong.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Extract.h"

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

// The reading library sizes some buffers from the file: a hostile one ends this process, not
// the machine's memory. (The address sanitizer reserves far more address space than this.)
static void CapMemory() {
#ifndef UNDER_ADDRESS_SANITIZER
  const rlimit cap{rlim_t{4} << 30, rlim_t{4} << 30};
  ::setrlimit(RLIMIT_AS, &cap);
#endif
}

int main(int argc, char** argv) {
  CapMemory();
  if (argc != 4 || std::strcmp(argv[1], "-decompile") != 0) {
    std::fprintf(stderr, "usage: %s -decompile FOLDER FILE\n", argc > 0 ? argv[0] : "mirtavo-chm-decompile");
    return 2;
  }
  const std::string folder = argv[2], file = argv[3];
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "mkdir %s: %s\n", folder.c_str(), std::strerror(errno));
    return 2;
  }
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    std::fprintf(stderr, "open %s: %s\n", folder.c_str(), std::strerror(errno));
    return 2;
  }
  chmdecompile::Report report;
  const chmdecompile::ExtractStatus status = chmdecompile::Extract(file, folderFd, chmdecompile::Limits{}, report);
  ::close(folderFd);
  if (status == chmdecompile::kNotOpened) {
    std::fprintf(stderr, "%s: not a readable help file\n", file.c_str());
    return 2;
  }
  std::fprintf(stderr, "%zu written, %zu skipped, %zu failed\n", report.written, report.skipped, report.failed);
  return status == chmdecompile::kExtracted ? 0 : 1;
}
