#include "httpClient/HttpClientConfig.h"

#include <atomic>
#include <fstream>
#include <iterator>

#include "config/JsonFields.h"
#include "libwinlinux/Hooks.h"

namespace httpClient {

HttpClientConfig DecodeConfig(const std::string& content) {
  HttpClientConfig settings;
  config::JsonObjectFields fields;
  fields.Int64("timeout", settings.Timeout);
  fields.Int64("transportTimeout", settings.TransportTimeout);
  fields.Int64("transportKeepAlive", settings.TransportKeepAlive);
  fields.Int64("tlsHandshakeTimeout", settings.TLSHandshakeTimeout);
  fields.Int64("responseHeaderTimeout", settings.ResponseHeaderTimeout);
  fields.Int64("expectContinueTimeoutint", settings.ExpectContinueTimeout);
  fields.Int64("idleConnTimeout", settings.IdleConnTimeout);
  fields.Int64("maxIdleConns", settings.MaxIdleConns);
  fields.Text("Params", settings.Params);

  switch (fields.Decode(content)) {
    case config::DecodeResult::kSyntaxError:
    case config::DecodeResult::kNull:
      return HttpClientConfig{};
    case config::DecodeResult::kTypeError:
      return settings;  // the fields that fitted stand; no fix-up
    case config::DecodeResult::kOk:
      break;
  }
  if (settings.TransportTimeout < 1) settings.TransportTimeout = kFixedTransportTimeout;
  return settings;
}

HttpClientConfig LoadConfig() {
  std::ifstream in(kHttpConfigFile, std::ios::binary);
  if (!in) return HttpClientConfig{};
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodeConfig(content);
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
