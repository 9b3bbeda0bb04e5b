// Steps that several exports share.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// What a text-returning export answers when something was thrown: "@ErrCode:1", with the
// message as the last error, as a fault inside a conversion gives. Call it only inside a catch
// block. Null only when even that short string cannot be allocated.
inline char* ThrownResult() noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      setLasthErr(std::string("error - ") + e.what());
    } catch (...) {
      setLasthErr("error - unknown fault");
    }
  } catch (...) {
    // No memory left for the message: the code alone still goes back.
  }
  static constexpr char kFailed[] = "@ErrCode:1";
  char* out = static_cast<char*>(std::malloc(sizeof kFailed));
  if (out) std::memcpy(out, kFailed, sizeof kFailed);
  return out;
}

}  // namespace libwinlinux
