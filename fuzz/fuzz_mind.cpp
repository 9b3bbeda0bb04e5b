// The mind-map reader's member handlers over a package built from the input: the first byte
// picks the format (".xmind" twice: its XML map, and its JSON map beside an XML member), the
// rest is cut at 0xFF into two members that format walks.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzPackage.h"
#include "fileText/mind/MindText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  using Handler = fileText::ListStep (fileText::MindText::*)(platform::zip::Archive&, const platform::zip::Entry&);
  struct Format {
    Handler handler;
    const char *first, *second;
  };
  static const Format kFormats[] = {
      {&fileText::MindText::praseEmmxZipFile, "pages/page1.xml", "pages/page2.xml"},
      {&fileText::MindText::praseXmindZipFile, "content.xml", "sheets/content2.xml"},
      {&fileText::MindText::praseGmindZipFile, "content.json", "content2.json"},
      {&fileText::MindText::praseXmindZipFile, "content.json", "content.xml"},
  };
  const Format& format = kFormats[data[0] % 4];
  std::unique_ptr<platform::zip::Archive> archive;
  if (platform::zip::Archive::OpenMemory(fuzzsupport::PackageFromInput(data + 1, size - 1, {format.first, format.second}),
                                         archive))
    return 0;
  fileText::MindText reader;
  for (const auto& entry : archive->entries()) {
    fileText::ListStep step = (reader.*format.handler)(*archive, entry);
    if (step.err || !step.goOn) break;
  }
  return 0;
}
