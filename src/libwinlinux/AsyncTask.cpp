#include "libwinlinux/AsyncTask.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "fileText/FileText.h"
#include "libwinlinux/HttpRoad.h"
#include "libwinlinux/State.h"
#include "util/Files.h"

namespace libwinlinux {
fileText::Conversion DefaultTaskRoad(const FileTask& task) {
  if (task.isUrl) return httpFileToString(task.inFile, task.fileExt, task.timeout, task.params);
  return fileText::CheckAndToString(task.inFile);
}

std::thread DefaultSpawner(std::function<void()> body) { return std::thread(std::move(body)); }

uint32_t DefaultWorkerCap() {
  unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<uint32_t>(8 * std::max(cores, 1u), 32, 256);
}

errorsXe::Error saveErr(const std::string& outPath, uint32_t code, const std::string& message) {
  return fileText::SaveToUtf8Text(outPath, "@ErrCode:" + std::to_string(code) + ", ErrMessage:" + message);
}

void doOneTask(FileTask& task, const TaskRoad& road) {
  try {
    fileText::Conversion c = fileText::ContainFaults([&] { return road(task); });
    task.code = c.code;
    if (c.code != fileText::kOk) {
      (void)saveErr(task.outText, c.code, c.err.message());
      return;
    }
    if (auto err = fileText::SaveToUtf8Text(task.outText, c.text)) {
      task.code = fileText::kOutputNotWritten;
      (void)saveErr(task.outText, task.code, err.message());
    }
  } catch (...) {
    // A fault outside the conversion (writing the file, memory) still leaves a code-1 file
    // when it can be written; the fault's message follows the conversion's rules.
    try {
      std::exception_ptr fault = std::current_exception();
      fileText::Conversion c = fileText::ContainFaults([&]() -> fileText::Conversion { std::rethrow_exception(fault); });
      task.code = fileText::kReaderFailed;
      (void)saveErr(task.outText, task.code, c.err.message());
    } catch (...) {
    }
  }
}

AsyncTask::AsyncTask() : AsyncTask(Options{}) {}

AsyncTask::AsyncTask(Options options)
    : road_(options.road ? std::move(options.road) : TaskRoad(DefaultTaskRoad)),
      spawn_(options.spawn ? std::move(options.spawn) : ThreadSpawner(DefaultSpawner)),
      workerCap_(options.workerCap ? options.workerCap : DefaultWorkerCap()) {}

AsyncTask::~AsyncTask() { Shutdown(); }

void AsyncTask::addTaskBase(std::string input, std::string output, std::string ext, std::string params,
                            uint32_t timeoutMs, bool isUrl) {
  FileTask task;
  task.inFile = std::move(input);
  task.outText = util::NormalizeSeparators(output);
  task.fileExt = std::move(ext);
  task.timeout = timeoutMs;
  task.isUrl = isUrl;
  task.params = std::move(params);
  std::lock_guard<std::mutex> hold(m_);
  tasks_.push_back(std::move(task));
}

std::vector<FileTask> AsyncTask::takeToLaunch(size_t count) {
  std::vector<FileTask> taken;
  std::lock_guard<std::mutex> hold(m_);
  taken.reserve(std::min(count, tasks_.size()));
  while (taken.size() < count && !tasks_.empty()) {
    taken.push_back(std::move(tasks_.front()));
    tasks_.pop_front();
  }
  return taken;
}

bool AsyncTask::mayGoOnLocked() {
  ++overed_;
  if (state_.load() <= kBatchRunning) return true;
  if (lastTake_ != LastTake::kOpen) return false;
  lastTake_ = LastTake::kUsed;
  return true;
}

std::optional<FileTask> AsyncTask::reportAndTake() {
  std::unique_lock<std::mutex> hold(m_);
  // Until the dispatcher has launched every worker, the tasks it holds come first.
  launchOver_.wait(hold, [this] { return lastTake_ != LastTake::kNotYet; });
  if (ranEmpty_ || !mayGoOnLocked()) return std::nullopt;
  if (tasks_.empty()) {
    ranEmpty_ = true;
    return std::nullopt;
  }
  std::optional<FileTask> task(std::move(tasks_.front()));
  tasks_.pop_front();
  return task;
}

bool AsyncTask::reportAndGoOn() {
  std::lock_guard<std::mutex> hold(m_);
  return mayGoOnLocked();
}

void AsyncTask::putBack(std::vector<FileTask>& tasks, size_t from) {
  std::lock_guard<std::mutex> hold(m_);
  for (size_t i = tasks.size(); i > from; --i) tasks_.push_front(std::move(tasks[i - 1]));
  tasks.resize(from);
}

size_t AsyncTask::Queued() const {
  std::lock_guard<std::mutex> hold(m_);
  return tasks_.size();
}

uint32_t AsyncTask::MaxProcs(uint32_t n) {
  int64_t rn = n < 1 ? 1 : n;
  rn_.store(rn);
  return static_cast<uint32_t>(rn);
}

void AsyncTask::setState(uint32_t value) {
  state_.exchange(value);
  state_.notify_all();
}

uint32_t AsyncTask::Start() {
  if (Queued() == 0) return kQueueEmpty;
  std::unique_lock<std::mutex> hold(startMutex_);
  if (closed_) return kQueueEmpty;
  if (dispatching_) return kAlreadyRunning;
  // A dispatcher that has ended may still be returning from its thread.
  if (dispatcher_.joinable()) dispatcher_.join();
  dispatching_ = true;
  setState(kBatchRunning);
  try {
    dispatcher_ = spawn_([this] { runAllTask(); });
    if (dispatcher_.joinable()) return kStarted;
  } catch (...) {
  }
  // No thread can be made: the batch is worked off on the caller's thread rather than lost. Its
  // failures go to its output files, as on a thread of its own, not to the caller's last error.
  hold.unlock();
  KeepLastErr callersOwn;
  runAllTask();
  return kStarted;
}

void AsyncTask::Stop() {
  // Only 0 and 1 turn into 2, so a stop that races with the dispatcher's end cannot undo 99.
  uint32_t seen = state_.load();
  while (seen < kBatchStopRequested && !state_.compare_exchange_weak(seen, kBatchStopRequested)) {
  }
  state_.notify_all();
}

void AsyncTask::Wait() const {
  for (uint32_t seen = state_.load(); seen == kBatchRunning; seen = state_.load()) state_.wait(kBatchRunning);
}

void AsyncTask::Shutdown() {
  std::thread dispatcher;
  {
    std::lock_guard<std::mutex> hold(startMutex_);
    closed_ = true;
    uint32_t running = kBatchRunning;
    state_.compare_exchange_strong(running, kBatchStopRequested);
    state_.notify_all();
    dispatcher = std::move(dispatcher_);
  }
  if (dispatcher.joinable()) dispatcher.join();
}

void AsyncTask::serve(FileTask task) {
  for (;;) {
    doOneTask(task, road_);
    std::optional<FileTask> next = reportAndTake();
    if (!next) return;
    task = std::move(*next);
  }
}

void AsyncTask::runHere(std::vector<FileTask>& tasks, size_t from) {
  for (size_t i = from; i < tasks.size(); ++i) {
    if (i + 1 == tasks.size()) return serve(std::move(tasks[i]));
    doOneTask(tasks[i], road_);
    if (!reportAndGoOn()) return putBack(tasks, i + 1);
  }
}

void AsyncTask::runAllTask() {
  std::vector<std::thread> workers;
  std::vector<FileTask> launch;
  size_t started = 0;
  try {
    if (state_.load() <= kBatchRunning && Queued() > 0) {
      {
        std::lock_guard<std::mutex> hold(m_);
        ranEmpty_ = false;
        lastTake_ = LastTake::kNotYet;
        overed_ = 0;
      }
      int64_t rn = rn_.load();
      uint64_t w = rn < 1 ? 1 : static_cast<uint64_t>(rn);
      // Threads are made as tasks need them: three tasks under a huge w make three.
      size_t limit = static_cast<size_t>(std::min<uint64_t>(w, workerCap_));
      const size_t want = std::min(limit, Queued());
      workers.reserve(want);
      launch = takeToLaunch(want);

      // One worker per task taken, while no stop is asked for and threads can be made.
      for (; started < launch.size() && state_.load() <= kBatchRunning; ++started) {
        // The dispatcher keeps a hold on the task until its thread is known to run.
        std::shared_ptr<FileTask> first;
        std::thread worker;
        try {
          first = std::make_shared<FileTask>(std::move(launch[started]));
          worker = spawn_([this, first] { serve(std::move(*first)); });
        } catch (...) {
        }
        if (!worker.joinable()) {
          if (first) launch[started] = std::move(*first);
          break;
        }
        workers.push_back(std::move(worker));
      }
    }
  } catch (...) {
  }

  bool stopped;
  {
    // The launch is over: workers that reported during it go on. From here on a stop lets the
    // first report after it take one more task, as a dispatcher waiting for that report would;
    // a stop during the launch ends the run.
    std::lock_guard<std::mutex> hold(m_);
    stopped = state_.load() > kBatchRunning;
    lastTake_ = stopped ? LastTake::kUsed : LastTake::kOpen;
  }
  launchOver_.notify_all();
  try {
    if (started < launch.size()) {
      if (stopped) putBack(launch, started);
      else runHere(launch, started);
    }
  } catch (...) {
  }
  for (auto& worker : workers) worker.join();

  {
    std::lock_guard<std::mutex> hold(startMutex_);
    dispatching_ = false;
    state_.exchange(kBatchFinished);
  }
  state_.notify_all();
}

}  // namespace libwinlinux
