#include <atomic>
#include <memory>

#include "libwinlinux/AsyncTask.h"
#include "libwinlinux/Hooks.h"

namespace libwinlinux {
namespace {

std::atomic<std::shared_ptr<AsyncTask>>& Batch() {
  static std::atomic<std::shared_ptr<AsyncTask>> batch;
  return batch;
}

}  // namespace

std::shared_ptr<AsyncTask> CurrentBatch() { return Batch().load(); }

// A running batch is stopped and waited for, so no worker outlives the settings it started
// with; its untaken tasks go with it.
void ResetBatchQueue() {
  std::shared_ptr<AsyncTask> old = Batch().exchange(std::make_shared<AsyncTask>());
  if (old) old->Shutdown();
}

void DropBatchQueue() {
  std::shared_ptr<AsyncTask> old = Batch().exchange(nullptr);
  if (old) old->Shutdown();
}

}  // namespace libwinlinux
