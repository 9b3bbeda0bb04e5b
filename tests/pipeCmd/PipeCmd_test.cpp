#include "pipeCmd/PipeCmd.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "support/TestSupport.h"

namespace pipeCmd {
namespace {

using Clock = std::chrono::steady_clock;

// Programs that should outlive a limit sleep this long, and limits that should never be reached
// are this long; a call is "quick" when it takes less than half of it. The margins are wide so
// that no verdict depends on how busy the machine is.
constexpr int64_t kLongMs = 120'000;
constexpr int64_t kQuickMs = kLongMs / 2;
const std::string kLongSleep = "sleep " + std::to_string(kLongMs / 1000);

std::vector<std::string> Sh(std::string script, std::vector<std::string> more = {}) {
  std::vector<std::string> args{"-c", std::move(script), "sh"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

struct TimedRun {
  CmdOutput out;
  int64_t limitMs = 0;  // the limit of the run kept
  int64_t tookMs = 0;
};

// Runs the program; while `ready` says the program had not got as far as the test needs before
// the limit struck (a loaded machine may start it late), runs it again with twice the limit.
TimedRun RunUntilReady(int64_t limitMs, const std::string& program, const std::vector<std::string>& args,
                       const std::function<bool(const CmdOutput&)>& ready) {
  TimedRun run;
  for (int attempt = 0; attempt < 8; ++attempt, limitMs *= 2) {
    const Clock::time_point start = Clock::now();
    run.out = PipeCmdWithTimeout(limitMs, program, args);
    run.tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    run.limitMs = limitMs;
    if (!ready || ready(run.out)) break;
  }
  return run;
}

bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

struct RunCase {
  const char* label;
  std::string program;
  std::vector<std::string> args;
  int64_t limitMs;
  std::string out, err;
  bool timedOut;
  int64_t atLeastMs;   // the least a call that ends before its limit may take
  std::string readyAt;  // output the program gives once it is under way, before a limit strikes
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }

class CommandRuns : public testing::TestWithParam<RunCase> {};

TEST_P(CommandRuns, GiveTrimmedOutputsAndTheTimeOutFlag) {
  const RunCase& c = GetParam();
  TimedRun run = RunUntilReady(c.limitMs, c.program, c.args,
                               [&](const CmdOutput& o) { return StartsWith(o.stdOut, c.readyAt); });
  EXPECT_EQ(run.out.stdOut, c.out);
  EXPECT_EQ(run.out.stdErr, c.err);
  EXPECT_EQ(run.out.timedOut, c.timedOut);
  // A time-out returns after the limit and the grace before the kill; anything else returns
  // when the program ends, well before the limit.
  EXPECT_GE(run.tookMs, c.timedOut ? run.limitMs + kInterruptGraceMs : c.atLeastMs);
  EXPECT_LT(run.tookMs, kQuickMs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandRuns,
    testing::Values(
        RunCase{"trimsUnicodeWhiteSpace", "sh", Sh("printf '  done\\r\\n'; printf '\\342\\200\\203err \\n' >&2"), kLongMs,
                "done", "err", false, 0, ""},
        RunCase{"argumentsStaySeparate", "sh", Sh("printf '%s|' \"$@\"", {"a b", "", "$HOME", "'q'"}), kLongMs,
                "a b||$HOME|'q'|", "", false, 0, ""},
        RunCase{"inputIsEmpty", "sh", Sh("cat; echo end"), kLongMs, "end", "", false, 0, ""},
        RunCase{"exitStatusIsNotReported", "sh", Sh("echo partial; exit 3"), kLongMs, "partial", "", false, 0, ""},
        RunCase{"missingProgram", "no-such-program-mirtavo", {"x"}, kLongMs, "", "", false, 0, ""},
        RunCase{"emptyName", "", {}, kLongMs, "", "", false, 0, ""},
        RunCase{"endsEarlyUnderALongLimit", "sh", Sh("sleep 0.3; echo ok"), kLongMs, "ok", "", false, 300, ""},
        RunCase{"pastTheLimit", "sh", Sh("echo started; " + kLongSleep), 300, "started", "", true, 0, "started"},
        RunCase{"zeroLimit", "sh", Sh(kLongSleep), 0, "", "", true, 0, ""}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.label); });

// While it lives, orphaned descendants of this process are handed to it rather than to init, so
// that the test can read how they ended.
class OrphanCollector {
 public:
  OrphanCollector() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~OrphanCollector() {
    while (::waitpid(-1, nullptr, 0) > 0) {
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  OrphanCollector(const OrphanCollector&) = delete;
  OrphanCollector& operator=(const OrphanCollector&) = delete;
  // The status of the next orphan to end; nothing when none is left.
  std::optional<int> NextEnd() {
    int status = 0;
    for (;;) {
      pid_t got = ::waitpid(-1, &status, 0);
      if (got > 0) return status;
      if (errno != EINTR) return std::nullopt;
    }
  }
};

// The interrupt must reach the program's group before the kill. A process that keeps the default
// action for SIGINT is ended by the first of the two signals at the moment it is sent, however
// late it next runs, so the signal it died of tells the order with no race. The program is perl,
// which (unlike a shell or Python) installs no handler of its own: it dies without reaping, and
// its child is collected here as an orphan.
TEST(CommandRunner, TheGroupIsInterruptedBeforeItIsKilled) {
  OrphanCollector orphans;
  const std::string seconds = std::to_string(kLongMs / 1000);
  const std::string program = "if (fork() == 0) { exec 'sleep', '" + seconds + "' } sleep " + seconds;
  for (int64_t limitMs = 300;; limitMs *= 2) {
    ASSERT_LT(limitMs, kQuickMs) << "the program never started its child";
    CmdOutput got = PipeCmdWithTimeout(limitMs, "perl", {"-e", program});
    EXPECT_TRUE(got.timedOut);
    std::optional<int> status = orphans.NextEnd();
    if (!status) continue;  // the limit struck before the child was made
    ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
    EXPECT_EQ(WTERMSIG(*status), SIGINT);
    break;
  }
}

// The program is interrupted once, however late its handler runs: a handler that survives the
// interrupt and writes a line each time it runs writes at most one line before the kill.
TEST(CommandRunner, AProgramThatOutlivesTheInterruptIsInterruptedOnceAndKilled) {
  TimedRun run = RunUntilReady(300, "sh",
                               Sh("trap 'echo interrupted' INT; echo $$; while :; do " + kLongSleep + "; done"),
                               [](const CmdOutput& o) { return !o.stdOut.empty(); });
  EXPECT_TRUE(run.out.timedOut);
  EXPECT_LT(run.tookMs, kQuickMs);
  std::istringstream lines(run.out.stdOut);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const pid_t program = static_cast<pid_t>(std::stol(line));
  int interrupts = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line, "interrupted");
    ++interrupts;
  }
  EXPECT_LE(interrupts, 1);
  EXPECT_NE(::kill(program, 0), 0);
}

TEST(CommandRunner, AGrandchildHoldingThePipeIsKilledWithItsGroup) {
  // The program ends at once; the child it leaves behind keeps its output open.
  TimedRun run = RunUntilReady(300, "sh", Sh(kLongSleep + " & echo $!"), [](const CmdOutput& o) { return !o.stdOut.empty(); });
  EXPECT_LT(run.tookMs, kQuickMs);
  EXPECT_TRUE(run.out.timedOut);
  ASSERT_FALSE(run.out.stdOut.empty());
  const pid_t grandchild = static_cast<pid_t>(std::stol(run.out.stdOut));
  EXPECT_TRUE(testsupport::ProcessEndsWithin(grandchild, kQuickMs));
}

TEST(CommandRunner, TheKilledProgramIsGoneAndReaped) {
  TimedRun run = RunUntilReady(200, "sh", Sh("echo $$; exec " + kLongSleep), [](const CmdOutput& o) { return !o.stdOut.empty(); });
  EXPECT_TRUE(run.out.timedOut);
  ASSERT_FALSE(run.out.stdOut.empty());
  const pid_t program = static_cast<pid_t>(std::stol(run.out.stdOut));
  // Reaped by the runner: not even a zombie remains.
  EXPECT_NE(::kill(program, 0), 0);
}

TEST(CommandRunner, CapturedOutputIsCappedAndTheRestDrained) {
  CmdOutput got = PipeCmdWithTimeout(kLongMs, "sh", Sh("head -c 20000000 /dev/zero | tr '\\0' x; echo tail >&2"));
  EXPECT_FALSE(got.timedOut);
  EXPECT_EQ(got.stdOut.size(), kMaxCapturedBytes);
  EXPECT_EQ(got.stdErr, "tail");
}

TEST(CommandRunner, RunsSideBySideOnSeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<CmdOutput> outputs(4);
  for (size_t i = 0; i < outputs.size(); ++i)
    threads.emplace_back([&, i] { outputs[i] = PipeCmdWithTimeout(kLongMs, "sh", Sh("sleep 0.1; echo $1", {std::to_string(i)})); });
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < outputs.size(); ++i) EXPECT_EQ(outputs[i].stdOut, std::to_string(i));
}

}  // namespace
}  // namespace pipeCmd
