// The per-call parameters text of a download: any bytes must give a header list or a
// refusal, and what is sent must never hold a line break or NUL.
#include <cstddef>
#include <cstdint>
#include <string>

#include "httpClient/Params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  httpClient::HeaderList headers;
  if (httpClient::setRequest(headers, text)) return 0;
  for (const auto& [name, value] : headers) {
    if (name.empty() || name.find_first_of(std::string("\r\n\0 :", 5)) != std::string::npos) __builtin_trap();
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) __builtin_trap();
  }
  return 0;
}
