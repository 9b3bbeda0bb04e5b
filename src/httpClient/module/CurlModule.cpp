// The HTTP client module: libcurl's entry points behind the table of CurlTable.h. Links libcurl
// only; nothing of the library is in here.
#include "httpClient/CurlTable.h"

namespace {

const MirtavoCurlTable kTable = {
    MirtavoCurlTable::kAbiVersion, sizeof(MirtavoCurlTable),
    curl_url, curl_url_cleanup, curl_url_set, curl_url_get, curl_url_strerror, curl_free,
    curl_easy_init, curl_easy_cleanup, curl_easy_setopt, curl_easy_strerror,
    curl_multi_init, curl_multi_cleanup, curl_multi_setopt, curl_multi_add_handle, curl_multi_remove_handle,
    curl_multi_perform, curl_multi_info_read, curl_multi_poll, curl_multi_strerror,
    curl_slist_append, curl_slist_free_all};

// libcurl wants its global set-up before any other call; the library loads this module once,
// under a lock, so this runs before any transfer and on one thread.
[[maybe_unused]] const bool kInitialised = (curl_global_init(CURL_GLOBAL_DEFAULT), true);

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* mirtavo_curl_table() { return &kTable; }
