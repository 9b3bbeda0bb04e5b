// Runs work on a thread of its own where the kernel refuses io_uring, as a container's policy
// may: every read the work makes is then a system call of its own, which the process's read
// counters (ProcessReads.h) see, and readers take the path they take on such machines.
#pragma once

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <thread>

namespace testsupport {

// False when the refusal could not be put in place; `work` has run all the same.
template <typename Work>
bool WithoutBatchReads(Work&& work) {
  bool refused = false;
  std::thread worker([&] {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // Both settings belong to this thread alone, and end with it.
    refused = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
              ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
    work();
  });
  worker.join();
  return refused;
}

}  // namespace testsupport
