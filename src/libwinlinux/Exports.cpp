// The exported C interface. Every export is noexcept in effect: nothing thrown inside the
// library crosses this boundary.
#include <cstdlib>
#include <string>
#include <utility>

#include "config/BaseConfig.h"
#include "fileText/FileText.h"
#include "libwinlinux/ExportSteps.h"
#include "libwinlinux/State.h"
#include "mirtavo64.h"
#include "util/Files.h"

namespace {

using libwinlinux::Arg;

// Library start-up: the base settings are read when the library is loaded.
[[gnu::constructor]] void LibraryStart() {
  // Any failure to read the settings is swallowed here, since an exception leaving a load-time
  // constructor would end the host process; the conversion by address calls config::Current again
  // for itself.
  try {
    (void)config::Current();
  } catch (...) {
  }
}

constexpr const char* kVersionText =
    "Ver:2.1.0\r\n"
    "mirtavo64 project\r\n"
    "https://mirtavo64.example.org\r\n"
    "5f0c2a9e7d4b41c6a38e1f2d9b7c6a05";

}  // namespace

extern "C" {

char* LastErr(void) {
  try {
    // Null when the copy of the last error cannot be made or anything else is thrown.
    return libwinlinux::copyLastErr();
  } catch (...) {
    return nullptr;
  }
}

void Load(const char* tempPath) {
  try {
    // A null path reads as ""; any failure inside loadBase is dropped, so Load itself reports
    // nothing to the caller.
    libwinlinux::loadBase(Arg(tempPath));
  } catch (...) {
  }
}

char* Ver(void) { return libwinlinux::NewCString(kVersionText); }

uint32_t ToTextFile(const char* inputPath, const char* outputPath) {
  return libwinlinux::ConvertToFile(outputPath, [&] {
    fileText::Conversion c = fileText::CheckAndToString(util::NormalizeSeparators(Arg(inputPath)));
    // The failure is stored as the last error here because ConvertToFile only passes a failed code
    // on, and then writes no output file.
    if (c.code != fileText::kOk) libwinlinux::setLasthErr(c.err.message());
    return c;
  });
}

char* ToString(const char* inputPath) {
  try {
    std::string input = util::NormalizeSeparators(Arg(inputPath));
    fileText::Conversion c = fileText::CheckAndToString(input);
    return libwinlinux::ConversionResult(c.code, std::move(c.text), c.err.message());
  } catch (...) {
    // A throw, even from copying the path, answers "@ErrCode:1" with its message as the last
    // error.
    return libwinlinux::ThrownResult();
  }
}

// std::free takes null as a no-op.
void FreeString(char* text) { std::free(text); }

void Unload(void) {
  try {
    libwinlinux::unload();
  } catch (...) {
  }
}

void LogTest(const char* logPath, const char* text) {
  try {
    std::string path = Arg(logPath);
    std::string body = Arg(text);
    // Null or empty arguments fall back to "log.txt" and a marker body, so a test call always
    // appends something; a failed append is ignored.
    if (path.empty()) path = "log.txt";
    if (body.empty()) body = "---null---";
    (void)util::AppenUtf8ToFile(path, body);
  } catch (...) {
  }
}

}  // extern "C"
