// The exports of the conversions by address.
#include <string>
#include <utility>

#include "fileText/FileText.h"
#include "libwinlinux/ExportSteps.h"
#include "libwinlinux/HttpRoad.h"
#include "libwinlinux/State.h"
#include "mirtavo64.h"
#include "util/Files.h"

using libwinlinux::Arg;

extern "C" {

char* HttpToString(const char* address, const char* ext, uint32_t timeoutMs, const char* params) {
  try {
    fileText::Conversion c = libwinlinux::httpFileToString(Arg(address), Arg(ext), timeoutMs, Arg(params));
    if (c.code != fileText::kOk) return libwinlinux::NewCString("@ErrCode:" + std::to_string(c.code));
    return libwinlinux::ConversionResult(c.code, std::move(c.text), c.err.message());
  } catch (...) {
    return libwinlinux::ThrownResult();
  }
}

uint32_t HttpToTextFile(const char* address, const char* ext, const char* outputPath, uint32_t timeoutMs,
                        const char* params) {
  // The road by address stores its own failures as the last error.
  return libwinlinux::ConvertToFile(
      outputPath, [&] { return libwinlinux::httpFileToString(Arg(address), Arg(ext), timeoutMs, Arg(params)); });
}

}  // extern "C"
