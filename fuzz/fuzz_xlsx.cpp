// The workbook reader over a package built from the input's parts (cut at 0xFF).
#include <cstddef>
#include <cstdint>

#include "FuzzPackage.h"
#include "errorsXe/Fault.h"
#include "fileText/xlsx/XlsxText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fileText::Package package;
  if (package.OpenMemory(fuzzsupport::PackageFromInput(
          data, size,
          {"xl/workbook.xml", "xl/sharedStrings.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
           "xl/worksheets/sheet2.xml"})))
    return 0;
  fileText::XlsxText reader;
  try {
    (void)reader.ToText(package);
  } catch (const errorsXe::RuntimeFault&) {
    // The text cap: a deliberate failure, which the conversion road reports as code 1.
  }
  return 0;
}
