#include "pipeCmd/PipeCmd.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/TestSupport.h"

namespace pipeCmd {
namespace {

using Clock = std::chrono::steady_clock;

struct RunCase {
  const char* label;
  std::string program;
  std::vector<std::string> args;
  int64_t limitMs;
  std::string out, err;
  bool timedOut;
  int64_t atLeastMs, atMostMs;  // how long the call may take
};

std::vector<std::string> Sh(std::string script, std::vector<std::string> more = {}) {
  std::vector<std::string> args{"-c", std::move(script), "sh"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

class CommandRuns : public testing::TestWithParam<RunCase> {};

TEST_P(CommandRuns, GiveTrimmedOutputsAndTheTimeOutFlag) {
  const RunCase& c = GetParam();
  const Clock::time_point start = Clock::now();
  CmdOutput got = PipeCmdWithTimeout(c.limitMs, c.program, c.args);
  const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_EQ(got.stdOut, c.out);
  EXPECT_EQ(got.stdErr, c.err);
  EXPECT_EQ(got.timedOut, c.timedOut);
  EXPECT_GE(tookMs, c.atLeastMs);
  EXPECT_LE(tookMs, c.atMostMs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandRuns,
    testing::Values(
        RunCase{"trimsUnicodeWhiteSpace", "sh", Sh("printf '  done\\r\\n'; printf '\\342\\200\\203err \\n' >&2"), 5000,
                "done", "err", false, 0, 1500},
        RunCase{"argumentsStaySeparate", "sh", Sh("printf '%s|' \"$@\"", {"a b", "", "$HOME", "'q'"}), 5000,
                "a b||$HOME|'q'|", "", false, 0, 1500},
        RunCase{"inputIsEmpty", "sh", Sh("cat; echo end"), 5000, "end", "", false, 0, 1500},
        RunCase{"exitStatusIsNotReported", "sh", Sh("echo partial; exit 3"), 5000, "partial", "", false, 0, 1500},
        RunCase{"missingProgram", "no-such-program-mirtavo", {"x"}, 5000, "", "", false, 0, 500},
        RunCase{"emptyName", "", {}, 5000, "", "", false, 0, 500},
        RunCase{"endsEarlyUnderALongLimit", "sh", Sh("sleep 0.3; echo ok"), 30000, "ok", "", false, 250, 2000},
        RunCase{"pastTheLimit", "sh", Sh("echo started; sleep 10"), 300, "started", "", true, 300, 1500},
        RunCase{"interruptComesFirst", "sh", Sh("trap 'echo interrupted; exit 0' INT; echo ready; while :; do sleep 0.01; done"),
                300, "ready\ninterrupted", "", true, 300, 1500},
        RunCase{"zeroLimit", "sh", Sh("sleep 10"), 0, "", "", true, 0, 1000}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.label); });

TEST(CommandRunner, AGrandchildHoldingThePipeIsKilledWithItsGroup) {
  const Clock::time_point start = Clock::now();
  // The program ends at once; the child it leaves behind keeps its output open.
  CmdOutput got = PipeCmdWithTimeout(300, "sh", Sh("sleep 30 & echo $!"));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_TRUE(got.timedOut);
  ASSERT_FALSE(got.stdOut.empty());
  const pid_t grandchild = static_cast<pid_t>(std::stol(got.stdOut));
  EXPECT_TRUE(testsupport::ProcessEndsWithin(grandchild, 2000));
}

TEST(CommandRunner, TheKilledProgramIsGoneAndReaped) {
  CmdOutput got = PipeCmdWithTimeout(200, "sh", Sh("echo $$; exec sleep 30"));
  EXPECT_TRUE(got.timedOut);
  ASSERT_FALSE(got.stdOut.empty());
  const pid_t program = static_cast<pid_t>(std::stol(got.stdOut));
  // Reaped by the runner: not even a zombie remains.
  EXPECT_NE(::kill(program, 0), 0);
}

TEST(CommandRunner, CapturedOutputIsCappedAndTheRestDrained) {
  CmdOutput got = PipeCmdWithTimeout(10000, "sh", Sh("head -c 20000000 /dev/zero | tr '\\0' x; echo tail >&2"));
  EXPECT_FALSE(got.timedOut);
  EXPECT_EQ(got.stdOut.size(), kMaxCapturedBytes);
  EXPECT_EQ(got.stdErr, "tail");
}

TEST(CommandRunner, RunsSideBySideOnSeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<CmdOutput> outputs(4);
  for (size_t i = 0; i < outputs.size(); ++i)
    threads.emplace_back([&, i] { outputs[i] = PipeCmdWithTimeout(5000, "sh", Sh("sleep 0.1; echo $1", {std::to_string(i)})); });
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < outputs.size(); ++i) EXPECT_EQ(outputs[i].stdOut, std::to_string(i));
}

}  // namespace
}  // namespace pipeCmd
