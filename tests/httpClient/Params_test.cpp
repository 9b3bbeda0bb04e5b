/*
 * Checks how request parameters given as JSON text become outgoing headers. setRequest fills a
 * HeaderList from "headers" and "cookies", CanonicalHeaderKey shapes names, and getCookieInt and
 * getHttpParams turn cookie expiry values into integers and time points. The Header helper
 * collects every value stored under one name, so tests see both overriding and repeated names.
 */
#include "httpClient/Params.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace httpClient {
namespace {

// Joins all values stored under name, in list order, with "|"; an empty result means the header is
// absent.
std::string Header(const HeaderList& headers, const std::string& name) {
  std::string out;
  for (const auto& [k, v] : headers)
    if (k == name) out += (out.empty() ? "" : "|") + v;
  return out;
}

TEST(RequestParameters, HeadersTextsAndNumbers) {
  // Numbers are written with six decimals, so -0.0000004 becomes -0.000000 and 1e20 prints in
  // full. The "headers" key matches in any case, and malformed parameters are no error: they just
  // add nothing.
  struct Case {
    const char* params;
    const char* name;
    const char* want;  // "|" joins several values of one header
  } cases[] = {
      {R"({"headers":[{"user-agent":"probe/1"}]})", "User-Agent", "probe/1"},
      {R"({"headers":[{"x-n":3}]})", "X-N", "3.000000"},
      {R"({"headers":[{"x-n":2.5}]})", "X-N", "2.500000"},
      {R"({"headers":[{"x-n":-0.0000004}]})", "X-N", "-0.000000"},
      {R"({"headers":[{"x-n":1e20}]})", "X-N", "100000000000000000000.000000"},
      {R"({"HEADERS":[{"x-a":"1"}]})", "X-A", "1"},
      // Later objects override earlier ones; keys differing in case become two values.
      {R"({"headers":[{"x-a":"1"},{"x-a":"2"}]})", "X-A", "2"},
      {R"({"headers":[{"x-a":"1","X-A":"2"}]})", "X-A", "2|1"},
      // Values that are neither text nor number are skipped.
      {R"({"headers":[{"x-a":true,"x-b":null,"x-c":[1],"x-d":{}}]})", "X-A", ""},
      // Not an array, not an object, not JSON: nothing.
      {R"({"headers":{"x-a":"1"}})", "X-A", ""},
      {R"({"headers":"x-a"})", "X-A", ""},
      {R"([{"x-a":"1"}])", "X-A", ""},
      {R"({"headers":[{"x-a":"1"}]} trailing)", "X-A", ""},
      {"", "X-A", ""},
  };
  for (const Case& c : cases) {
    HeaderList headers;
    // No case here returns an error, not even text that is not JSON.
    ASSERT_FALSE(setRequest(headers, c.params)) << c.params;
    EXPECT_EQ(Header(headers, c.name), c.want) << c.params;
  }
}

TEST(RequestParameters, OnlyTheFirst128ElementsCount) {
  std::string params = R"({"headers":[)";
  // 130 elements, where element 5 is the number 7 instead of an object. Only elements 0 to 127 are
  // read: x-127 is set, x-128 and x-129 are not, and the skipped non-object still uses one of the
  // 128 places.
  for (int i = 0; i < 130; ++i) params += (i ? "," : "") + (i == 5 ? std::string("7") : R"({"x-)" + std::to_string(i) + R"(":"v"})");
  params += "]}";
  HeaderList headers;
  ASSERT_FALSE(setRequest(headers, params));
  EXPECT_EQ(Header(headers, "X-127"), "v");
  EXPECT_EQ(Header(headers, "X-128"), "");  // the non-object at 5 still counted
  EXPECT_EQ(Header(headers, "X-4"), "v");
}

TEST(RequestParameters, CanonicalNames) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"user-agent", "User-Agent"}, {"X-API-KEY", "X-Api-Key"}, {"a--b", "A--B"},
               {"x_y-1z", "X_y-1z"},         {"bad name", "bad name"},   {"", ""}};
  // The first letter and each letter right after '-' become upper case and the rest lower case, so
  // X-API-KEY gives X-Api-Key. '_' is no separator, and a name holding a blank comes back
  // unchanged.
  for (const Case& c : cases) EXPECT_EQ(CanonicalHeaderKey(c.in), c.want) << c.in;
}

TEST(RequestParameters, CookiesJoinIntoOneHeader) {
  // A cookie whose name is missing or not text is skipped, and a value that is not text becomes
  // empty. Fields other than name and value leave the header alone, and the name and value keys
  // match in any case.
  struct Case {
    const char* params;
    const char* want;  // the Cookie header, "" for none
  } cases[] = {
      {R"({"cookies":[{"name":"a","value":"x"},{"name":"b","value":"y"}]})", "a=x; b=y"},
      {R"({"cookies":[]})", ""},
      {R"({"cookies":[{"value":"lost"},{"name":"b","value":"y"}]})", "b=y"},
      {R"({"cookies":[{"NAME":"a","Value":"x","path":"/p","domain":"d","expires":5}]})", "a=x"},
      {R"({"cookies":[{"name":7,"value":"x"}]})", ""},
      {R"({"cookies":[{"name":"a","value":7}]})", "a="},
      // Names lose line breaks; values lose forbidden bytes and are quoted around blanks/commas.
      {R"({"cookies":[{"name":"a\r\nb","value":"x\"y;z\\"}]})", "a--b=xyz"},
      {R"({"cookies":[{"name":"a","value":"x y"},{"name":"b","value":"1,2"}]})", "a=\"x y\"; b=\"1,2\""},
      // Appended to a Cookie header given among the headers.
      {R"({"headers":[{"cookie":"s=1"}],"cookies":[{"name":"a","value":"x"}]})", "s=1; a=x"},
      {R"({"headers":[{"cookie":"s=1"}]})", "s=1"},
  };
  for (const Case& c : cases) {
    HeaderList headers;
    ASSERT_FALSE(setRequest(headers, c.params)) << c.params;
    EXPECT_EQ(Header(headers, "Cookie"), c.want) << c.params;
  }
}

