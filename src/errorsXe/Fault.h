// Faults: exceptions for conditions that end a conversion at once (a failed bounds check on
// hostile input, an impossible state). CheckAndToString turns a RuntimeFault into code 1 with
// "runtime error - " + what(); any other exception gives "error - " + what().
#pragma once

#include <stdexcept>
#include <string>

namespace errorsXe {

class RuntimeFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fault raised on purpose with a value, reported with the "error - " prefix.
class RaisedFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace errorsXe
