// The library's process-wide state between Load and Unload: the last-error store, the base
// settings snapshot, and (through their own modules) the batch queue and the HTTP settings.
#pragma once

#include <cstdint>
#include <string>

#include "util/CText.h"

namespace libwinlinux {

// The last error is the calling thread's own: setLasthErr stores the message of a failure for
// that thread (nothing before the first Load or after Unload), getLastErr reads it back.
void setLasthErr(const std::string& message);
std::string getLastErr();
// A new C copy of the calling thread's last error, or null when it has none since the last
// Load. The copy stays the library's until the same thread's next copy replaces it, or the
// thread ends.
char* copyLastErr();

// Keeps the calling thread's last error as it was while library work that is not the
// thread's own call runs on it (a batch worked off on the host's thread).
class KeepLastErr {
 public:
  KeepLastErr();
  ~KeepLastErr();
  KeepLastErr(const KeepLastErr&) = delete;
  KeepLastErr& operator=(const KeepLastErr&) = delete;

 private:
  uint64_t generation_;
  std::string text_;
};

// The work of Load: settings again, TempPath, a new error store, a new batch queue, new HTTP
// settings. A running batch is stopped and waited for first.
void loadBase(const std::string& tempPath);
void unload();

// The TempPath that Load makes of its argument: "/" appended unless it ends in "/" or "\",
// then every "\" turned into "/".
std::string TempPathFromArgument(const std::string& argument);

// A new malloc'ed C string with the text, or null when memory is short.
char* NewCString(const std::string& text);
// Code 0: the text's own buffer as the C string, taken from `text`; otherwise the message
// becomes the last error and the string is "@ErrCode:" + code. Texts of 2^30 bytes or more
// fail with code 1.
char* ConversionResult(uint32_t code, util::CText&& text, const std::string& message);

}  // namespace libwinlinux
