// The OFD reader over a package built from the input's parts (cut at 0xFF): OFD.xml, the root
// part and two pages.
#include <cstddef>
#include <cstdint>

#include "FuzzPackage.h"
#include "fileText/ofd/OfdText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fileText::Package package;
  if (package.OpenMemory(fuzzsupport::PackageFromInput(
          data, size, {"OFD.xml", "Doc_0/Document.xml", "Doc_0/Page_0.xml", "Doc_0/Page_1.xml"})))
    return 0;
  fileText::OfdText reader;
  (void)reader.ToText(package);
  return 0;
}
