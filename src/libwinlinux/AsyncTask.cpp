#include "libwinlinux/AsyncTask.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "fileText/FileText.h"
#include "libwinlinux/HttpRoad.h"
#include "util/Files.h"

namespace libwinlinux {
namespace {

// Small documents convert in tens of microseconds, about what putting a thread to sleep and
// waking it costs. The dispatcher and the workers hand tasks and reports back and forth, so
// each first looks for a short while before it sleeps on the condition variable.
template <typename Ready>
void SpinUntil(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return;
    std::this_thread::yield();
  }
}

}  // namespace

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

// One thread of the run's pool. Its thread starts with the first task handed to the slot and
// then waits for the next one, so a run makes at most w threads however many tasks it has.
struct AsyncTask::Worker {
  std::mutex m;
  std::condition_variable handed;
  std::optional<FileTask> task;  // the task handed over and not yet taken by the thread
  bool quit = false;
  std::atomic<bool> signalled{false};  // a task or the quit was handed over: worth taking the lock
  std::thread thread;
};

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

std::optional<FileTask> AsyncTask::getTask() {
  std::lock_guard<std::mutex> hold(m_);
  if (tasks_.empty()) return std::nullopt;
  std::optional<FileTask> task(std::move(tasks_.front()));
  tasks_.pop_front();
  return task;
}

void AsyncTask::putBack(FileTask task) {
  std::lock_guard<std::mutex> hold(m_);
  tasks_.push_front(std::move(task));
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
  // No thread can be made: the batch is worked off on the caller's thread rather than lost.
  hold.unlock();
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

void AsyncTask::report(size_t slot) noexcept {
  {
    std::lock_guard<std::mutex> hold(reportMutex_);
    reports_.push_back(slot);  // capacity reserved for every outstanding worker
    reported_.fetch_add(1, std::memory_order_release);
  }
  reportReady_.notify_one();
}

size_t AsyncTask::waitReport() {
  SpinUntil([this] { return reported_.load(std::memory_order_acquire) > 0; });
  std::unique_lock<std::mutex> hold(reportMutex_);
  reportReady_.wait(hold, [this] { return !reports_.empty(); });
  size_t slot = reports_.back();
  reports_.pop_back();
  reported_.fetch_sub(1, std::memory_order_relaxed);
  return slot;
}

void AsyncTask::serve(size_t slot, Worker& worker) {
  for (;;) {
    FileTask task;
    SpinUntil([&] { return worker.signalled.load(std::memory_order_acquire); });
    {
      std::unique_lock<std::mutex> hold(worker.m);
      worker.handed.wait(hold, [&] { return worker.task || worker.quit; });
      if (!worker.task) return;
      task = std::move(*worker.task);
      worker.task.reset();
      worker.signalled.store(false, std::memory_order_relaxed);
    }
    doOneTask(task, road_);
    report(slot);
  }
}

AsyncTask::Launch AsyncTask::launch(FileTask task, std::vector<std::unique_ptr<Worker>>& slots,
                                    std::vector<size_t>& freeSlots, size_t& outstanding) {
  if (freeSlots.empty()) {  // fewer slots than the limit are busy: one more
    slots.push_back(std::make_unique<Worker>());
    freeSlots.push_back(slots.size() - 1);
  }
  size_t slot = freeSlots.back();
  Worker& worker = *slots[slot];
  if (!worker.thread.joinable()) {
    try {
      worker.thread = spawn_([this, slot, &worker] { serve(slot, worker); });
    } catch (...) {
    }
  }
  if (worker.thread.joinable()) {
    {
      std::lock_guard<std::mutex> hold(worker.m);
      worker.task = std::move(task);
      worker.signalled.store(true, std::memory_order_release);
    }
    worker.handed.notify_one();
    freeSlots.pop_back();
    ++outstanding;
    return Launch::kStarted;
  }
  // No thread: the task goes back to the head of the queue and is taken again after the next
  // report; with no report to come it runs here, so it is never lost.
  if (outstanding > 0) {
    try {
      putBack(std::move(task));
      return Launch::kPutBack;
    } catch (...) {
    }
  }
  doOneTask(task, road_);
  ++overed_;
  return Launch::kRanHere;
}

void AsyncTask::runAllTask() {
  std::vector<std::unique_ptr<Worker>> slots;
  std::vector<size_t> freeSlots;
  size_t outstanding = 0;

  auto receive = [&] {
    freeSlots.push_back(waitReport());
    --outstanding;
    ++overed_;
  };

  try {
    if (state_.load() <= kBatchRunning && Queued() > 0) {
      overed_ = 0;
      int64_t rn = rn_.load();
      uint64_t w = rn < 1 ? 1 : static_cast<uint64_t>(rn);
      size_t limit = static_cast<size_t>(std::min<uint64_t>(w, workerCap_));
      // Slots are made as tasks need them: three tasks under a huge w make three.
      freeSlots.reserve(limit);
      {
        std::lock_guard<std::mutex> hold(reportMutex_);
        reports_.clear();
        reported_.store(0);
        reports_.reserve(limit);
      }

      // Takes tasks and starts them while there is room and no stop. With `first`, one task is
      // taken without looking at the state: the one that replaces a worker that just reported.
      // False when the queue was found empty.
      auto refill = [&](bool first) {
        for (bool force = first;; force = false) {
          if (!force && (outstanding >= limit || state_.load() > kBatchRunning)) return true;
          std::optional<FileTask> task = getTask();
          if (!task) return false;
          if (launch(std::move(*task), slots, freeSlots, outstanding) == Launch::kPutBack) return true;
        }
      };

      (void)refill(false);
      while (state_.load() < kBatchStopRequested) {
        if (outstanding > 0) receive();
        if (!refill(true)) break;
      }
    }
  } catch (...) {
  }
  // Drain: every started task reports, then the pool's threads end and are joined.
  while (outstanding > 0) receive();
  for (auto& worker : slots) {
    if (!worker->thread.joinable()) continue;
    {
      std::lock_guard<std::mutex> hold(worker->m);
      worker->quit = true;
      worker->signalled.store(true, std::memory_order_release);
    }
    worker->handed.notify_one();
    worker->thread.join();
  }

  {
    std::lock_guard<std::mutex> hold(startMutex_);
    dispatching_ = false;
    state_.exchange(kBatchFinished);
  }
  state_.notify_all();
}

}  // namespace libwinlinux
