/*
 * Exercises AsyncTask, a batch that takes queued FileTasks, runs each through a TaskRoad on worker
 * threads and writes each result to the task's output file behind a byte order mark. The roads
 * either return at once, throw, or block in GatedRoad until the test opens its gate. Some tests
 * replace thread creation with a ThreadSpawner that refuses or watches threads. Across Start,
 * Stop, Wait, MaxProcs and Shutdown they check Start's answers, State, how many tasks stay Queued,
 * the peak concurrency and the output files. Waits on other threads are bounded by kPatience, so a
 * fault fails a test instead of hanging it.
 */
#include "libwinlinux/AsyncTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace libwinlinux {
namespace {

using namespace std::chrono_literals;
using testsupport::ReadFile;
using testsupport::ScratchDir;

// Every output file starts with these bytes, whatever the result.
const std::string kBom = "\xEF\xBB\xBF";
// How long a wait for another thread holds out: far beyond any delay a busy machine causes, so
// only a fault runs it out.
constexpr auto kPatience = 60s;

// A conversion result with this text and no error.
fileText::Conversion Ok(std::string text) {
  fileText::Conversion c;
  c.text = std::move(text);
  return c;
}

// A failed conversion result carrying the given code and message.
fileText::Conversion Failed(uint32_t code, std::string message) {
  fileText::Conversion c;
  c.code = code;
  c.err = errorsXe::Error::Plain(std::move(message));
  return c;
}

// A road whose tasks wait until the test opens the gate; it records what ran and how many ran
// at once.
class GatedRoad {
 public:
  // Each call counts itself, marks its inFile as run and raises peak_ if more tasks are active
  // than ever before. It then wakes waiters and blocks until Open() or, when HoldUntilPeak set a
  // target, until that many have run at once.
  TaskRoad road() {
    return [this](const FileTask& task) {
      std::unique_lock<std::mutex> hold(m_);
      ++entered_;
      ran_[task.inFile]++;
      peak_ = std::max(peak_, ++active_);
      changed_.notify_all();
      // The kPatience bound means a gate never opened makes the task go on late instead of
      // blocking forever.
      changed_.wait_for(hold, kPatience, [&] { return open_ || (holdUntilPeak_ > 0 && peak_ >= holdUntilPeak_); });
      // Linger a moment so a worker started beyond the limit would overlap with these.
      if (holdUntilPeak_ > 0) changed_.wait_for(hold, 5ms, [] { return false; });
      --active_;
      // active_ drops under the lock before the result returns, so peak_ counts only tasks inside
      // the road.
      return Ok("text of " + task.inFile);
    };
  }
  // Tasks pass once `n` have been running at the same time.
  void HoldUntilPeak(int n) { holdUntilPeak_ = n; }
  // Sets open_ under the lock and wakes every waiting task; tasks arriving later pass at once.
  void Open() {
    std::lock_guard<std::mutex> hold(m_);
    open_ = true;
    changed_.notify_all();
  }
  // Returns false if fewer than n tasks entered within kPatience.
  bool WaitEntered(int n) {
    std::unique_lock<std::mutex> hold(m_);
    return changed_.wait_for(hold, kPatience, [&] { return entered_ >= n; });
  }
  int entered() {
    std::lock_guard<std::mutex> hold(m_);
    return entered_;
  }
  int peak() {
    std::lock_guard<std::mutex> hold(m_);
    return peak_;
  }
  // Returns a copy taken under the lock, so it can be read while tasks still run.
  std::map<std::string, int> ran() {
    std::lock_guard<std::mutex> hold(m_);
    return ran_;
  }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  bool open_ = false;
  // 0 means no peak target: tasks wait only for Open().
  int holdUntilPeak_ = 0;
  int entered_ = 0, active_ = 0, peak_ = 0;
  std::map<std::string, int> ran_;
};

// Polls State every millisecond and returns false once kPatience has passed without reaching
// state.
bool WaitForState(const AsyncTask& batch, uint32_t state) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (batch.State() != state) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::string Name(int i) { return "task" + std::to_string(i); }

// Adds count tasks named task<first> onward, each writing to <dir>/<name>.txt, with the remaining
// arguments empty, 0 and false.
void AddLocal(AsyncTask& batch, const ScratchDir& dir, int count, int first = 0) {
  for (int i = first; i < first + count; ++i)
    batch.addTaskBase(Name(i), dir.path() + "/" + Name(i) + ".txt", "", "", 0, false);
}

int CountOutputs(const ScratchDir& dir) {
  int n = 0;
  // Counts only the regular files in dir, which in these tests are the outputs written.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) n += entry.is_regular_file();
  return n;
}

TEST(BatchOutputFile, HoldsTheTextOrTheCodeAndMessageBehindTheByteOrderMark) {
  ScratchDir dir;
  struct Case {
    const char* name;
    TaskRoad road;
    uint32_t code;
    std::string file;
  };
  // A std::runtime_error is written as "error - ", a std::out_of_range as "runtime error - ", and
  // a throw of a non-exception as "error - unknown fault", each with code 1. An empty text leaves
  // only the byte order mark.
  const std::vector<Case> cases = {
      {"text", [](const FileTask&) { return Ok("h\xC3\xA9llo\n"); }, 0, kBom + "h\xC3\xA9llo\n"},
      {"empty text", [](const FileTask&) { return Ok(""); }, 0, kBom},
      {"unsupported", [](const FileTask&) { return Failed(5, "a unsupported file format!"); }, 5,
       kBom + "@ErrCode:5, ErrMessage:a unsupported file format!"},
      {"plain fault", [](const FileTask&) -> fileText::Conversion { throw std::runtime_error("boom"); }, 1,
       kBom + "@ErrCode:1, ErrMessage:error - boom"},
      {"runtime fault", [](const FileTask&) -> fileText::Conversion { throw std::out_of_range("past end"); }, 1,
       kBom + "@ErrCode:1, ErrMessage:runtime error - past end"},
      {"unknown fault", [](const FileTask&) -> fileText::Conversion { throw 42; }, 1,
       kBom + "@ErrCode:1, ErrMessage:error - unknown fault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileTask task;
    task.outText = dir.path() + "/out.txt";
    // doOneTask runs the road and writes the output itself, with no batch or threads involved.
    doOneTask(task, c.road);
    EXPECT_EQ(task.code, c.code);
    EXPECT_EQ(ReadFile(task.outText), c.file);
  }
}

TEST(BatchOutputFile, OutputFolderMissingLeavesNoFileAndRecordsCodeThree) {
  ScratchDir dir;
  FileTask task;
  task.outText = dir.path() + "/no/such/folder/out.txt";
  doOneTask(task, [](const FileTask&) { return Ok("text"); });
  // When the output file cannot be created, the task records code 3 and no file appears.
  EXPECT_EQ(task.code, 3u);
  EXPECT_FALSE(std::filesystem::exists(task.outText));
}

TEST(BatchOutputFile, OutputPathFollowsThePathRule) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.path() + "/sub");
  GatedRoad road;
  road.Open();
  AsyncTask batch({road.road()});
  // Backslashes in the output path act as folder separators, so the file lands in sub.
  batch.addTaskBase("in", dir.path() + "\\sub\\out.txt", "", "", 0, false);
  ASSERT_EQ(batch.Start(), kStarted);
  batch.Wait();
  EXPECT_EQ(ReadFile(dir.path() + "/sub/out.txt"), kBom + "text of in");
}

