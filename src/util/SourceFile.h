// A document's bytes read from the start to the end, never past a limit. The size check before
// a conversion sees the size at that moment only: a file that grows while it is read, or one
// whose status shows no size (a file under /proc, a device behind a link), would otherwise be
// read without end. Every reader that reads a whole source reads it through this.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "util/Encoding.h"

namespace util {

// No limit: only the text cap of the reader bounds what is read.
inline constexpr uint64_t kNoSourceLimit = std::numeric_limits<uint64_t>::max();

class SourceFile : public ByteReader {
 public:
  SourceFile(std::string path, uint64_t limit) : path_(std::move(path)), limit_(limit) {}
  ~SourceFile() override;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  // The open failure as the system words it. Opening never waits for a writer (a FIFO put in
  // the file's place after the check reads as empty). Throws errorsXe::SourceTooLarge when
  // the file is already larger than the limit.
  errorsXe::Error Open();
  // Up to `size` bytes: the count, 0 at the end, or -1 with `err` set. Throws
  // errorsXe::SourceTooLarge as soon as the bytes up to the read position pass the limit, so at
  // most one byte past it is ever read.
  long Read(char* buffer, size_t size, errorsXe::Error& err) override;
  errorsXe::Error SeekTo(size_t offset);
  // Whether the open file is a regular file (not a folder, FIFO or device); false before Open.
  bool IsRegular() const;
  // A hint for a buffer: the bytes from `offset` to the end as the status gives them (at most
  // the limit), or 0 when unknown.
  size_t SizeHint(size_t offset) const;

 private:
  [[noreturn]] void ThrowTooLarge() const;

  std::string path_;
  uint64_t limit_;
  uint64_t position_ = 0;
  int fd_ = -1;
};

}  // namespace util
