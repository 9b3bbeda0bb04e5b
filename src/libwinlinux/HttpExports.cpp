// The exports of the conversions by address.
#include <string>

#include "fileText/FileText.h"
#include "libwinlinux/HttpRoad.h"
#include "libwinlinux/State.h"
#include "mirtavo64.h"
#include "util/Files.h"

namespace {
std::string Arg(const char* s) { return s ? std::string(s) : std::string(); }
}  // namespace

extern "C" {

char* HttpToString(const char* address, const char* ext, uint32_t timeoutMs, const char* params) {
  try {
    fileText::Conversion c = libwinlinux::httpFileToString(Arg(address), Arg(ext), timeoutMs, Arg(params));
    if (c.code != fileText::kOk) return libwinlinux::NewCString("@ErrCode:" + std::to_string(c.code));
    return libwinlinux::ConversionResult(c.code, c.text, c.err.message());
  } catch (const std::exception& e) {
    libwinlinux::setLasthErr(std::string("error - ") + e.what());
    return libwinlinux::NewCString("@ErrCode:1");
  } catch (...) {
    return nullptr;
  }
}

uint32_t HttpToTextFile(const char* address, const char* ext, const char* outputPath, uint32_t timeoutMs,
                        const char* params) {
  try {
    std::string output = util::NormalizeSeparators(Arg(outputPath));
    fileText::Conversion c = libwinlinux::httpFileToString(Arg(address), Arg(ext), timeoutMs, Arg(params));
    if (c.code != fileText::kOk) return c.code;
    if (auto err = fileText::SaveToUtf8Text(output, c.text)) {
      libwinlinux::setLasthErr(err.message());
      return fileText::kOutputNotWritten;
    }
    return fileText::kOk;
  } catch (const std::exception& e) {
    libwinlinux::setLasthErr(std::string("error - ") + e.what());
    return fileText::kReaderFailed;
  } catch (...) {
    return fileText::kReaderFailed;
  }
}

}  // extern "C"
