/*
 * Turns the per-call parameters text, a JSON object, into request headers and one Cookie line.
 * getHttpParams first runs ParamsProbe over the text and gives empty params when that fails. It
 * then reads the arrays under "headers" and "cookies", with keys in any case, through
 * parseInterface. setRequest canonicalizes and checks each header name, refuses values with CR, LF
 * or NUL, skips framing headers and appends the rest to the caller's list. It then merges the
 * cookies into a single Cookie header.
 */
#include "httpClient/Params.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "util/Text.h"

namespace httpClient {

using json = nlohmann::json;

namespace {

// Deepest nesting accepted in a parameters text; deeper texts count as invalid.
constexpr int kMaxDepth = 10000;

// Dry run before building the tree: refuses too deep nesting and numbers that do not fit a
// double (a decoder into doubles would reject those too).
class ParamsProbe {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  // std::isfinite refuses any value that did not fit a double; a false return from any callback
  // makes sax_parse stop and report failure.
  bool number_float(json::number_float_t v, const std::string&) { return std::isfinite(v); }
  bool string(std::string&) { return true; }
  bool binary(json::binary_t&) { return true; }
  // depth_ counts open objects and arrays together, so opening level kMaxDepth+1 stops the run.
  bool start_object(std::size_t) { return ++depth_ <= kMaxDepth; }
  bool end_object() { return --depth_, true; }
  bool start_array(std::size_t) { return ++depth_ <= kMaxDepth; }
  bool end_array() { return --depth_, true; }
  bool key(std::string&) { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  int depth_ = 0;
};

bool IsTokenByte(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // OR-ing 0x20 folds A-Z onto a-z, e.g. 'G' (0x47) becomes 'g' (0x67); no other byte lands in
  // that range.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

bool IsToken(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!IsTokenByte(c)) return false;
  return true;
}

bool ValidCookieValueByte(unsigned char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\'; }

std::string SanitizeCookieName(std::string name) {
  for (char& c : name)
    if (c == '\r' || c == '\n') c = '-';
  return name;
}

std::string SanitizeCookieValue(const std::string& value) {
  std::string out;
  for (unsigned char c : value)
    if (ValidCookieValueByte(c)) out += static_cast<char>(c);
  // Example: the bytes a b;c give "a bc" with the quotes, since ';' is dropped and the space
  // remains.
  if (out.find_first_of(" ,") != std::string::npos) out = "\"" + out + "\"";
  return out;
}

// Headers the client writes itself; the parameters' copies would contradict the framing.
bool IsFramingHeader(const std::string& canonical) {
  return canonical == "Host" || canonical == "Content-Length" || canonical == "Transfer-Encoding" ||
         canonical == "Trailer";
}

}  // namespace

std::string FormatNumber(double value) {
  // 400 bytes hold the widest fixed form of any double, about 309 integer digits plus seven more;
  // e.g. 3 gives 3.000000.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return "0.000000";
  return std::string(buf, r.ptr);
}

std::string CanonicalHeaderKey(const std::string& name) {
  // A name with any non-token byte comes back as it is; otherwise e.g. x-API-key becomes
  // X-Api-Key. An empty name comes back empty and then fails IsToken in setRequest.
  for (unsigned char c : name)
    if (!IsTokenByte(c)) return name;
  std::string out = name;
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

void parseInterface(const json& array, const std::function<void(const json&)>& handler) {
  size_t seen = 0;
  for (const json& element : array) {
    // Non-object elements count toward kMaxArrayElements too, so at most that many elements are
    // looked at.
    if (seen++ >= kMaxArrayElements) break;
    if (element.is_object()) handler(element);
  }
}

void parseHeadersMap(const json& object, httpParams& params) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    const json& v = it.value();
    // A later object overwrites an earlier value for the same exact name; numbers go through
    // FormatNumber, e.g. 5 as 5.000000, and values of other kinds are skipped.
    if (v.is_string()) params.headers[it.key()] = v.get<std::string>();
    else if (v.is_number()) params.headers[it.key()] = FormatNumber(v.get<double>());
  }
}

std::string getCookieString(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

int64_t getCookieInt(const json& value) {
  if (!value.is_number()) return 0;
  // Bounded so that the cast to an integer is defined; the clock's range is kept when adding.
  constexpr double kLimit = 9.0e12;
  // Fractions round up, e.g. 1.2 gives 2 ms; values beyond ±9e12 ms, about 285 years, are clamped.
  double ms = std::ceil(value.get<double>());
  if (ms > kLimit) ms = kLimit;
  if (ms < -kLimit) ms = -kLimit;
  return static_cast<int64_t>(ms);
}

// now + ms, held at the clock's ends: the span may be far larger than what is left between
// now and the clock's last tick.
std::chrono::system_clock::time_point ExpiryAfter(std::chrono::system_clock::time_point now, int64_t ms) {
  using Clock = std::chrono::system_clock;
  using Ticks = Clock::duration;
  const Ticks perMs = std::chrono::duration_cast<Ticks>(std::chrono::milliseconds(1));
  Ticks::rep span = 0;
  Ticks::rep at = 0;
  // When either the tick product or the sum overflows, a positive span gives the clock's maximum
  // and any other the minimum.
  if (__builtin_mul_overflow(static_cast<Ticks::rep>(ms), perMs.count(), &span) ||
      __builtin_add_overflow(now.time_since_epoch().count(), span, &at))
    return ms > 0 ? Clock::time_point::max() : Clock::time_point::min();
  return Clock::time_point(Ticks(at));
}

void parseCookiesMap(const json& object, httpParams& params) {
  Cookie cookie;
  // A missing or non-number "expires" leaves the expiry at now, since getCookieInt gives 0 for it.
  cookie.HttpOnly = true;
  cookie.Expires = std::chrono::system_clock::now();
  for (auto it = object.begin(); it != object.end(); ++it) {
    std::string key = util::ToLower(it.key());
    if (key == "name") cookie.Name = getCookieString(it.value());
    else if (key == "value") cookie.Value = getCookieString(it.value());
    else if (key == "path") cookie.Path = getCookieString(it.value());
    else if (key == "domain") cookie.Domain = getCookieString(it.value());
    else if (key == "expires")
      cookie.Expires = ExpiryAfter(std::chrono::system_clock::now(), getCookieInt(it.value()));
  }
  // The cookie takes the first entry of params.cookies whose Name is empty; when none is free, it
  // is not kept.
  for (Cookie& slot : params.cookies) {
    if (slot.Name.empty()) {
      slot = std::move(cookie);
      return;
    }
  }
}

httpParams getHttpParams(const std::string& text) {
  httpParams params;
  ParamsProbe probe;
  // The probe runs first, so malformed, too deep or out-of-range texts give empty params before
  // any tree is built.
  if (!json::sax_parse(text, &probe)) return params;
  json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return params;
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (!it.value().is_array()) continue;
    std::string key = util::ToLower(it.key());
    if (key == "headers")
      parseInterface(it.value(), [&](const json& o) { parseHeadersMap(o, params); });
    else if (key == "cookies")
      parseInterface(it.value(), [&](const json& o) { parseCookiesMap(o, params); });
  }
  return params;
}

errorsXe::Error setRequest(HeaderList& headers, const std::string& paramsText) {
  httpParams params = getHttpParams(paramsText);
  for (const auto& [name, value] : params.headers) {
    std::string canonical = CanonicalHeaderKey(name);
    if (!IsToken(canonical))
      return errorsXe::Error::Plain("invalid header name " + errorsXe::Quote(name) + " in the parameters");
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return errorsXe::Error::Plain("invalid value for header " + errorsXe::Quote(name) +
                                    " in the parameters: it holds a line break or NUL");
    // Framing headers pass the same checks as the others but are then left out.
    if (IsFramingHeader(canonical)) continue;
    headers.emplace_back(std::move(canonical), value);
  }

  std::string cookieLine;
  // Entries with an empty Name are skipped; e.g. cookies a=1 and b=x y give a=1; b="x y".
  for (const Cookie& c : params.cookies) {
    if (c.Name.empty()) continue;
    if (!cookieLine.empty()) cookieLine += "; ";
    cookieLine += SanitizeCookieName(c.Name) + "=" + SanitizeCookieValue(c.Value);
  }
  if (!cookieLine.empty()) {
    if (cookieLine.find('\0') != std::string::npos)
      return errorsXe::Error::Plain("invalid cookie name in the parameters: it holds NUL");
    // Appended to the first Cookie header from the parameters, which replaces the others.
    std::string existing;
    bool found = false;
    // Every "Cookie" entry is removed and only the first one's value is kept; e.g. Cookie a=1 and
    // Cookie b=2 with line s=x leave one Cookie a=1; s=x at the end of the list.
    for (auto it = headers.begin(); it != headers.end();) {
      if (it->first == "Cookie") {
        if (!found) existing = it->second;
        found = true;
        it = headers.erase(it);
      } else {
        ++it;
      }
    }
    headers.emplace_back("Cookie", existing.empty() ? cookieLine : existing + "; " + cookieLine);
  }
  return {};
}

}  // namespace httpClient
