// A whole file seen as bytes without copying it: the file is mapped read-only, or read into
// memory where it cannot be mapped (an empty file, a pipe, a file system without mappings).
// On a machine where every first touch of new memory is costly, the mapping spares both the
// copy and the fresh pages a read needs.
#pragma once

#include <string>
#include <string_view>

#include "errorsXe/Error.h"

namespace fileText {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps or reads `path`; the open or read failure as the system words it. A file larger than
  // the text cap throws as CheckTextSize does.
  errorsXe::Error Open(const std::string& path);
  std::string_view bytes() const { return mapped_ ? std::string_view(mapped_, size_) : std::string_view(read_); }

 private:
  const char* mapped_ = nullptr;
  size_t size_ = 0;
  std::string read_;  // the bytes of a file that could not be mapped
};

}  // namespace fileText
