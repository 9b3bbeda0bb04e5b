// The conversion by address: download into a temporary file under TempPath, convert it on the
// local road, remove the file on every way out.
#pragma once

#include <cstdint>
#include <string>

#include "fileText/TextReader.h"

namespace libwinlinux {

fileText::Conversion httpFileToString(const std::string& address, const std::string& ext, uint32_t timeoutMs,
                                      const std::string& params);

}  // namespace libwinlinux
