// Converts arbitrary bytes as an HTML page: detected charset, and the charset code the first
// byte picks, so every decoder path is reached.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "errorsXe/Fault.h"
#include "fileText/htmlXe/HtmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fileText::htmlXe::HtmlReader reader;
  try {
    (void)reader.ByteToText(bytes, fileText::htmlXe::kCharsetUnknown);
    if (!bytes.empty()) {
      const auto pick = static_cast<unsigned char>(bytes.front());
      fileText::htmlXe::CharsetCode code =
          pick < 8 ? pick : fileText::htmlXe::kCharsetEncodingBase + (pick - 8) % 48;
      (void)reader.ByteToText(bytes.substr(1), code);
    }
  } catch (const errorsXe::RuntimeFault&) {
    // The text cap: a deliberate failure, not a fault of the walk.
  }
  return 0;
}
