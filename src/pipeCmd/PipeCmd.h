// Runs an external program with a time limit and captures what it writes. The program is found
// on the search path and gets each argument as one of its own (no shell); its standard input is
// the null device. It runs in a process group of its own, so that a time-out ends every process
// it started, not only itself.
//
// Thread-safe: each call has its own pipes and waits on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pipeCmd {

// What one stream may hold; the rest is read and dropped so the program never blocks on it.
inline constexpr size_t kMaxCapturedBytes = 16u << 20;
// Between the interrupt and the kill after a time-out.
inline constexpr int kInterruptGraceMs = 50;

struct CmdOutput {
  std::string stdOut;  // bytes as written, Unicode white space trimmed from both ends
  std::string stdErr;
  bool timedOut = false;
  int startError = 0;  // the system's error number when the program could not be started
};

// Waits until the program has ended and both outputs are closed, or until `timeoutMs` has
// passed: then the whole process group gets SIGINT, 50 ms later SIGKILL, and `timedOut` is
// true. A program that cannot be started gives empty outputs, false and the reason in
// `startError`, at once.
CmdOutput PipeCmdWithTimeout(int64_t timeoutMs, const std::string& name, const std::vector<std::string>& args);

}  // namespace pipeCmd
