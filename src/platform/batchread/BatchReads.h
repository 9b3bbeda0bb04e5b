#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::batchread {

// One stretch of a file to read into `out`.
struct Piece {
  uint64_t offset = 0;
  char* out = nullptr;
  size_t length = 0;
  bool read = false;  // set once all `length` bytes are in `out`
};

// Reads many pieces of the open file `fd` with a few system calls in all, through an io_uring
// queue: on this machine one call costs more than copying a few pages, and pieces the page
// cache lacks are fetched side by side. Marks each piece read in whole; the others (a short
// read, an error) are left for the caller to read on its own. False when the kernel offers no
// such queue (too old, or refused by the process's policy): nothing was read then.
bool ReadPieces(int fd, std::span<Piece> pieces);

}  // namespace platform::batchread
