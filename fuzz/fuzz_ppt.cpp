// Extracts the text of arbitrary bytes read as a binary presentation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fileText/ppt/PptReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fileText::doc::mscfb::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  fileText::PptReader reader;
  (void)reader.ParsePpt(source);
  return 0;
}
