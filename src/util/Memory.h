// Memory hints for large buffers.
#pragma once

#include <cstddef>

namespace util {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes) with huge pages, so
// that filling a large buffer costs one fault per 2 MiB instead of one per 4 KiB. A hint only:
// buffers under 8 MiB are left alone, and a refusal changes nothing.
void AdviseHugePages(const void* data, size_t bytes) noexcept;

}  // namespace util
