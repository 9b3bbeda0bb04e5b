// Strips arbitrary bytes as RTF: every input must end with text in bounded time and memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "errorsXe/Fault.h"
#include "fileText/rtf/RtfText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    (void)fileText::StripRichTextFormat(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const errorsXe::RuntimeFault&) {
    // The text cap: a deliberate failure.
  }
  return 0;
}
