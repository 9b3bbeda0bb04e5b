// The last error is each thread's own: a thread reads the message of its own last failed call, and
// the string LastErr hands it stays readable until that thread's next LastErr, whatever the other
// threads do meanwhile.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <latch>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "libwinlinux/AsyncTask.h"
#include "libwinlinux/State.h"
#include "mirtavo64.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::Taken;

std::string Last() {
  char* e = LastErr();
  return e ? std::string(e) : std::string("(null)");
}

std::string MissingMessage(const std::string& path) { return "Open \"" + path + "\" error!"; }

class LastErrorPerThread : public ::testing::Test {
 protected:
  void SetUp() override { Load(""); }
  void TearDown() override { Unload(); }
  ScratchDir dir_;
};

// Eight threads convert good and bad files at once; each failure's message is unique to its thread
// and round, so a message read across threads, or a copy freed under its reader, shows.
TEST_F(LastErrorPerThread, EightThreadsEachReadTheirOwnMessage) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::filesystem::create_directory(dir_.path() + "/out");
  std::latch ready(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string id = std::to_string(t);
      const std::string good = dir_.Write("good" + id + ".txt", "text of thread " + id);
      const std::string unsupported = dir_.Write("plain" + id + ".zzz", "x");
      ready.arrive_and_wait();
      // The other threads' failures are not this thread's.
      EXPECT_EQ(LastErr(), nullptr) << id;
      for (int round = 0; round < kRounds; ++round) {
        const std::string missing = dir_.path() + "/missing-" + id + "-" + std::to_string(round) + ".doc";
        ASSERT_EQ(Taken(ToString(missing.c_str())), "@ErrCode:2");
        char* mine = LastErr();
        ASSERT_NE(mine, nullptr);
        EXPECT_STREQ(mine, MissingMessage(missing).c_str());

        // A success stores nothing, and the copy handed out stays readable meanwhile.
        EXPECT_EQ(Taken(ToString(good.c_str())), "text of thread " + id);
        EXPECT_EQ(ToTextFile(good.c_str(), (dir_.path() + "/out/" + id + ".txt").c_str()), 0u);
        EXPECT_STREQ(mine, MissingMessage(missing).c_str());
        EXPECT_EQ(Last(), MissingMessage(missing));

        const std::string unwritable = dir_.path() + "/no-folder-" + id + "/out.txt";
        EXPECT_EQ(ToTextFile(good.c_str(), unwritable.c_str()), 3u);
        EXPECT_NE(Last().find(unwritable), std::string::npos) << Last();
        EXPECT_EQ(Taken(ToString(unsupported.c_str())), "@ErrCode:5");
        EXPECT_EQ(Last(), "a unsupported file format!");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // This thread converted nothing.
  EXPECT_EQ(LastErr(), nullptr);
}

// A new Load starts a new store and Unload drops it: the thread's message is gone, but the string
// it was handed stays readable until its next LastErr.
TEST_F(LastErrorPerThread, LoadAndUnloadDropTheMessageNotTheStringHandedOut) {
  const std::string missing = dir_.path() + "/missing.doc";
  Taken(ToString(missing.c_str()));
  char* before = LastErr();
  ASSERT_NE(before, nullptr);
  Load("");
  EXPECT_STREQ(before, MissingMessage(missing).c_str());
  EXPECT_EQ(LastErr(), nullptr);
  Taken(ToString(missing.c_str()));
  char* after = LastErr();
  ASSERT_NE(after, nullptr);
  Unload();
  EXPECT_STREQ(after, MissingMessage(missing).c_str());
  EXPECT_EQ(LastErr(), nullptr);
  // Nothing is stored without a Load.
  Taken(ToString(missing.c_str()));
  EXPECT_EQ(LastErr(), nullptr);
  Load("");
  EXPECT_EQ(LastErr(), nullptr);
}

// A batch's failures go to its output files; the host thread that ran it keeps reading its own last
// failure, and a thread that never failed reads none.
TEST_F(LastErrorPerThread, ABatchLeavesEveryHostThreadItsOwnMessage) {
  testsupport::LoopbackServer server(
      [](const testsupport::HttpRequest&, testsupport::Connection& c) { c.Send(testsupport::Response(200, "")); });
  const std::string missing = dir_.path() + "/host-missing.doc";
  Taken(ToString(missing.c_str()));
  const std::string empty = dir_.path() + "/empty.txt", local = dir_.path() + "/local.txt";
  AddHttpTask(server.Url("/empty").c_str(), ".txt", empty.c_str(), 5000, "");
  AddTask((dir_.path() + "/task-missing.doc").c_str(), local.c_str());
  ASSERT_EQ(AsyncStart(), 1u);
  AsyncWait();
  EXPECT_EQ(ReadFile(empty), "\xEF\xBB\xBF@ErrCode:8, ErrMessage:http file is null");
  EXPECT_EQ(Last(), MissingMessage(missing));
  std::string otherThread;
  std::thread([&] { otherThread = Last(); }).join();
  EXPECT_EQ(otherThread, "(null)");
}

// When no thread can be made the batch is worked off on the thread that starts it, which then still
// reads its own message.
TEST_F(LastErrorPerThread, ABatchRunOnTheStartingThreadLeavesItsMessage) {
  const std::string missing = dir_.path() + "/host-missing.doc";
  Taken(ToString(missing.c_str()));
  libwinlinux::AsyncTask batch({[](const libwinlinux::FileTask&) {
                                  libwinlinux::setLasthErr("stored by the task");
                                  fileText::Conversion c;
                                  c.code = fileText::kDownloadFailed;
                                  c.err = errorsXe::Error::Plain("stored by the task");
                                  return c;
                                },
                                [](std::function<void()>) -> std::thread {
                                  throw std::system_error(
                                      std::make_error_code(std::errc::resource_unavailable_try_again));
                                }});
  const std::string out = dir_.path() + "/task.txt";
  batch.addTaskBase("http://127.0.0.1:1/", out, "", "", 0, true);
  ASSERT_EQ(batch.Start(), libwinlinux::kStarted);
  EXPECT_EQ(batch.State(), libwinlinux::kBatchFinished);
  EXPECT_EQ(ReadFile(out), "\xEF\xBB\xBF@ErrCode:7, ErrMessage:stored by the task");
  EXPECT_EQ(Last(), MissingMessage(missing));
}

}  // namespace
