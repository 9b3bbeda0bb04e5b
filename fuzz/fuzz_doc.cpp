// Extracts the text of arbitrary bytes read as a Word binary document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fileText/doc/ParseDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fileText::doc::mscfb::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)fileText::doc::ParseDoc(source);
  return 0;
}