// Concurrency is measured by the road: the first tasks hold until the expected number run at
// once, so the peak shows both that w is reached and that it is never passed.
TEST(BatchRun, RunsEveryTaskWithAtMostTheWorkerCountAtOnce) {
  struct Case {
    const char* name;
    std::optional<uint32_t> maxProcs;
    uint32_t cap;
    int tasks;
    int peak;
  };
  // No worker count, or 0, means one worker. A count larger than the task list starts one worker
  // per task, and a count above the cap is cut to the cap.
  const std::vector<Case> cases = {
      {"no worker count: one at a time", std::nullopt, 0, 5, 1},
      {"worker count 0 counts as 1", 0u, 0, 5, 1},
      {"two workers", 2u, 0, 5, 2},
      {"three workers", 3u, 0, 10, 3},
      {"largest count starts no more than the tasks", 4294967295u, 0, 3, 3},
      {"count above the cap runs at the cap", 8u, 2, 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    GatedRoad road;
    road.HoldUntilPeak(c.peak);
    AsyncTask batch({road.road(), {}, c.cap});
    if (c.maxProcs) batch.MaxProcs(*c.maxProcs);
    AddLocal(batch, dir, c.tasks);
    ASSERT_EQ(batch.Start(), kStarted);
    batch.Wait();
    EXPECT_EQ(batch.State(), kBatchFinished);
    // The peak must equal the expected count: the hold proves it is reached, and the 5 ms linger
    // would expose any worker beyond it.
    EXPECT_EQ(road.peak(), c.peak);
    EXPECT_EQ(batch.Queued(), 0u);
    EXPECT_EQ(road.ran().size(), static_cast<size_t>(c.tasks));
    for (int i = 0; i < c.tasks; ++i) EXPECT_EQ(ReadFile(dir.path() + "/" + Name(i) + ".txt"), kBom + "text of " + Name(i));
  }
}

TEST(BatchRun, MaxProcsAnswersTheCountItSets) {
  AsyncTask batch;
  // 0 is answered as 1; with default options even the largest uint32_t comes back unchanged.
  EXPECT_EQ(batch.MaxProcs(0), 1u);
  EXPECT_EQ(batch.MaxProcs(8), 8u);
  EXPECT_EQ(batch.MaxProcs(4294967295u), 4294967295u);
}

TEST(BatchRun, OneTaskAtATimeRunsInQueueOrder) {
  ScratchDir dir;
  std::vector<std::string> order;
  AsyncTask batch({[&](const FileTask& t) {
    order.push_back(t.inFile);  // one worker at a time: reports order the runs
    return Ok("");
  }});
  AddLocal(batch, dir, 4);
  ASSERT_EQ(batch.Start(), kStarted);
  batch.Wait();
  // With one worker, tasks run in the order they were added.
  EXPECT_EQ(order, (std::vector<std::string>{"task0", "task1", "task2", "task3"}));
}

TEST(BatchRun, AFaultingTaskStillReportsAndTheRunGoesOn) {
  ScratchDir dir;
  AsyncTask batch({[](const FileTask& t) -> fileText::Conversion {
    // std::bad_alloc from task1 ends up in task1's output with code 1; the other tasks still run
    // and the batch finishes.
    if (t.inFile == "task1") throw std::bad_alloc();
    return Ok("fine");
  }});
  batch.MaxProcs(2);
  AddLocal(batch, dir, 4);
  ASSERT_EQ(batch.Start(), kStarted);
  batch.Wait();
  EXPECT_EQ(batch.State(), kBatchFinished);
  EXPECT_EQ(ReadFile(dir.path() + "/task1.txt"), kBom + "@ErrCode:1, ErrMessage:runtime error - std::bad_alloc");
  EXPECT_EQ(ReadFile(dir.path() + "/task3.txt"), kBom + "fine");
}

TEST(BatchStart, AnswersThreeOnEmptyQueueAndFourWhileADispatcherRuns) {
  ScratchDir dir;
  GatedRoad road;
  AsyncTask batch({road.road()});
  // An empty queue answers kQueueEmpty and leaves the state at kBatchLoaded.
  EXPECT_EQ(batch.Start(), kQueueEmpty);
  EXPECT_EQ(batch.State(), kBatchLoaded);

  AddLocal(batch, dir, 3);
  EXPECT_EQ(batch.Start(), kStarted);
  // Once the first task is inside the road, the run is certainly under way.
  ASSERT_TRUE(road.WaitEntered(1));
  EXPECT_EQ(batch.Start(), kAlreadyRunning);  // two tasks still queued
  EXPECT_EQ(batch.State(), kBatchRunning);
  road.Open();
  batch.Wait();
  EXPECT_EQ(batch.State(), kBatchFinished);
  // After a finished run, an empty queue again answers kQueueEmpty.
  EXPECT_EQ(batch.Start(), kQueueEmpty);

  AddLocal(batch, dir, 1, 3);
  EXPECT_EQ(batch.Start(), kStarted);  // a normal start from 99
  batch.Wait();
  // The three tasks of the first run plus the one added afterwards.
  EXPECT_EQ(CountOutputs(dir), 4);
}

TEST(BatchStart, ConcurrentStartsMakeOneDispatcher) {
  ScratchDir dir;
  GatedRoad road;
  AsyncTask batch({road.road()});
  AddLocal(batch, dir, 5);
  // started counts the threads answered kStarted; busy counts every other answer.
  std::atomic<int> started{0}, busy{0};
  std::vector<std::thread> hosts;
  // Eight threads call Start at once while the road is closed, so the run cannot finish and empty
  // the queue between calls; exactly one may win.
  for (int i = 0; i < 8; ++i)
    hosts.emplace_back([&] {
      uint32_t answer = batch.Start();
      (answer == kStarted ? started : busy)++;
    });
  for (auto& t : hosts) t.join();
  EXPECT_EQ(started.load(), 1);
  EXPECT_EQ(busy.load(), 7);
  road.Open();
  batch.Wait();
  // Each of the five tasks ran.
  EXPECT_EQ(road.ran().size(), 5u);
}

TEST(BatchStop, StopAfterFirstReportLeavesTheRestQueuedForTheNextStart) {
  ScratchDir dir;
  std::mutex m;
  std::condition_variable cv;
  int entered = 0;
  bool release = false;
  std::map<std::string, int> ran;
  // The first task ends at once (the first report); the others wait for the test.
  AsyncTask batch({[&](const FileTask& t) {
    std::unique_lock<std::mutex> hold(m);
    ++entered;
    ran[t.inFile]++;
    cv.notify_all();
    // task0 returns at once; every other task blocks until release is set.
    if (t.inFile != "task0") cv.wait_for(hold, kPatience, [&] { return release; });
    return Ok("");
  }});
  // With two workers, task0 and task1 start, task0 finishes and its worker takes task2, making
  // three entries.
  batch.MaxProcs(2);
  AddLocal(batch, dir, 10);
  ASSERT_EQ(batch.Start(), kStarted);
  {
    // task0 reported and its replacement started: three tasks have entered.
    std::unique_lock<std::mutex> hold(m);
    ASSERT_TRUE(cv.wait_for(hold, kPatience, [&] { return entered >= 3; }));
  }
  batch.Stop();
  EXPECT_EQ(batch.State(), kBatchStopRequested);
  batch.Wait();  // returns at once after a stop request
  EXPECT_EQ(batch.State(), kBatchStopRequested);
  {
    std::lock_guard<std::mutex> hold(m);
    release = true;
    cv.notify_all();
  }
  // The two released tasks finish before the batch can reach kBatchFinished.
  ASSERT_TRUE(WaitForState(batch, kBatchFinished));
  // The two running tasks finish and at most one more starts.
  int firstRun = CountOutputs(dir);
  EXPECT_GE(firstRun, 3);
  EXPECT_LE(firstRun, 4);
  // Every task not run stays queued: with 3 outputs, 7 remain.
  EXPECT_EQ(batch.Queued(), static_cast<size_t>(10 - firstRun));

  // The next Start runs the rest, and each of the ten tasks has run exactly once.
  ASSERT_EQ(batch.Start(), kStarted);
  batch.Wait();
  EXPECT_EQ(CountOutputs(dir), 10);
  std::lock_guard<std::mutex> hold(m);
  EXPECT_EQ(ran.size(), 10u);
  for (const auto& [name, times] : ran) EXPECT_EQ(times, 1) << name;
}

TEST(BatchStop, StopWithNothingRunningThenAStartRunsNormally) {
  ScratchDir dir;
  AsyncTask batch({[](const FileTask&) { return Ok(""); }});
  // Stop on an idle batch sets kBatchStopRequested, which does not block the next Start.
  batch.Stop();
  EXPECT_EQ(batch.State(), kBatchStopRequested);
  AddLocal(batch, dir, 2);
  ASSERT_EQ(batch.Start(), kStarted);
  batch.Wait();
  EXPECT_EQ(batch.State(), kBatchFinished);
  EXPECT_EQ(CountOutputs(dir), 2);
  batch.Stop();  // a finished run stays finished
  EXPECT_EQ(batch.State(), kBatchFinished);
}

TEST(BatchRun, TasksAddedDuringTheRunAreTakenInTheSameRun) {
  ScratchDir dir;
  GatedRoad road;
  AsyncTask batch({road.road()});
  AddLocal(batch, dir, 2);
  ASSERT_EQ(batch.Start(), kStarted);
  ASSERT_TRUE(road.WaitEntered(1));
  AddLocal(batch, dir, 3, 2);  // one task still queued: the queue has not run empty
  road.Open();
  batch.Wait();
  // All five outputs exist, so the three tasks added mid-run were taken by the same run.
  EXPECT_EQ(CountOutputs(dir), 5);
  EXPECT_EQ(batch.Queued(), 0u);
}

// A spawner that refuses the threads its predicate names.
ThreadSpawner Refusing(std::function<bool(int call)> refuse) {
  // A shared_ptr keeps one call counter for every copy of the spawner. Call 0 makes the
  // dispatcher, later calls make workers.
  auto calls = std::make_shared<std::atomic<int>>(0);
  return [calls, refuse](std::function<void()> body) {
    // A refusal throws the same std::system_error that std::thread throws when a thread cannot be
    // started.
    if (refuse((*calls)++)) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
}

TEST(BatchThreads, NoTaskIsLostWhenThreadsCannotBeMade) {
  struct Case {
    const char* name;
    std::function<bool(int)> refuse;
  };
  // Every refusal pattern must still run each of the 12 tasks exactly once and write 12 outputs.
  const std::vector<Case> cases = {
      {"no thread at all: the caller works the batch off", [](int) { return true; }},
      {"dispatcher only: every task runs on it", [](int call) { return call > 0; }},
      {"every other worker refused", [](int call) { return call % 2 == 0 && call > 0; }},
      {"all but the first worker refused", [](int call) { return call > 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    GatedRoad road;
    road.Open();
    AsyncTask batch({road.road(), Refusing(c.refuse)});
    batch.MaxProcs(3);
    AddLocal(batch, dir, 12);
    ASSERT_EQ(batch.Start(), kStarted);
    batch.Wait();
    EXPECT_EQ(batch.State(), kBatchFinished);
    EXPECT_EQ(batch.Queued(), 0u);
    auto ran = road.ran();
    EXPECT_EQ(ran.size(), 12u);
    for (const auto& [name, times] : ran) EXPECT_EQ(times, 1) << name;
    EXPECT_EQ(CountOutputs(dir), 12);
  }
}

TEST(BatchThreads, ARunMakesOneThreadPerWorkerNotPerTask) {
  struct Case {
    const char* name;
    uint32_t workers;
    int tasks;
    int threads;  // the dispatcher and its pool
  };
  // Expected threads are the dispatcher plus the smaller of workers and tasks. So 30 tasks on 3
  // workers make 4 threads, and 3 tasks under the largest count also make 4.
  const std::vector<Case> cases = {
      {"thirty tasks on three workers", 3, 30, 1 + 3},
      {"three tasks under a huge worker count", 4294967295u, 3, 1 + 3},
      {"one worker", 1, 10, 1 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    GatedRoad road;
    road.Open();
    auto spawned = std::make_shared<std::atomic<int>>(0);
    // Counts each thread it is asked for, then makes it normally.
    AsyncTask batch({road.road(), [spawned](std::function<void()> body) {
                       ++*spawned;
                       return std::thread(std::move(body));
                     }});
    batch.MaxProcs(c.workers);
    AddLocal(batch, dir, c.tasks);
    ASSERT_EQ(batch.Start(), kStarted);
    batch.Wait();
    EXPECT_EQ(CountOutputs(dir), c.tasks);
    EXPECT_EQ(spawned->load(), c.threads);
  }
}

// Workers take their next task from the queue themselves; these are the rules that taking
// must keep as a dispatcher handing tasks out would.

// A spawner that calls `before(call)` before it makes each thread and `after()` when a thread's
// body has returned.
ThreadSpawner Watching(std::function<void(int call)> before, std::function<void()> after) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  // Calls are numbered from 0; after runs on the new thread once body returns, so it marks a
  // thread ending.
  return [calls, before, after](std::function<void()> body) {
    before((*calls)++);
    return std::thread([body = std::move(body), after] {
      body();
      after();
    });
  };
}

TEST(BatchStop, StopDuringTheLaunchStartsNoMoreTasksAndKeepsTheRestInOrder) {
  ScratchDir dir;
  std::mutex m;
  std::vector<std::string> order;
  AsyncTask* self = nullptr;
  AsyncTask batch({[&](const FileTask& t) {
                     std::lock_guard<std::mutex> hold(m);
                     order.push_back(t.inFile);
                     return Ok("");
                   },
                   // Call 0 makes the dispatcher, 1 the first worker; the stop comes as the second
                   // worker is made, so it still starts and no third one does.
                   Watching([&](int call) {
                     // self is set before Start, so the stop reaches the batch from inside its own
                     // spawner.
                     if (call == 2) self->Stop();
                   },
                            [] {})});
  self = &batch;
  batch.MaxProcs(4);
  AddLocal(batch, dir, 8);
  ASSERT_EQ(batch.Start(), kStarted);
  ASSERT_TRUE(WaitForState(batch, kBatchFinished));
  {
    std::lock_guard<std::mutex> hold(m);
    // The two workers may record in either order, so the list is sorted before comparing.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::string>{"task0", "task1"}));
    order.clear();
  }
  // The six tasks never taken stay queued.
  EXPECT_EQ(batch.Queued(), 6u);

  // One worker on the next run shows the order left behind: the remaining tasks run in queue
  // order, task2 first.
  batch.MaxProcs(1);
  ASSERT_EQ(batch.Start(), kStarted);
  batch.Wait();
  std::lock_guard<std::mutex> hold(m);
  EXPECT_EQ(order, (std::vector<std::string>{"task2", "task3", "task4", "task5", "task6", "task7"}));
}

TEST(BatchStop, OfManyWorkersReportingAfterAStopOnlyOneTakesAnotherTask) {
  ScratchDir dir;
  GatedRoad road;
  AsyncTask batch({road.road()});
  batch.MaxProcs(4);
  AddLocal(batch, dir, 12);
  ASSERT_EQ(batch.Start(), kStarted);
  // All four workers are blocked inside the road when Stop arrives.
  ASSERT_TRUE(road.WaitEntered(4));
  batch.Stop();
  road.Open();
  ASSERT_TRUE(WaitForState(batch, kBatchFinished));
  // 4 or 5 tasks ran: the four blocked ones and at most one taken after the stop.
  const int ran = road.entered();
  EXPECT_GE(ran, 4);
  EXPECT_LE(ran, 5);
  // What was left is the tail of the queue, in order.
  EXPECT_EQ(batch.Queued(), static_cast<size_t>(12 - ran));
  // The tasks that ran are the first ones of the queue.
  for (int i = 0; i < ran; ++i) EXPECT_EQ(road.ran().count(Name(i)), 1u) << Name(i);
}

TEST(BatchRun, TasksAddedAfterAReportFoundTheQueueEmptyWaitForTheNextStart) {
  ScratchDir dir;
  std::atomic<int> threadsEnded{0};
  GatedRoad road;
  TaskRoad gated = road.road();
  // Only task1 blocks; task0 returns at once, and the after hook counts every thread that ends.
  AsyncTask batch({[&](const FileTask& t) { return t.inFile == "task1" ? gated(t) : Ok("quick"); },
                   Watching([](int) {}, [&] { ++threadsEnded; })});
  batch.MaxProcs(2);
  AddLocal(batch, dir, 2);
  ASSERT_EQ(batch.Start(), kStarted);
  // task0's worker has reported, found the queue empty and ended; task1 still runs.
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (threadsEnded.load() < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(threadsEnded.load(), 1);
  // task2 is added after task0's worker left and is not taken by the worker still running task1,
  // so the run ends with it queued.
  AddLocal(batch, dir, 1, 2);
  road.Open();
  ASSERT_TRUE(WaitForState(batch, kBatchFinished));
  EXPECT_EQ(batch.Queued(), 1u);
  EXPECT_EQ(CountOutputs(dir), 2);

  ASSERT_EQ(batch.Start(), kStarted);
  batch.Wait();
  EXPECT_EQ(ReadFile(dir.path() + "/task2.txt"), kBom + "quick");
}

TEST(BatchRun, AWorkerCountSetDuringARunCountsFromTheNextRun) {
  ScratchDir dir;
  GatedRoad road;
  AsyncTask batch({road.road()});
  batch.MaxProcs(1);
  AddLocal(batch, dir, 6);
  ASSERT_EQ(batch.Start(), kStarted);
  ASSERT_TRUE(road.WaitEntered(1));
  // The new count is accepted and answered, but the running batch keeps its single worker, so the
  // peak stays 1.
  EXPECT_EQ(batch.MaxProcs(3), 3u);
  road.Open();
  batch.Wait();
  EXPECT_EQ(road.peak(), 1);
  EXPECT_EQ(CountOutputs(dir), 6);
}

TEST(BatchThreads, ShutdownReturnsOnlyAfterEveryWorkerHasEnded) {
  ScratchDir dir;
  std::atomic<int> begun{0}, ended{0};
  GatedRoad road;
  TaskRoad gated = road.road();
  // begun and ended bracket the gated road, so equal counts mean no task is still inside it.
  auto batch = std::make_unique<AsyncTask>(AsyncTask::Options{[&](const FileTask& t) {
    ++begun;
    fileText::Conversion c = gated(t);
    ++ended;
    return c;
  }});
  batch->MaxProcs(4);
  AddLocal(*batch, dir, 40);
  ASSERT_EQ(batch->Start(), kStarted);
  ASSERT_TRUE(road.WaitEntered(4));
  // The running tasks are let go only once the shutdown has asked the batch to stop.
  std::thread opener([&] {
    // The gate opens only after a stop request, so Shutdown must request the stop before waiting
    // for its workers, or this test would wait out kPatience.
    if (WaitForState(*batch, kBatchStopRequested)) road.Open();
  });
  batch->Shutdown();
  opener.join();
  // Shutdown returned only after every begun task had ended.
  EXPECT_EQ(ended.load(), begun.load());
  EXPECT_GT(batch->Queued(), 0u);  // the rest was left, not run
  EXPECT_EQ(batch->Start(), kQueueEmpty);  // a shut-down batch starts nothing
  // Destroying the shut-down batch starts no further task.
  batch.reset();
  EXPECT_EQ(ended.load(), begun.load());
}

}  // namespace
}  // namespace libwinlinux
