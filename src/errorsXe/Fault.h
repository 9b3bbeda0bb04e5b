// Faults: exceptions for conditions that end a conversion at once (a failed bounds check on
// hostile input, an impossible state). CheckAndToString turns a RuntimeFault into code 1 with
// "runtime error - " + what(); any other exception gives "error - " + what().
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace errorsXe {

class RuntimeFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a conversion passed its cap. Raised wherever the text grows, inside an archive
// member or a mail attachment too: the cap is the whole conversion's, so a container lets it
// pass where it contains its members' other faults.
class TextCapPassed : public RuntimeFault {
 public:
  using RuntimeFault::RuntimeFault;
};

// A fault raised on purpose with a value, reported with the "error - " prefix.
class RaisedFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A source that passed the size limit while it was read: it grew after the size check, or its
// status shows no size (a file under /proc, say). CheckAndToString turns it into code 4.
class SourceTooLarge : public std::runtime_error {
 public:
  SourceTooLarge(int64_t size, int64_t limit, bool sizeShown)
      : std::runtime_error("the source passed " + std::to_string(limit) + " bytes while it was read"),
        size_(size),
        limit_(limit),
        sizeShown_(sizeShown) {}
  // The bytes the source was known to hold when reading stopped; more than the limit.
  int64_t size() const { return size_; }
  int64_t limit() const { return limit_; }
  // Whether the file's status showed that size; otherwise only the bytes read tell it, and the
  // source's whole size is unknown.
  bool sizeShown() const { return sizeShown_; }

 private:
  int64_t size_;
  int64_t limit_;
  bool sizeShown_;
};

}  // namespace errorsXe
