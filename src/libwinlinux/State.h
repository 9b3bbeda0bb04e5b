// The library's process-wide state between Load and Unload: the last-error store, the base
// settings snapshot, and (through their own modules) the batch queue and the HTTP settings.
#pragma once

#include <string>

#include "util/CText.h"

namespace libwinlinux {

// Stores the message of a failure as the last error (nothing before the first Load).
void setLasthErr(const std::string& message);
std::string getLastErr();
// A new C copy of the last error, recorded as the library's (the previous copy is freed), or
// null when there is no message or no store. Read, copy and record happen under one hold.
char* copyLastErr();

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
