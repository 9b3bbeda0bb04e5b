// The word-processing reader over a package whose main part is the input; the first byte
// chooses OpenDocument or Office Open XML.
#include <cstddef>
#include <cstdint>

#include "FuzzPackage.h"
#include "errorsXe/Fault.h"
#include "fileText/docx/DocxText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool odt = data[0] & 1;
  fileText::Package package;
  if (package.OpenMemory(fuzzsupport::PackageFromInput(data + 1, size - 1, {odt ? "content.xml" : "word/document.xml"})))
    return 0;
  fileText::DocxText reader(odt ? ".odt" : ".docx");
  try {
    (void)reader.ToText(package);
  } catch (const errorsXe::RuntimeFault&) {
    // The text cap: a deliberate failure, which the conversion road reports as code 1.
  }
  return 0;
}
