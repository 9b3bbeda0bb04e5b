// One download: the body of the answer for an address, streamed into a file. Each call
// builds its own client (libcurl easy handle) from a copy of the settings and ends it before
// returning, so calls may run on several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errorsXe/Error.h"
#include "httpClient/HttpClientConfig.h"

namespace httpClient {

// Requests of one download, the first included; the next redirect fails.
inline constexpr int kMaxRequests = 10;
inline constexpr const char* kUserAgent = "mirtavo64/2.1.0";

struct DownloadResult {
  int64_t bytes = 0;  // body bytes written; 0 on failures before the body
  errorsXe::Error err;
};

// What an answer declares of the bytes its body will write: kUnknownLength when it declares no
// length, or when the body is decoded on the way (the length is then that of the coded body).
inline constexpr int64_t kUnknownLength = -1;

// Where the body goes. Open is called once, when the headers of the final answer are in
// (never for a redirect, nor for an answer whose status is refused), with the length it
// declares; an error from Open or Write stops the download and is reported as it stands.
class BodyFile {
 public:
  virtual ~BodyFile() = default;
  virtual errorsXe::Error Open(int64_t declaredLength) = 0;
  virtual errorsXe::Error Write(std::string_view bytes) = 0;
  virtual errorsXe::Error Close() = 0;
};

// Downloads into a new file at `outputPath` (created exclusively, mode 0600, never through a
// link; a failure gives "create " + outputPath + " error"). The file stays with the caller.
// Redirects are followed; a final status outside 200-299 fails with "HTTP status " + the
// status, before anything is stored.
DownloadResult GetLagerHttpFile(const std::string& address, const std::string& outputPath,
                                const HttpClientConfig& settings);
DownloadResult GetLagerHttpFile(const std::string& address, BodyFile& out, const HttpClientConfig& settings);

}  // namespace httpClient
