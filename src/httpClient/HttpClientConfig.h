// The HTTP settings, read from "httpClientConfig.json" in the host's current directory over
// built-in defaults. Durations are signed 64-bit counts of nanoseconds. Load keeps an
// immutable snapshot until the next Load or Unload; every download works on its own copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace httpClient {

inline constexpr const char* kHttpConfigFile = "httpClientConfig.json";
inline constexpr int64_t kSecond = 1000000000;

struct HttpClientConfig {
  int64_t Timeout = 0;                          // overall limit of one download; 0: none
  int64_t TransportTimeout = 24 * kSecond;      // opening the connection
  int64_t TransportKeepAlive = 24 * kSecond;    // 0: 15 s, negative: no probes
  int64_t TLSHandshakeTimeout = 10 * kSecond;   // 0: none
  int64_t ResponseHeaderTimeout = 10 * kSecond; // end of request to end of headers; 0: none
  int64_t ExpectContinueTimeout = 2 * kSecond;  // a GET sends no body: no effect
  int64_t IdleConnTimeout = 8 * kSecond;        // 0: none
  int64_t MaxIdleConns = 100;                   // 0: no limit
  std::string Params;                           // per-call parameters text
};

// A settings file whose "transportTimeout" is below 1 gets this dial limit.
inline constexpr int64_t kFixedTransportTimeout = 16 * kSecond;

// Reads kHttpConfigFile from the current directory.
HttpClientConfig LoadConfig();
// Decodes settings text as LoadConfig does the file's content.
HttpClientConfig DecodeConfig(const std::string& content);

using HttpClientConfigPtr = std::shared_ptr<const HttpClientConfig>;
// The snapshot made by the last Load; null before the first Load and after Unload.
HttpClientConfigPtr CurrentSettings();

}  // namespace httpClient
