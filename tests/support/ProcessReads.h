// What this process reads, as the kernel counts it (/proc/self/io): bytes and read calls, so a
// test or a benchmark can show that an operation reads only what it needs. Counts every thread
// of the process: measure where no other thread reads.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace testsupport {

struct ProcessReads {
  uint64_t bytes = 0;
  uint64_t calls = 0;
  bool counted = false;  // the counters could be read
};

inline ProcessReads ReadsSoFar() {
  ProcessReads reads;
  char text[512];
  const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return reads;
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  ::close(fd);
  if (got <= 0) return reads;
  text[got] = '\0';
  std::istringstream lines(text);
  std::string key;
  uint64_t value = 0;
  while (lines >> key >> value) {
    if (key == "rchar:") reads.bytes = value;
    if (key == "syscr:") reads.calls = value, reads.counted = true;
  }
  return reads;
}

// What `work()` reads, less what reading the counters costs.
template <typename Work>
ProcessReads ReadsOf(Work&& work) {
  const ProcessReads first = ReadsSoFar();
  const ProcessReads before = ReadsSoFar();
  work();
  const ProcessReads after = ReadsSoFar();
  return {after.bytes - before.bytes - (before.bytes - first.bytes),
          after.calls - before.calls - (before.calls - first.calls), first.counted && after.counted};
}

}  // namespace testsupport
