// Decodes arbitrary bytes as a settings file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/BaseConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)config::DecodeBaseConfig(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
