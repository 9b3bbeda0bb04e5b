// A bound on the bytes one conversion inflates from a package, however many parts or members it
// reads: a small package can name one highly compressed part many times, or many such parts.
#pragma once

#include <cstdint>
#include <string>

#include "errorsXe/Error.h"
#include "fileText/TextReader.h"

namespace fileText {

class ReadBudget {
 public:
  explicit ReadBudget(uint64_t limit = kMaxTextBytes) : limit_(limit) {}
  // An error once the parts read so far add up to more than the limit; a part is read whole, so
  // the bytes held stay below twice the limit.
  errorsXe::Error Check() const {
    if (spent_ <= limit_) return {};
    return errorsXe::Error::Plain("the package's parts expand to more than " + std::to_string(limit_) + " bytes");
  }
  void Spend(uint64_t bytes) { spent_ += bytes; }

 private:
  uint64_t limit_;
  uint64_t spent_ = 0;
};

}  // namespace fileText
