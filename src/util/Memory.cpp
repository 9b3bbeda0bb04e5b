/*
 * Rounds a large buffer inward to whole 2 MiB pages and hands that span to madvise.
 */
#include "util/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace util {

void AdviseHugePages(const void* data, size_t bytes) noexcept {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (bytes < 4 * kHuge) return;
  // The start rounds up and the end rounds down, so no page lying partly outside the buffer is
  // advised.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace util
