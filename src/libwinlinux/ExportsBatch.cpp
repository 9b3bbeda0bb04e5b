// The batch exports. Before the first Load and after Unload there is no batch: tasks are
// ignored, AsyncStart answers 3 and AsyncState 0.
#include <memory>
#include <string>

#include "libwinlinux/AsyncTask.h"
#include "libwinlinux/ExportSteps.h"
#include "mirtavo64.h"
#include "util/Files.h"

using libwinlinux::Arg;

extern "C" {

void AddTask(const char* inputPath, const char* outputPath) {
  try {
    // Only the input is normalised here; addTaskBase normalises the output path itself.
    if (auto batch = libwinlinux::CurrentBatch())
      batch->addTaskBase(util::NormalizeSeparators(Arg(inputPath)), Arg(outputPath), {}, {}, 0, false);
  } catch (...) {
  }
}

void AddHttpTask(const char* address, const char* ext, const char* outputPath, uint32_t timeoutMs,
                 const char* params) {
  try {
    // The address, extension and parameters are queued unchanged, with no normalising.
    if (auto batch = libwinlinux::CurrentBatch())
      batch->addTaskBase(Arg(address), Arg(outputPath), Arg(ext), Arg(params), timeoutMs, true);
  } catch (...) {
  }
}

uint32_t AsyncMaxProcs(uint32_t workers) {
  if (auto batch = libwinlinux::CurrentBatch()) return batch->MaxProcs(workers);
  // Without a batch the answer still follows the batch rule, so AsyncMaxProcs(0) returns 1.
  return workers < 1 ? 1 : workers;
}

uint32_t AsyncStart(void) {
  try {
    if (auto batch = libwinlinux::CurrentBatch()) return batch->Start();
  } catch (...) {
  }
  // No batch, or a throw from Start, answers 3, as an empty queue does.
  return libwinlinux::kQueueEmpty;
}

void AsyncStop(void) {
  // Without a batch there is nothing to stop.
  if (auto batch = libwinlinux::CurrentBatch()) batch->Stop();
}

uint32_t AsyncState(void) {
  if (auto batch = libwinlinux::CurrentBatch()) return batch->State();
  return libwinlinux::kBatchLoaded;
}

void AsyncWait(void) {
  // Without a batch this returns at once.
  if (auto batch = libwinlinux::CurrentBatch()) batch->Wait();
}

}  // extern "C"
