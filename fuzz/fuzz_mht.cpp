// The web archive reader over arbitrary bytes: parser, text parts and pages.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "errorsXe/Fault.h"
#include "fileText/mht/MhtText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    (void)fileText::MhtText().FromBytes(bytes);
  } catch (const errorsXe::RuntimeFault&) {
    // The text cap: a deliberate failure.
  }
  return 0;
}
