#include "pipeCmd/PipeCmd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "util/Text.h"

extern char** environ;

namespace pipeCmd {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A limit this long is as good as none, and keeps the deadline's arithmetic in range.
constexpr int64_t kLongestLimitMs = int64_t{1} << 40;
// How long output may still arrive once the group has been killed.
constexpr int kDrainAfterKillMs = 100;
// Without a process descriptor the program's end is looked for this often.
constexpr int kExitPollMs = 10;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  bool open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Pipe {
  Descriptor read, write;
  bool Make() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = Descriptor(fds[0]);
    write = Descriptor(fds[1]);
    return true;
  }
};

// One output stream being collected: kept up to the cap, the rest read and dropped.
struct Stream {
  Descriptor fd;
  std::string bytes;
  // Reads what is there; closes the descriptor at the end of the stream or on a read error.
  void ReadSome() {
    char chunk[65536];
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      fd.Close();
      return;
    }
    const size_t room = kMaxCapturedBytes - bytes.size();
    bytes.append(chunk, std::min(static_cast<size_t>(n), room));
  }
};

// Spawn settings: the child leads a new process group, with an empty signal mask and the
// default action for the signals a host may have blocked or ignored.
class SpawnSetup {
 public:
  SpawnSetup(int outFd, int errFd) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions_, errFd, 2);
    posix_spawnattr_init(&attr_);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr_, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// A descriptor that becomes readable when the process ends; -1 where the kernel has none.
int OpenProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  return -1;
#endif
}

// True once the child has ended and been reaped (or was reaped by a host that ignores SIGCHLD).
bool Reap(pid_t pid, bool block) {
  for (;;) {
    int status = 0;
    pid_t got = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    if (got == pid) return true;
    if (got < 0 && errno == EINTR) continue;
    return got < 0;  // ECHILD: nothing left to wait for
  }
}

int MillisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, 1 << 30));
}

// Polls the open streams (and the process descriptor while the child runs) once, for at most
// `waitMs`, and collects what arrived. Returns whether the process descriptor fired.
bool PollOnce(Stream& out, Stream& err, const Descriptor& process, bool watchProcess, int waitMs) {
  pollfd fds[3];
  Stream* streams[3] = {};
  nfds_t n = 0;
  for (Stream* s : {&out, &err}) {
    if (!s->fd.open()) continue;
    streams[n] = s;
    fds[n++] = {s->fd.get(), POLLIN, 0};
  }
  const nfds_t processAt = n;
  if (watchProcess) fds[n++] = {process.get(), POLLIN, 0};
  if (::poll(fds, n, waitMs) <= 0) return false;
  for (nfds_t i = 0; i < processAt; ++i)
    if (fds[i].revents != 0) streams[i]->ReadSome();
  return watchProcess && fds[processAt].revents != 0;
}

}  // namespace

CmdOutput PipeCmdWithTimeout(int64_t timeoutMs, const std::string& name, const std::vector<std::string>& args) {
  CmdOutput result;
  const Clock::time_point deadline = Clock::now() + milliseconds(std::clamp<int64_t>(timeoutMs, 0, kLongestLimitMs));

  Pipe outPipe, errPipe;
  if (!outPipe.Make() || !errPipe.Make()) {
    result.startError = errno;
    return result;
  }
  std::vector<std::string> argStore;
  argStore.reserve(args.size() + 1);
  argStore.push_back(name);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  {
    SpawnSetup setup(outPipe.write.get(), errPipe.write.get());
    if (int err = ::posix_spawnp(&pid, name.c_str(), setup.actions(), setup.attr(), argv.data(), environ)) {
      result.startError = err;
      return result;
    }
  }
  outPipe.write.Close();
  errPipe.write.Close();

  Stream out{std::move(outPipe.read), {}}, err{std::move(errPipe.read), {}};
  Descriptor process(OpenProcessDescriptor(pid));

  bool ended = false;
  while (!ended || out.fd.open() || err.fd.open()) {
    const int left = MillisecondsUntil(deadline);
    if (left == 0) {
      result.timedOut = true;
      break;
    }
    const bool watchProcess = !ended && process.open();
    const int waitMs = (!ended && !process.open()) ? std::min(left, kExitPollMs) : left;
    const bool processFired = PollOnce(out, err, process, watchProcess, waitMs);
    if (!ended && (processFired || !process.open())) ended = Reap(pid, false);
  }

  if (result.timedOut) {
    // Descendants may hold the pipes after the program itself has ended: the group goes too.
    // The program alone is signalled only when it has moved to another group, so that it gets
    // one interrupt, not two.
    const bool leftItsGroup = !ended && ::getpgid(pid) != pid;
    ::kill(-pid, SIGINT);
    if (leftItsGroup) ::kill(pid, SIGINT);
    std::this_thread::sleep_for(milliseconds(kInterruptGraceMs));
    ::kill(-pid, SIGKILL);
    if (!ended) ::kill(pid, SIGKILL);
    if (!ended) Reap(pid, true);
    const Clock::time_point drainEnd = Clock::now() + milliseconds(kDrainAfterKillMs);
    while ((out.fd.open() || err.fd.open()) && MillisecondsUntil(drainEnd) > 0)
      PollOnce(out, err, process, false, MillisecondsUntil(drainEnd));
  }

  result.stdOut = std::string(util::TrimSpace(out.bytes));
  result.stdErr = std::string(util::TrimSpace(err.bytes));
  return result;
}

}  // namespace pipeCmd
