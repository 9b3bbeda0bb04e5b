#include "libwinlinux/Hooks.h"

namespace httpClient {

// Downloads are not built yet: no settings to read or drop.
void ReloadSettings() {}
void DropSettings() {}

}  // namespace httpClient
