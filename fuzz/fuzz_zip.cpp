// Opens arbitrary bytes as a ZIP archive and reads every member.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/zip/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<platform::zip::Archive> archive;
  if (platform::zip::Archive::OpenMemory(std::string(reinterpret_cast<const char*>(data), size), archive)) return 0;
  for (const auto& entry : archive->entries()) {
    std::string out;
    (void)archive->ReadAll(entry, out, 1 << 20);
    (void)archive->Find(entry.name);
  }
  return 0;
}
