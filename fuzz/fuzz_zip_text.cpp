// The ZIP archive reader over an archive in memory. The first byte chooses how many positions
// are looked at, the member size limit and whether the rest is the archive itself or the
// bodies of members with names of many kinds (stored, so members reach their readers).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzPackage.h"
#include "fileText/zip/ZipText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string bytes;
  if (mode & 0x80) {
    bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    bytes = fuzzsupport::PackageFromInput(
        data + 1, size - 1,
        {"a.txt", "folder/", "b.HTML", "c.docx", "inner.zip", "d.xlsx", "\xD6\xD0\xCE\xC4.pptx", "e.doc", "f.ppt",
         "g.eml", "h.pdf", "noext"});
  }
  std::unique_ptr<platform::zip::Archive> archive;
  if (platform::zip::Archive::OpenMemory(std::move(bytes), archive)) return 0;
  config::BaseConfig settings;
  settings.TempPath = "./";
  settings.ZipItemsCount = mode & 0x0F;
  settings.MaxSizeOfFileText = (mode & 0x40) ? 64 : (1 << 20);
  fileText::ZipText reader(settings);
  (void)reader.ToText(*archive);
  return 0;
}
