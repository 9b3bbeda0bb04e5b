// The batch exports as a host calls them, on the real conversion road.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "mirtavo64.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::ScratchDir;

// The mark the library writes ahead of each output text, error records included, so every expected
// file content starts with it.
const std::string kBom = "\xEF\xBB\xBF";

// Counts the process's threads as the entries under /proc/self/task, one per thread on Linux; the
// run tests compare counts taken before a start and after a stop to show that the workers were
// joined.
size_t ThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// LastErr can return null when nothing is recorded; that maps to "(null)" so it compares as a
// string.
std::string LastError() {
  char* e = LastErr();
  return e ? std::string(e) : std::string("(null)");
}

class BatchExports : public ::testing::Test {
 protected:
  // Each test gets a fresh Load and ends with Unload, so queued tasks never carry from one test
  // into the next.
  void SetUp() override { Load(""); }
  void TearDown() override { Unload(); }
  ScratchDir dir;
};

TEST_F(BatchExports, LocalTasksWriteTheirCodeAndMessageAndLeaveTheLastErrorAlone) {
  // Inputs and outputs written with "\" follow the path rule.
  std::filesystem::create_directory(dir.path() + "/out");
  std::string unsupported = dir.Write("plain.zzz", "x");
  // These input and output paths are joined with backslashes, yet the expected messages name the
  // inputs with forward slashes.
  for (int i = 0; i < 4; ++i) {
    std::string out = dir.path() + "\\out\\" + std::to_string(i) + ".txt";
    AddTask((dir.path() + "\\in\\missing" + std::to_string(i) + ".doc").c_str(), out.c_str());
  }
  AddTask(unsupported.c_str(), (dir.path() + "/out/4.txt").c_str());
  EXPECT_EQ(AsyncMaxProcs(2), 2u);
  ASSERT_EQ(AsyncStart(), 1u);
  AsyncWait();
  // 99 is the state once a run has finished; 0 is the state when no run has started.
  EXPECT_EQ(AsyncState(), 99u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(ReadFile(dir.path() + "/out/" + std::to_string(i) + ".txt"),
              kBom + "@ErrCode:2, ErrMessage:Open \"" + dir.path() + "/in/missing" + std::to_string(i) + ".doc\" error!");
  EXPECT_EQ(ReadFile(dir.path() + "/out/4.txt"), kBom + "@ErrCode:5, ErrMessage:a unsupported file format!");
  // Task failures go only into their output files; the last error stays null.
  EXPECT_EQ(LastError(), "(null)");
  // With the queue used up, a second start gives 3, the same answer as for an empty queue after
  // Load.
  EXPECT_EQ(AsyncStart(), 3u);
}

TEST_F(BatchExports, AddressTaskThatCannotDownloadWritesCodeSeven) {
  std::string out = dir.path() + "/addr.txt";
  // Nothing normally listens on port 1, so the download fails; only the code 7 prefix is checked
  // (rfind at 0 tests "starts with") because the message text depends on the connection error.
  AddHttpTask("http://127.0.0.1:1/report.txt", "", out.c_str(), 2000, "");
  ASSERT_EQ(AsyncStart(), 1u);
  AsyncWait();
  EXPECT_EQ(ReadFile(out).rfind(kBom + "@ErrCode:7, ErrMessage:", 0), 0u) << ReadFile(out);
}

TEST_F(BatchExports, AddressTasksThroughTheLoopbackServerWriteTextOrCodeEight) {
  testsupport::LoopbackServer server([](const testsupport::HttpRequest& req, testsupport::Connection& c) {
    c.Send(testsupport::Response(200, req.target == "/empty" ? "" : "served text"));
  });
  std::string empty = dir.path() + "/empty.txt";
  std::string served = dir.path() + "/served.txt";
  AddHttpTask(server.Url("/empty").c_str(), ".txt", empty.c_str(), 5000, "");
  AddHttpTask(server.Url("/doc.txt").c_str(), "", served.c_str(), 5000, nullptr);
  AsyncMaxProcs(2);
  ASSERT_EQ(AsyncStart(), 1u);
  AsyncWait();
  EXPECT_EQ(ReadFile(empty), kBom + "@ErrCode:8, ErrMessage:http file is null");
  EXPECT_EQ(ReadFile(served), kBom + "served text");
}

TEST_F(BatchExports, UnloadDuringARunJoinsEveryThread) {
  size_t before = ThreadCount();
  // 400 tasks over 8 workers, so Unload arrives while most are still queued or running.
  for (int i = 0; i < 400; ++i)
    AddTask((dir.path() + "/missing" + std::to_string(i) + ".doc").c_str(),
            (dir.path() + "/" + std::to_string(i) + ".txt").c_str());
  AsyncMaxProcs(8);
  ASSERT_EQ(AsyncStart(), 1u);
  Unload();
  EXPECT_EQ(ThreadCount(), before);
  // Every task that ran left a complete file.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(ReadFile(entry.path()).rfind(kBom + "@ErrCode:2, ErrMessage:Open", 0), 0u) << entry.path();
}

TEST_F(BatchExports, LoadDuringARunStopsItAndStartsAnEmptyQueue) {
  size_t before = ThreadCount();
  for (int i = 0; i < 400; ++i) AddTask("missing.doc", (dir.path() + "/" + std::to_string(i) + ".txt").c_str());
  AsyncMaxProcs(8);
  ASSERT_EQ(AsyncStart(), 1u);
  Load("");
  EXPECT_EQ(ThreadCount(), before);
  EXPECT_EQ(AsyncState(), 0u);
  EXPECT_EQ(AsyncStart(), 3u);
}

TEST(BatchExportsUnloaded, CallsWithoutALoadAreHarmless) {
  ScratchDir dir;
  Unload();
  std::string out = dir.path() + "/never.txt";
  AddTask("missing.doc", out.c_str());
  AddHttpTask("http://127.0.0.1:1/", "", out.c_str(), 0, "");
  // Without a Load these calls return fixed answers and queue nothing.
  EXPECT_EQ(AsyncMaxProcs(0), 1u);
  EXPECT_EQ(AsyncStart(), 3u);
  EXPECT_EQ(AsyncState(), 0u);
  AsyncStop();
  AsyncWait();
  EXPECT_EQ(AsyncState(), 0u);
  // The ignored tasks do not surface in the next Load's queue.
  Load("");
  EXPECT_EQ(AsyncStart(), 3u);
  Unload();
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
