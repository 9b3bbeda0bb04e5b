// File helpers of the service core.
#pragma once

#include <string>
#include <string_view>

#include "errorsXe/Error.h"

namespace util {

// False only when the file system says the path does not exist (links are not followed).
bool FileExist(const std::string& path);

// Creates the folder with every missing level above it, as "mkdir -p" does (0777 under the
// umask). Returns the first failure to make a level, none when the folder is there.
errorsXe::Error CreateDir(const std::string& path);

// Appends the text; a new file (0666 under the umask) first receives EF BB BF. Only a failure
// to open is reported.
errorsXe::Error AppenUtf8ToFile(const std::string& path, std::string_view text);

// Every "\" of a path becomes "/", the Linux mirror of the library's path rule.
std::string NormalizeSeparators(std::string_view path);

// Writes all the bytes to the descriptor, going on after interrupted or short writes. Returns 0,
// or the errno of the failed write (EIO when the system wrote nothing).
int WriteAll(int fd, std::string_view bytes);

// Closes the descriptor when it is open and marks it closed (-1). Returns 0, or the errno of a
// failed close; an interrupted close counts as done, as Linux releases the descriptor anyway.
int CloseFd(int& fd);

// The system's message for errno, as "op path: reason".
std::string SystemMessage(std::string_view op, std::string_view path, int err);

}  // namespace util
