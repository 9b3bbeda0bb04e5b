// The conversion by address: download into a temporary file under TempPath, convert it on the
// local road, remove the file on every way out.
#pragma once

#include <cstdint>
#include <string>

#include "fileText/TextReader.h"

namespace libwinlinux {

// Stores the message of every failure as the last error. Codes 7 (download failed) and 8
// (empty body) besides those of the local road.
fileText::Conversion httpFileToString(const std::string& address, const std::string& ext, uint32_t timeoutMs,
                                      const std::string& params);

// The extension of an address: the query cut off (a "?" at position 0 cuts nothing), then the
// part from the last "." after the last "/"; ".html" when there is none. Case kept.
std::string getFileExt(const std::string& address);

}  // namespace libwinlinux
