// The batch: a first-in first-out queue of conversion tasks, worked off by one dispatcher
// thread that starts at most w worker threads, each with the next task of the queue. A worker
// that has run its task takes the next one from the queue itself (its report and the dispatcher's
// answer to it in one step, under the queue's lock), so small documents do not pay a hand-over
// between two threads; the threads are joined when the run ends. Every task writes its own
// output file: the text, or "@ErrCode:<code>, ErrMessage:<message>", both behind EF BB BF.
//
// Thread contract: every member may be called from any thread at any time. Shutdown (and the
// destructor) returns only after the dispatcher and every worker have ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fileText/TextReader.h"

namespace libwinlinux {

// One queued conversion.
struct FileTask {
  std::string inFile;   // local path ("\" already turned into "/") or address (unchanged)
  std::string outText;  // output path ("\" already turned into "/")
  std::string fileExt;  // address tasks: the extension argument; local tasks: empty
  uint32_t timeout = 0;  // address tasks: download limit in ms (0: none)
  uint32_t code = 0;     // recorded when the task has run
  bool isUrl = false;
  std::string params;  // address tasks: per-call parameters text
};

// Batch states.
inline constexpr uint32_t kBatchLoaded = 0;
inline constexpr uint32_t kBatchRunning = 1;
inline constexpr uint32_t kBatchStopRequested = 2;
inline constexpr uint32_t kBatchFinished = 99;

// AsyncStart's answers.
inline constexpr uint32_t kStarted = 1;
inline constexpr uint32_t kQueueEmpty = 3;
inline constexpr uint32_t kAlreadyRunning = 4;

// Converts one task: the local road or the road by address.
using TaskRoad = std::function<fileText::Conversion(const FileTask&)>;
// Starts a thread running `body`; throws when no thread can be made.
using ThreadSpawner = std::function<std::thread(std::function<void()> body)>;

fileText::Conversion DefaultTaskRoad(const FileTask& task);
std::thread DefaultSpawner(std::function<void()> body);

// Workers that may run at once whatever the host asks: one OS thread per task must not
// exhaust the host.
uint32_t DefaultWorkerCap();

// Writes "@ErrCode:" + code + ", ErrMessage:" + message as the task's output file.
errorsXe::Error saveErr(const std::string& outPath, uint32_t code, const std::string& message);

// Runs one task and writes its output file; records the code in the task. Never throws: a
// fault becomes code 1; a file that cannot be written is dropped silently.
void doOneTask(FileTask& task, const TaskRoad& road);

class AsyncTask {
 public:
  struct Options {
    TaskRoad road = {};        // empty: DefaultTaskRoad
    ThreadSpawner spawn = {};  // empty: DefaultSpawner
    uint32_t workerCap = 0;    // 0: DefaultWorkerCap()
  };

  AsyncTask();
  explicit AsyncTask(Options options);
  ~AsyncTask();
  AsyncTask(const AsyncTask&) = delete;
  AsyncTask& operator=(const AsyncTask&) = delete;

  // Appends a task; the output path follows the path rule. Allowed at any time.
  void addTaskBase(std::string input, std::string output, std::string ext, std::string params,
                   uint32_t timeoutMs, bool isUrl);
  size_t Queued() const;

  // Sets the worker count for the next run (0 counts as 1) and returns it.
  uint32_t MaxProcs(uint32_t n);
  // 1 started, 3 queue empty (or batch shut down), 4 a dispatcher is already running.
  uint32_t Start();
  // State 0 or 1 becomes 2; 2 and 99 stay.
  void Stop();
  uint32_t State() const { return state_.load(); }
  // Returns once the state is not 1.
  void Wait() const;
  // Requests a stop (1 becomes 2), waits for the dispatcher and its workers, and refuses later
  // starts.
  void Shutdown();

 private:
  // Whether a worker that reports after a stop may still take one task: not while the
  // dispatcher is still launching (a stop there ends the launch), once after it.
  enum class LastTake { kNotYet, kOpen, kUsed };

  void runAllTask();
  // Under m_: the first min(count, queued) tasks, for the workers the dispatcher launches.
  std::vector<FileTask> takeToLaunch(size_t count);
  // A worker's report and the next task for it: none when the queue has run empty (it stays
  // closed for the rest of the run) or after a stop, but for the one task the first report after
  // the stop may take.
  std::optional<FileTask> reportAndTake();
  // A report that keeps its next task in hand: whether that task may still start.
  bool reportAndGoOn();
  // Under m_: whether a report may be followed by one more task.
  bool mayGoOnLocked();
  // Runs `task` and every task reportAndTake gives after it.
  void serve(FileTask task);
  // Tasks the launch took but did not start, back at the head of the queue in their order.
  void putBack(std::vector<FileTask>& tasks, size_t from);
  // Runs tasks[from...] on the dispatcher's own thread when no thread could be made for them:
  // one more worker, so still at most w at once, and none is lost.
  void runHere(std::vector<FileTask>& tasks, size_t from);
  void setState(uint32_t value);

  TaskRoad road_;
  ThreadSpawner spawn_;
  uint32_t workerCap_;

  mutable std::mutex m_;  // guards tasks_ and the run's taking state below
  std::deque<FileTask> tasks_;
  bool ranEmpty_ = false;  // a worker of this run found the queue empty: no more taking
  LastTake lastTake_ = LastTake::kNotYet;
  std::condition_variable launchOver_;  // lastTake_ has left kNotYet
  int64_t overed_ = 0;  // reports in the current run

  std::atomic<int64_t> rn_{0};
  std::atomic<uint32_t> state_{kBatchLoaded};

  // Guards the start step: whether a dispatcher runs, its thread, and the shut-down flag.
  std::mutex startMutex_;
  bool dispatching_ = false;
  bool closed_ = false;
  std::thread dispatcher_;
};

// The batch of the current Load, or null before the first Load and after Unload.
std::shared_ptr<AsyncTask> CurrentBatch();

}  // namespace libwinlinux
