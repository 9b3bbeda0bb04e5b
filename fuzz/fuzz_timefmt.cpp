// Reads arbitrary text by an arbitrary layout ("layout\nvalue") and writes the result back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/timefmt/Layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\n');
  // Input with no newline has no value part and ends the run.
  if (cut == std::string_view::npos) return 0;
  std::string_view layout = input.substr(0, cut), value = input.substr(cut + 1);
  // Looked up once and kept for every later run.
  static const auto zone = platform::timefmt::Zone::Find("America/New_York");
  platform::timefmt::Time t;
  // Write-back happens only when Parse returns false; the next line formats a time 97 days per
  // input byte past the epoch, so 10 bytes give 970 days.
  if (!platform::timefmt::Parse(layout, value, *zone, t)) (void)platform::timefmt::Format(t, layout);
  (void)platform::timefmt::Format(zone->At(std::chrono::sys_seconds{std::chrono::seconds(static_cast<int64_t>(size) * 86400 * 97)}), layout);
  return 0;
}
