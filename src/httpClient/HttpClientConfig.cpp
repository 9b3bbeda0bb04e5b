/*
 * Turns settings text into an HttpClientConfig and keeps the current one in a process-wide atomic
 * slot. DecodeConfig binds JSON keys to fields and then corrects the dial limit. LoadConfig feeds
 * it the file's content, or gives plain defaults when ReadSettingsFile yields nothing.
 * ReloadSettings swaps in a new immutable snapshot, while callers of CurrentSettings keep whatever
 * shared pointer they already hold; DropSettings empties the slot.
 */
#include "httpClient/HttpClientConfig.h"

#include <atomic>

#include "config/JsonFields.h"
#include "libwinlinux/Hooks.h"

namespace httpClient {

HttpClientConfig DecodeConfig(const std::string& content) {
  auto bind = [](config::JsonObjectFields& fields, HttpClientConfig& settings) {
    fields.Int64("timeout", settings.Timeout);
    fields.Int64("transportTimeout", settings.TransportTimeout);
    fields.Int64("transportKeepAlive", settings.TransportKeepAlive);
    fields.Int64("tlsHandshakeTimeout", settings.TLSHandshakeTimeout);
    fields.Int64("responseHeaderTimeout", settings.ResponseHeaderTimeout);
    fields.Int64("expectContinueTimeoutint", settings.ExpectContinueTimeout);
    fields.Int64("idleConnTimeout", settings.IdleConnTimeout);
    fields.Int64("maxIdleConns", settings.MaxIdleConns);
    fields.Text("Params", settings.Params);
  };
  auto fixUp = [](HttpClientConfig& settings) {
    // Example: a transportTimeout of 0 or -3 becomes 16 s.
    if (settings.TransportTimeout < 1) settings.TransportTimeout = kFixedTransportTimeout;
  };
  return config::DecodeSettings<HttpClientConfig>(content, bind, fixUp);
}

HttpClientConfig LoadConfig() {
  std::optional<std::string> content = config::ReadSettingsFile(kHttpConfigFile);
  return content ? DecodeConfig(*content) : HttpClientConfig{};
}

namespace {
std::atomic<HttpClientConfigPtr>& Slot() {
  static std::atomic<HttpClientConfigPtr> slot;
  return slot;
}
}  // namespace

HttpClientConfigPtr CurrentSettings() { return Slot().load(); }

void ReloadSettings() { Slot().store(std::make_shared<const HttpClientConfig>(LoadConfig())); }
void DropSettings() { Slot().store(nullptr); }

}  // namespace httpClient
