// The steps of Load and Unload that belong to other modules: the batch queue and the HTTP
// settings. Each module implements its pair.
#pragma once

namespace libwinlinux {

// Load step 5: stop and wait for a running batch, then a new empty queue (state 0, count 0).
void ResetBatchQueue();
// Unload step 1: stop and wait for a running batch, then drop the queue.
void DropBatchQueue();

}  // namespace libwinlinux

namespace httpClient {

// Load step 6 and Unload step 3.
void ReloadSettings();
void DropSettings();

}  // namespace httpClient
