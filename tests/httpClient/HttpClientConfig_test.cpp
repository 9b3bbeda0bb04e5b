#include "httpClient/HttpClientConfig.h"

#include <gtest/gtest.h>

namespace httpClient {
namespace {

constexpr int64_t S = kSecond;

TEST(HttpSettings, DefaultsWhenNothingUsableIsGiven) {
  for (const char* text : {"", "not json", "null", "{", "[1,2]"}) {
    HttpClientConfig c = DecodeConfig(text);
    EXPECT_EQ(c.Timeout, 0) << text;
    EXPECT_EQ(c.TransportTimeout, 24 * S) << text;
    EXPECT_EQ(c.TransportKeepAlive, 24 * S) << text;
    EXPECT_EQ(c.TLSHandshakeTimeout, 10 * S) << text;
    EXPECT_EQ(c.ResponseHeaderTimeout, 10 * S) << text;
    EXPECT_EQ(c.ExpectContinueTimeout, 2 * S) << text;
    EXPECT_EQ(c.IdleConnTimeout, 8 * S) << text;
    EXPECT_EQ(c.MaxIdleConns, 100) << text;
    EXPECT_EQ(c.Params, "") << text;
  }
}

TEST(HttpSettings, KeysAndFixUps) {
  struct Case {
    const char* text;
    int64_t transport, expect, maxIdle, headers;
  } cases[] = {
      // A dial limit below 1 becomes 16 s after a clean decode...
      {R"({"transportTimeout": 0})", 16 * S, 2 * S, 100, 10 * S},
      {R"({"transportTimeout": -5})", 16 * S, 2 * S, 100, 10 * S},
      // ...but stays when another value has the wrong kind.
      {R"({"transportTimeout": 0, "maxIdleConns": "many"})", 0, 2 * S, 100, 10 * S},
      {R"({"transportTimeout": 0, "maxIdleConns": 1.5})", 0, 2 * S, 100, 10 * S},
      // The 100-continue key carries a trailing "int"; without it the key is unknown.
      {R"({"expectContinueTimeout": 5000000000})", 24 * S, 2 * S, 100, 10 * S},
      {R"({"EXPECTCONTINUETIMEOUTINT": 5000000000})", 24 * S, 5 * S, 100, 10 * S},
      // Keys in any case; the last of repeated keys wins; fields keep nanoseconds as given.
      {R"({"ResponseHeaderTimeout": 250000000, "maxidleconns": 3, "maxIdleConns": 7})", 24 * S, 2 * S, 7, 250000000},
  };
  for (const Case& c : cases) {
    HttpClientConfig got = DecodeConfig(c.text);
    EXPECT_EQ(got.TransportTimeout, c.transport) << c.text;
    EXPECT_EQ(got.ExpectContinueTimeout, c.expect) << c.text;
    EXPECT_EQ(got.MaxIdleConns, c.maxIdle) << c.text;
    EXPECT_EQ(got.ResponseHeaderTimeout, c.headers) << c.text;
  }
}

TEST(HttpSettings, ParamsKeyMatchesInAnyCase) {
  EXPECT_EQ(DecodeConfig(R"({"params": "{}"})").Params, "{}");
  EXPECT_EQ(DecodeConfig(R"({"PARAMS": "x"})").Params, "x");
}

}  // namespace
}  // namespace httpClient
