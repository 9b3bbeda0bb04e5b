// The per-call parameters of a download: a JSON object whose "headers" and "cookies" arrays
// add request headers and cookies. Anything that is not understood is skipped, never fatal;
// only a header that would break the request's framing refuses the download (setRequest).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "errorsXe/Error.h"

namespace httpClient {

inline constexpr size_t kCookieSlots = 128;
// Elements of one "headers" or "cookies" array that are looked at.
inline constexpr size_t kMaxArrayElements = 128;

struct Cookie {
  std::string Name;  // empty: the slot is free
  std::string Value;
  std::string Path;
  std::string Domain;
  std::chrono::system_clock::time_point Expires;
  bool HttpOnly = false;
};

struct httpParams {
  std::map<std::string, std::string> headers;  // name as written -> value
  std::array<Cookie, kCookieSlots> cookies;
};

// Header lines of one request, in the order they go out.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

httpParams getHttpParams(const std::string& text);
// Runs `handler` on each of the first kMaxArrayElements elements that is an object.
void parseInterface(const nlohmann::json& array, const std::function<void(const nlohmann::json&)>& handler);
void parseHeadersMap(const nlohmann::json& object, httpParams& params);
void parseCookiesMap(const nlohmann::json& object, httpParams& params);
// A text value, or "" for any other kind.
std::string getCookieString(const nlohmann::json& value);
// A number of milliseconds rounded up (clamped to about 290 years either way), or 0.
int64_t getCookieInt(const nlohmann::json& value);

// The first letter and every letter after "-" upper case, the rest lower case; a name with
// a byte that may not appear in a header name is returned as written.
std::string CanonicalHeaderKey(const std::string& name);
// A number as "%f" writes it in the C locale: six decimals.
std::string FormatNumber(double value);

// Puts the parameters' headers and cookies on `headers`. Refuses (returns an error) names
// that are not header tokens and values holding CR, LF or NUL. Host, Content-Length,
// Transfer-Encoding and Trailer are dropped: the client writes those itself.
errorsXe::Error setRequest(HeaderList& headers, const std::string& paramsText);

}  // namespace httpClient
