// Steps that several exports share.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "fileText/FileText.h"
#include "libwinlinux/State.h"
#include "util/Files.h"

namespace libwinlinux {

// An export's text argument: a null pointer reads as "".
inline std::string Arg(const char* s) { return s ? std::string(s) : std::string(); }

// The work of the exports that write a conversion to a file. `convert` stores its own failures
// as the last error as it sees fit; a failed code is passed on as it is. The text is saved as
// UTF-8, or the failure to save becomes the last error and code 3. A throw becomes code 1,
// with a standard exception's message as the last error.
template <typename Convert>
uint32_t ConvertToFile(const char* outputPath, Convert&& convert) {
  try {
    std::string output = util::NormalizeSeparators(Arg(outputPath));
    fileText::Conversion c = convert();
    if (c.code != fileText::kOk) return c.code;
    if (auto err = fileText::SaveToUtf8Text(output, c.text)) {
      setLasthErr(err.message());
      return fileText::kOutputNotWritten;
    }
    return fileText::kOk;
  } catch (const std::exception& e) {
    setLasthErr(std::string("error - ") + e.what());
    return fileText::kReaderFailed;
  } catch (...) {
    return fileText::kReaderFailed;
  }
}

}  // namespace libwinlinux
