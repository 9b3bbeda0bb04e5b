#include "libwinlinux/Hooks.h"

namespace libwinlinux {

// The batch queue is not built yet: nothing to reset or drop.
void ResetBatchQueue() {}
void DropBatchQueue() {}

}  // namespace libwinlinux