TEST(RequestParameters, AtMost128CookiesAcrossKeys) {
  auto cookies = [](int from, int n) {
    std::string out = "[";
    // Builds a JSON array of n cookies named c<from> onward, each with value "v".
    for (int i = 0; i < n; ++i) out += std::string(i ? "," : "") + R"({"name":"c)" + std::to_string(from + i) + R"(","value":"v"})";
    return out + "]";
  };
  auto count = [](const std::string& line) {
    // Counts cookies by their "; " separators: n separators mean n+1 cookies, and an empty line
    // means none.
    int n = line.empty() ? 0 : 1;
    for (size_t p = line.find("; "); p != std::string::npos; p = line.find("; ", p + 1)) ++n;
    return n;
  };
  HeaderList one, two;
  ASSERT_FALSE(setRequest(one, R"({"cookies":)" + cookies(0, 130) + "}"));
  EXPECT_EQ(count(Header(one, "Cookie")), 128);
  // c0 to c127 are kept; c128 and c129 are dropped.
  EXPECT_EQ(Header(one, "Cookie").find("c128="), std::string::npos);
  // 64 cookies under "cookies" and 66 under "Cookies": both keys are read, and the 128 cap applies
  // to their total of 130.
  ASSERT_FALSE(setRequest(two, R"({"cookies":)" + cookies(0, 64) + R"(,"Cookies":)" + cookies(64, 66) + "}"));
  EXPECT_EQ(count(Header(two, "Cookie")), 128);
}

TEST(RequestParameters, HeadersThatWouldBreakTheRequestAreRefused) {
  // A CR, LF or NUL in a header value; CR LF, ": " or nothing as a header name; or a NUL in a
  // cookie name each make setRequest fail with an error mentioning the parameters.
  for (const char* params : {R"({"headers":[{"x-a":"1\r\nX-Evil: 1"}]})", R"({"headers":[{"x-a":"1\nb"}]})",
                             R"({"headers":[{"x-a":"1\u0000b"}]})", R"({"headers":[{"x\r\ny":"1"}]})",
                             R"({"headers":[{"x: y":"1"}]})", R"({"headers":[{"":"1"}]})",
                             R"({"cookies":[{"name":"a\u0000b","value":"x"}]})"}) {
    HeaderList headers;
    errorsXe::Error err = setRequest(headers, params);
    EXPECT_TRUE(err) << params;
    EXPECT_NE(err.message().find("parameters"), std::string::npos) << params;
  }
}

TEST(RequestParameters, FramingHeadersAreNotSent) {
  HeaderList headers;
  // Host, Content-Length, Transfer-Encoding and Trailer are dropped without error, leaving X-Ok as
  // the only header.
  ASSERT_FALSE(setRequest(headers,
                          R"({"headers":[{"host":"evil","content-length":"5","transfer-encoding":"chunked","trailer":"x","x-ok":"1"}]})"));
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].first, "X-Ok");
}

TEST(RequestParameters, CookieExpiryRoundsUp) {
  // Numbers round up, so 1.2 gives 2 and -1.5 gives -1; text gives 0, and 1e300 is clamped to a
  // positive value.
  EXPECT_EQ(getCookieInt(nlohmann::json(1.2)), 2);
  EXPECT_EQ(getCookieInt(nlohmann::json(-1.5)), -1);
  EXPECT_EQ(getCookieInt(nlohmann::json("5")), 0);
  EXPECT_GT(getCookieInt(nlohmann::json(1e300)), 0);  // clamped, no overflow
  // An hour in milliseconds: what is left is near an hour, not a thousand of them.
  httpParams p = getHttpParams(R"({"cookies":[{"name":"a","expires":3600000}]})");
  // Measured against now after parsing, so the time left cannot exceed the full hour.
  auto left = p.cookies[0].Expires - std::chrono::system_clock::now();
  EXPECT_GT(left, std::chrono::minutes(30));
  EXPECT_LE(left, std::chrono::minutes(60));
  // A cookie built from the parameters comes out HttpOnly.
  EXPECT_TRUE(p.cookies[0].HttpOnly);
}

TEST(RequestParameters, CookieExpiryFarAwayStopsAtTheClocksEnds) {
  using Clock = std::chrono::system_clock;
  // Spans the clamp lets through that are still past what is left of the clock's range.
  httpParams p = getHttpParams(R"({"cookies":[{"name":"a","expires":1e48},{"name":"b","expires":8e12},)"
                               R"({"name":"c","expires":-1e48},{"name":"d","expires":-9e12}]})");
  // Expiries too far ahead saturate at time_point::max(), and those too far back still land before
  // now.
  EXPECT_EQ(p.cookies[0].Expires, Clock::time_point::max());
  EXPECT_EQ(p.cookies[1].Expires, Clock::time_point::max());
  EXPECT_LT(p.cookies[2].Expires, Clock::now());
  EXPECT_LT(p.cookies[3].Expires, Clock::now());
}

}  // namespace
}  // namespace httpClient
