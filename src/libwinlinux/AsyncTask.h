// The batch: a first-in first-out queue of conversion tasks, worked off by one dispatcher
// thread that hands each task to a pool of at most w worker threads, made as the run first
// needs them and joined when it ends. Every task writes its own output file: the text, or
// "@ErrCode:<code>, ErrMessage:<message>", both behind EF BB BF.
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
  // Removes and returns the first task, or none.
  std::optional<FileTask> getTask();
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
  struct Worker;
  enum class Launch { kStarted, kRanHere, kPutBack };

  void runAllTask();
  Launch launch(FileTask task, std::vector<std::unique_ptr<Worker>>& slots, std::vector<size_t>& freeSlots,
                size_t& outstanding);
  void serve(size_t slot, Worker& worker);
  void putBack(FileTask task);
  void report(size_t slot) noexcept;
  size_t waitReport();
  void setState(uint32_t value);

  TaskRoad road_;
  ThreadSpawner spawn_;
  uint32_t workerCap_;

  mutable std::mutex m_;  // guards tasks_
  std::deque<FileTask> tasks_;

  std::atomic<int64_t> rn_{0};
  std::atomic<uint32_t> state_{kBatchLoaded};
  int64_t overed_ = 0;  // dispatcher only

  // Guards the start step: whether a dispatcher runs, its thread, and the shut-down flag.
  std::mutex startMutex_;
  bool dispatching_ = false;
  bool closed_ = false;
  std::thread dispatcher_;

  // Reports from workers to the dispatcher; room for every outstanding worker is reserved
  // before a worker starts, so sending never allocates or waits for the dispatcher.
  std::mutex reportMutex_;
  std::condition_variable reportReady_;
  std::vector<size_t> reports_;
  std::atomic<size_t> reported_{0};  // reports_.size(), readable without the lock
};

// The batch of the current Load, or null before the first Load and after Unload.
std::shared_ptr<AsyncTask> CurrentBatch();

}  // namespace libwinlinux
