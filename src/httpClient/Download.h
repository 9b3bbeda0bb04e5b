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

// Where the body goes. Open is called once, when the headers of the final answer are in
// (never for a redirect); its error text is reported as it stands.
class BodyFile {
 public:
  virtual ~BodyFile() = default;
  virtual errorsXe::Error Open() = 0;
  virtual errorsXe::Error Write(std::string_view bytes) = 0;
  virtual errorsXe::Error Close() = 0;
};

// Downloads into a new file at `outputPath` (created exclusively, mode 0600, never through a
// link; a failure gives "create " + outputPath + " error"). The file stays with the caller.
DownloadResult GetLagerHttpFile(const std::string& address, const std::string& outputPath,
                                const HttpClientConfig& settings);
DownloadResult GetLagerHttpFile(const std::string& address, BodyFile& out, const HttpClientConfig& settings);

}  // namespace httpClient
