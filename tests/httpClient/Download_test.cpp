/*
 * Drives GetLagerHttpFile against LoopbackServer instances on the loopback interface, whose
 * handlers pick a response from the request target, and checks the DownloadResult: its error, its
 * byte count, what reached the output file or a RecordingFile, and which requests the server saw.
 * Each test builds an HttpClientConfig, mostly from Quick(), and sets Params JSON or time limits
 * on it. A fresh Target path per download lets a refused download be shown to leave no file
 * behind. The cases cover streaming, header and cookie parameters, gzip handling, status and
 * redirect rules, scheme checks, output creation, time limits and certificate checks.
 */
#include "httpClient/Download.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace httpClient {
namespace {

using testsupport::Connection;
using testsupport::Gzip;
using testsupport::HttpRequest;
using testsupport::LoopbackServer;
using testsupport::Response;
using Clock = std::chrono::steady_clock;

// Five seconds overall, so a case whose server never answers fails within that instead of stalling
// the suite; every other field keeps its default-constructed value.
HttpClientConfig Quick() {
  HttpClientConfig s;
  s.Timeout = 5 * kSecond;
  return s;
}

// dir must stay declared before path: members initialise in declaration order, so path can call
// dir.path(). The file is not created here, so its absence after a refused download means
// something.
struct Target {
  testsupport::ScratchDir dir;
  std::string path = dir.path() + "/body.bin";
};

TEST(Download, BodyIsStreamedIntoTheFile) {
  // A body of 3 MiB plus 7 bytes with a pattern that depends on position, so a lost, repeated or
  // reordered piece of the stream changes the file.
  std::string big(3 * 1024 * 1024 + 7, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 11));
  // Any other target answers 203, which is still a 2xx status and so is stored like a 200.
  LoopbackServer server([&](const HttpRequest& req, Connection& c) {
    if (req.target == "/big") c.Send(Response(200, big));
    else c.Send(Response(203, "<html>other</html>"));
  });
  for (auto [path, want] : {std::pair<std::string, std::string>{"/big", big}, {"/other", "<html>other</html>"}}) {
    Target t;
    DownloadResult r = GetLagerHttpFile(server.Url(path), t.path, Quick());
    ASSERT_FALSE(r.err) << r.err.message();
    EXPECT_EQ(r.bytes, static_cast<int64_t>(want.size()));
    EXPECT_TRUE(testsupport::ReadFile(t.path) == want) << path;
    // Masking with perms::all drops the file-type bits; the created file must be readable and
    // writable by its owner only.
    EXPECT_EQ(std::filesystem::status(t.path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
}

TEST(Download, EmptyBodyIsNoError) {
  LoopbackServer server([](const HttpRequest&, Connection& c) { c.Send(Response(200, "")); });
  Target t;
  // A 200 with a zero-length body is a success that leaves a 0-byte file.
  DownloadResult r = GetLagerHttpFile(server.Url("/"), t.path, Quick());
  EXPECT_FALSE(r.err) << r.err.message();
  EXPECT_EQ(r.bytes, 0);
}

TEST(Download, RequestCarriesParametersAndDefaults) {
  LoopbackServer server([](const HttpRequest&, Connection& c) { c.Send(Response(200, "ok")); });
  // Empty Params must yield kUserAgent, no X-N and no Cookie. The second case overrides
  // User-Agent, sends the number 3 with six decimals, joins both cookies into one Cookie header,
  // and has its Host and Content-Length dropped.
  struct Case {
    const char* params;
    const char* userAgent;
    const char* number;
    std::vector<std::string> cookies;
  } cases[] = {
      {"", kUserAgent, "", {}},
      {R"({"headers":[{"user-agent":"probe/1","x-n":3,"host":"evil","content-length":"9"}],
          "cookies":[{"name":"a","value":"x"},{"name":"b","value":"y"}]})",
       "probe/1", "3.000000", {"a=x; b=y"}},
  };
  for (const Case& c : cases) {
    HttpClientConfig s = Quick();
    s.Params = c.params;
    Target t;
    DownloadResult r = GetLagerHttpFile(server.Url("/echo"), t.path, s);
    ASSERT_FALSE(r.err) << r.err.message();
    // Requests() is read after the download returns, so back() is the request this case made.
    HttpRequest req = server.Requests().back();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.Get("User-Agent"), c.userAgent);
    EXPECT_EQ(req.Get("X-N"), c.number);
    EXPECT_EQ(req.All("Cookie"), c.cookies);
    // Host is sent exactly once, with the loopback address and port from the URL, whatever Params
    // held.
    EXPECT_EQ(req.All("Host"), std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
    EXPECT_TRUE(req.All("Content-Length").empty());
  }
}

TEST(Download, BlanksAndNonAsciiInTheAddressAreEscaped) {
  LoopbackServer server([](const HttpRequest&, Connection& c) { c.Send(Response(200, "ok")); });
  Target t;
  // The path holds blanks and two bytes above ASCII; each is sent percent-escaped byte by byte in
  // lower-case hex, as the expected target shows.
  DownloadResult r = GetLagerHttpFile(server.Url("/my report \xC3\xBC.txt"), t.path, Quick());
  ASSERT_FALSE(r.err) << r.err.message();
  EXPECT_EQ(server.Requests().at(0).target, "/my%20report%20%c3%bc.txt");
}

TEST(Download, InjectedHeaderLinesRefuseTheDownload) {
  LoopbackServer server([](const HttpRequest&, Connection& c) { c.Send(Response(200, "ok")); });
  HttpClientConfig s = Quick();
  // A value carrying CR LF would add a request line. The download is refused with an error naming
  // the header, before any request reaches the server and before the file is made.
  s.Params = R"({"headers":[{"x-a":"1\r\nX-Evil: yes"}]})";
  Target t;
  DownloadResult r = GetLagerHttpFile(server.Url("/"), t.path, s);
  ASSERT_TRUE(r.err);
  EXPECT_NE(r.err.message().find("x-a"), std::string::npos) << r.err.message();
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(t.path));
}

TEST(Download, GzipIsAskedForAndUndoneUnlessTheCallerChose) {
  const std::string plain(200000, 'z');
  const std::string packed = Gzip(plain);
  // The server compresses only when the request's Accept-Encoding mentions gzip, so the stored
  // bytes show what was asked for.
  LoopbackServer server([&](const HttpRequest& req, Connection& c) {
    if (req.Get("Accept-Encoding").find("gzip") != std::string::npos)
      c.Send(Response(200, packed, "Content-Encoding: gzip\r\n"));
    else
      c.Send(Response(200, plain));
  });
  // By default the client asks for gzip and stores the decoded body. A caller-set Accept-Encoding
  // makes it store the packed bytes as sent. A Range header makes it send no Accept-Encoding at
  // all, so the answer comes plain.
  struct Case {
    const char* params;
    const char* sentEncoding;
    bool storedPacked;
  } cases[] = {
      {"", "gzip", false},
      {R"({"headers":[{"accept-encoding":"gzip"}]})", "gzip", true},
      {R"({"headers":[{"range":"bytes=0-"}]})", "", false},
  };
  for (const Case& c : cases) {
    HttpClientConfig s = Quick();
    s.Params = c.params;
    Target t;
    DownloadResult r = GetLagerHttpFile(server.Url("/"), t.path, s);
    ASSERT_FALSE(r.err) << r.err.message();
    EXPECT_EQ(server.Requests().back().Get("Accept-Encoding"), c.sentEncoding) << c.params;
    EXPECT_TRUE(testsupport::ReadFile(t.path) == (c.storedPacked ? packed : plain)) << c.params;
    // bytes counts what was written: 200000 for a decoded body, the packed length when the body is
    // stored as sent.
    EXPECT_EQ(r.bytes, static_cast<int64_t>((c.storedPacked ? packed : plain).size()));
  }
}

// The final answer's status decides: 2xx is stored, any other is refused before a file is made,
// also after redirects and also for a redirect status without a place to go.
TEST(Download, StatusOutsideTwoHundredsIsRefusedBeforeAnythingIsStored) {
  // Targets /s/NNN answer status NNN: substr(3) drops the "/s/" prefix and stoi reads the rest.
  LoopbackServer server([](const HttpRequest& req, Connection& c) {
    // /moved-to-gone points at /s/404, so the deciding status is that of the answer after the
    // redirect.
    if (req.target == "/moved-to-gone") c.Send(Response(302, "", "Location: /s/404\r\n"));
    else if (req.target == "/moved-nowhere") c.Send(Response(301, "<html>moved</html>"));
    else c.Send(Response(std::stoi(req.target.substr(3)), "<html>page</html>"));
  });
  struct Case {
    const char* path;
    const char* error;  // empty: stored
  } cases[] = {
      {"/s/200", ""},
      {"/s/299", ""},
      {"/s/404", "HTTP status 404"},
      {"/s/500", "HTTP status 500"},
      {"/s/300", "HTTP status 300"},
      {"/s/304", "HTTP status 304"},
      {"/moved-to-gone", "HTTP status 404"},
      {"/moved-nowhere", "HTTP status 301"},
  };
  for (const Case& c : cases) {
    Target t;
    DownloadResult r = GetLagerHttpFile(server.Url(c.path), t.path, Quick());
    // An empty error text marks a case whose body must be stored.
    if (*c.error == '\0') {
      ASSERT_FALSE(r.err) << c.path << ": " << r.err.message();
      EXPECT_EQ(testsupport::ReadFile(t.path), "<html>page</html>") << c.path;
      continue;
    }
    ASSERT_TRUE(r.err) << c.path;
    EXPECT_EQ(r.err.message(), c.error) << c.path;
    // A refused status writes nothing: bytes stays 0 and the path does not exist.
    EXPECT_EQ(r.bytes, 0) << c.path;
    EXPECT_FALSE(std::filesystem::exists(t.path)) << c.path;
  }
}

// Records what the download hands its file; Open refuses a declared length over `refuseOver`,
// Write refuses once more than `refuseOver` bytes would have arrived.
class RecordingFile : public BodyFile {
 public:
  // The default limit is the largest int64_t, so nothing is refused unless a limit is passed.
  explicit RecordingFile(int64_t refuseOver = std::numeric_limits<int64_t>::max()) : refuseOver_(refuseOver) {}
  errorsXe::Error Open(int64_t declaredLength) override {
    ++opens;
    declared = declaredLength;
    if (declaredLength > refuseOver_) return errorsXe::Error::Plain("declared too much");
    return {};
  }
  errorsXe::Error Write(std::string_view bytes) override {
    // Counts bytes already received plus this piece, so a write that would cross the limit is
    // rejected whole and received never exceeds refuseOver_.
    if (static_cast<int64_t>(received.size() + bytes.size()) > refuseOver_) return errorsXe::Error::Plain("too much");
    received += bytes;
    return {};
  }
  errorsXe::Error Close() override { return {}; }

  // Read by the tests after the download: how often Open ran, the length it was given, and every
  // byte accepted.
  int opens = 0;
  int64_t declared = 0;
  std::string received;

 private:
  int64_t refuseOver_;
};

// The declared length reaches the file only where it is the length of what will be written.
TEST(Download, TheFileLearnsTheDeclaredLengthOfWhatItWillReceive) {
  const std::string plain(50000, 'p');
  const std::string packed = Gzip(plain);
  // /unsized ends its body by closing the connection and /chunked sends one 5-byte chunk, so
  // neither states a length in advance.
  LoopbackServer server([&](const HttpRequest& req, Connection& c) {
    if (req.target == "/sized") c.Send(Response(200, "12345"));
    else if (req.target == "/redirected") c.Send(Response(302, "moved on", "Location: /sized\r\n"));
    else if (req.target == "/unsized") c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n12345");
    else if (req.target == "/chunked")
      c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\n12345\r\n0\r\n\r\n");
    else c.Send(Response(200, packed, "Content-Encoding: gzip\r\n"));
  });
  // declared is what Open must receive and bytes what the result must report; kUnknownLength is
  // expected where no length is given ahead of the bytes written.
  struct Case {
    const char* path;
    const char* params;
    int64_t declared;
    int64_t bytes;
  } cases[] = {
      {"/sized", "", 5, 5},
      {"/redirected", "", 5, 5},
      {"/unsized", "", kUnknownLength, 5},
      {"/chunked", "", kUnknownLength, 5},
      // Decoded on the way: the declared length is that of the packed body.
      {"/packed", "", kUnknownLength, static_cast<int64_t>(plain.size())},
      {"/packed", R"({"headers":[{"accept-encoding":"gzip"}]})", static_cast<int64_t>(packed.size()),
       static_cast<int64_t>(packed.size())},
  };
  for (const Case& c : cases) {
    HttpClientConfig s = Quick();
    s.Params = c.params;
    RecordingFile file;
    // This overload takes a BodyFile, so the test sees each call the download makes on it instead
    // of a path on disk.
    DownloadResult r = GetLagerHttpFile(server.Url(c.path), file, s);
    ASSERT_FALSE(r.err) << c.path << ": " << r.err.message();
    // Open runs once per download, also across a redirect, and the redirect's own body never
    // reaches the file: /redirected still declares and writes 5 bytes.
    EXPECT_EQ(file.opens, 1) << c.path;
    EXPECT_EQ(file.declared, c.declared) << c.path << " " << c.params;
    EXPECT_EQ(r.bytes, c.bytes) << c.path << " " << c.params;
  }
}

// A file that refuses ends the download at once, however much the server would still send:
// a declared length before any byte is written, a body as the bytes arrive.
TEST(Download, AFileThatRefusesEndsTheDownload) {
  const std::string chunk(4096, 'c');
  LoopbackServer server([&](const HttpRequest& req, Connection& c) {
    // /declared announces a length far above the 100000-byte limit and then keeps the connection
    // open, so only Open's refusal can end the download before the 60-second limit.
    if (req.target == "/declared") {
      c.Send("HTTP/1.1 200 OK\r\nContent-Length: 21474836480\r\n\r\n" + chunk);
      c.Hang();
    } else {
      // /endless sends 4096-byte chunks until a send fails, which happens once the client has
      // dropped the connection.
      if (!c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
      while (c.Send(chunk)) {
      }
    }
  });
  HttpClientConfig s;
  s.Timeout = 60 * kSecond;  // a backstop only: each case ends by the refusal
  for (const char* path : {"/declared", "/endless"}) {
    // A fresh file for each case, refusing past 100000 bytes.
    RecordingFile file(100000);
    DownloadResult r = GetLagerHttpFile(server.Url(path), file, s);
    ASSERT_TRUE(r.err) << path;
    // The file's own error text becomes the download's error.
    EXPECT_EQ(r.err.message(), std::string(path) == "/declared" ? "declared too much" : "too much");
    // bytes equals what the file accepted; for /declared that is 0, since Open refused before any
    // write.
    EXPECT_EQ(r.bytes, static_cast<int64_t>(file.received.size())) << path;
    EXPECT_LE(file.received.size(), 100000u) << path;
  }
}

// /hop/N answers a redirect to /hop/N-1; /hop/0 the body.
LoopbackServer::Handler Hops() {
  return [](const HttpRequest& req, Connection& c) {
    // substr(5) drops the "/hop/" prefix and stoi reads N.
    int n = std::stoi(req.target.substr(5));
    if (n == 0) c.Send(Response(200, "end"));
    else c.Send(Response(302, "moved", "Location: /hop/" + std::to_string(n - 1) + "\r\n"));
  };
}

TEST(Download, RedirectsStopAtTenRequests) {
  LoopbackServer server(Hops());
  Target nine;
  // /hop/9 takes nine redirects and a tenth request for the body, which stays within the limit.
  DownloadResult ok = GetLagerHttpFile(server.Url("/hop/9"), nine.path, Quick());
  ASSERT_FALSE(ok.err) << ok.err.message();
  EXPECT_EQ(testsupport::ReadFile(nine.path), "end");
  // The server has seen exactly those 10 requests.
  EXPECT_EQ(server.Requests().size(), 10u);

  Target ten;
  // /hop/10 would need an eleventh request, so the download stops after 10 redirects, stores
  // nothing and reports 0 bytes.
  DownloadResult r = GetLagerHttpFile(server.Url("/hop/10"), ten.path, Quick());
  ASSERT_TRUE(r.err);
  EXPECT_NE(r.err.message().find("stopped after 10 redirects"), std::string::npos) << r.err.message();
  EXPECT_EQ(r.bytes, 0);
  EXPECT_FALSE(std::filesystem::exists(ten.path));
}

TEST(Download, CredentialsStayWithTheFirstHost) {
  // other listens on a different loopback port from first, so a redirect between them counts as a
  // change of host even though both are 127.0.0.1.
  LoopbackServer other([](const HttpRequest&, Connection& c) { c.Send(Response(200, "other")); });
  LoopbackServer first([&](const HttpRequest& req, Connection& c) {
    if (req.target == "/away") c.Send(Response(301, "", "Location: " + other.Url("/landing") + "\r\n"));
    else if (req.target == "/near") c.Send(Response(307, "", "Location: /landing\r\n"));
    else c.Send(Response(200, "first"));
  });
  HttpClientConfig s = Quick();
  // Authorization and the cookie are the credentials under test; X-Keep is an ordinary header that
  // must survive every redirect.
  s.Params = R"({"headers":[{"authorization":"Bearer t","x-keep":"1"}],"cookies":[{"name":"a","value":"x"}]})";

  Target away;
  ASSERT_FALSE(GetLagerHttpFile(first.Url("/away"), away.path, s).err);
  EXPECT_EQ(testsupport::ReadFile(away.path), "other");
  HttpRequest landed = other.Requests().at(0);
  // After the cross-host 301 both Cookie and Authorization are gone, while X-Keep is still sent.
  EXPECT_TRUE(landed.All("Cookie").empty());
  EXPECT_TRUE(landed.All("Authorization").empty());
  EXPECT_EQ(landed.Get("X-Keep"), "1");

  Target near;
  ASSERT_FALSE(GetLagerHttpFile(first.Url("/near"), near.path, s).err);
  // A 307 to a path on the same server keeps both credentials on the redirected request.
  HttpRequest same = first.Requests().back();
  EXPECT_EQ(same.target, "/landing");
  EXPECT_EQ(same.Get("Cookie"), "a=x");
  EXPECT_EQ(same.Get("Authorization"), "Bearer t");
}

// Refused before anything is fetched or stored: other schemes (first or by redirect) and
// addresses that do not parse.
TEST(Download, OnlyHttpAndHttpsAreFetched) {
  testsupport::ScratchDir dir;
  std::string secret = dir.Write("secret.txt", "secret");
  LoopbackServer server([&](const HttpRequest& req, Connection& c) {
    if (req.target == "/bad-location") c.Send(Response(302, "", "Location: http://[::1\r\n"));
    else c.Send(Response(302, "", "Location: file://" + secret + "\r\n"));
  });
  // Six addresses: a file URL given directly, a redirect to it, a redirect to an unparsable
  // address, an ftp URL, plain text and an unparsable http URL. Each must fail with 0 bytes and no
  // output file.
  for (std::string address : {"file://" + secret, server.Url("/to-file"), server.Url("/bad-location"),
                              std::string("ftp://127.0.0.1/x"),
                              std::string("not an address"), std::string("http://[::1")}) {
    Target t;
    DownloadResult r = GetLagerHttpFile(address, t.path, Quick());
    EXPECT_TRUE(r.err) << address;
    EXPECT_EQ(r.bytes, 0) << address;
    EXPECT_FALSE(std::filesystem::exists(t.path)) << address;
  }
}

TEST(Download, OutputThatCannotBeCreated) {
  LoopbackServer server([](const HttpRequest&, Connection& c) { c.Send(Response(200, "body")); });
  testsupport::ScratchDir dir;
  // Two outputs that cannot be created: one whose folders do not exist and one that already holds
  // a file.
  std::string missing = dir.path() + "/no/such/folder/file.bin";
  std::string taken = dir.Write("taken.bin", "mine");
  for (const std::string& path : {missing, taken}) {
    DownloadResult r = GetLagerHttpFile(server.Url("/"), path, Quick());
    ASSERT_TRUE(r.err);
    // Both give the same error text, built from the path.
    EXPECT_EQ(r.err.message(), "create " + path + " error");
    EXPECT_EQ(r.bytes, 0);
  }
  // The existing file keeps its content, so creation does not overwrite it.
  EXPECT_EQ(testsupport::ReadFile(taken), "mine");
}

// Binds a loopback socket to port 0 so the kernel picks a free port, reads that port back, then
// closes the socket so nothing listens there; bind and getsockname results are not checked.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST(Download, ClosedPortFails) {
  Target t;
  // A connect to that port is refused, so the download fails without creating the output file.
  DownloadResult r = GetLagerHttpFile("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", t.path, Quick());
  EXPECT_TRUE(r.err);
  EXPECT_FALSE(std::filesystem::exists(t.path));
}

// Each limit is set small and must end the download well before the others would: those are a
// minute, and the download must end within half of it.
TEST(Download, TimeLimitsEndTheDownload) {
  // /slow-body promises 100000 bytes, sends only the 4 bytes of "part" and stalls; every other
  // target is accepted but never answered.
  LoopbackServer server([](const HttpRequest& req, Connection& c) {
    if (req.target == "/slow-body") {
      c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npart");
      c.Hang();
    } else {
      c.Hang();  // never answers
    }
  });
  // Each case tightens one limit to 2 s or to 300000000 ns, which is 0.3 s, and leaves the others
  // at 60 s. The TLS case dials https to this plain-HTTP server, which never answers the
  // handshake.
  struct Case {
    const char* name;
    std::string address;
    int64_t overall, headers, tls;
    const char* expect;
    int64_t bytes;
  } cases[] = {
      {"overall", server.Url("/slow-body"), 2 * kSecond, 60 * kSecond, 60 * kSecond, "Client.Timeout", 4},
      {"headers", server.Url("/silent"), 60 * kSecond, 300'000'000, 60 * kSecond, "awaiting response headers", 0},
      {"tls", "https://127.0.0.1:" + std::to_string(server.port()) + "/", 60 * kSecond, 60 * kSecond, 300'000'000,
       "TLS handshake timeout", 0},
  };
  for (const Case& c : cases) {
    HttpClientConfig s;
    s.Timeout = c.overall;
    s.ResponseHeaderTimeout = c.headers;
    s.TLSHandshakeTimeout = c.tls;
    Target t;
    auto began = Clock::now();
    DownloadResult r = GetLagerHttpFile(c.address, t.path, s);
    auto took = Clock::now() - began;
    ASSERT_TRUE(r.err) << c.name;
    EXPECT_NE(r.err.message().find(c.expect), std::string::npos) << c.name << ": " << r.err.message();
    // Only the overall case gets body bytes: the 4 bytes of "part" reached the file before the
    // limit struck.
    EXPECT_EQ(r.bytes, c.bytes) << c.name;
    EXPECT_LT(took, std::chrono::seconds(30)) << c.name;
    // At least 250 ms shows the download waited for its limit instead of failing at once.
    EXPECT_GE(took, std::chrono::milliseconds(250)) << c.name;
  }
}

// A listener whose backlog is full drops new connection attempts, so connecting never
// finishes and only the dial limit ends it.
TEST(Download, DialLimitEndsAConnectionThatNeverOpens) {
  // A listener that never accepts, with backlog 0, on a port the kernel picks.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 0), 0);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<int> fillers;
  // Four non-blocking connects fill the backlog; their results are not checked because they need
  // not complete.
  for (int i = 0; i < 4; ++i) {
    int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(f, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(f);
  }
  HttpClientConfig s;
  s.Timeout = 60 * kSecond;
  // The dial limit is 300000000 ns, which is 0.3 s, against an overall limit of 60 s.
  s.TransportTimeout = 300'000'000;
  Target t;
  auto began = Clock::now();
  DownloadResult r = GetLagerHttpFile("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", t.path, s);
  auto took = Clock::now() - began;
  // The fillers and the listener are closed only after the download, so the backlog stays full for
  // its whole attempt.
  for (int f : fillers) ::close(f);
  ::close(fd);
  ASSERT_TRUE(r.err);
  // libcurl words a connect time-out either way, depending on where the limit strikes.
  const std::string& message = r.err.message();
  EXPECT_TRUE(message.find("Timeout was reached") != std::string::npos ||
              message.find("Connection timeout after") != std::string::npos)
      << message;
  EXPECT_LT(took, std::chrono::seconds(30)) << message;
  EXPECT_GE(took, std::chrono::milliseconds(250)) << message;
}

}  // namespace
}  // namespace httpClient

namespace httpClient {
namespace {

// A TLS server on loopback whose certificate is self-signed: the system roots refuse it.
TEST(Download, CertificateOutsideTheSystemRootsIsRefused) {
  // openssl makes the certificate and python3 serves it; without either the test is skipped, not
  // failed.
  if (std::system("command -v openssl >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "openssl or python3 missing";
  testsupport::ScratchDir dir;
  std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
  std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 -days 1 -keyout " + key +
                     " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // The script serves one TLS connection, prints its port first, and gives up after 10 seconds
  // waiting on accept or on the peer.
  std::string script = dir.Write("tls_server.py", R"(import socket, ssl, sys
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
s.settimeout(10)
print(s.getsockname()[1], flush=True)
try:
    conn, _ = s.accept()
    conn.settimeout(10)
    tls = ctx.wrap_socket(conn, server_side=True)
    tls.recv(4096)
    tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
except Exception:
    pass
)");
  std::string run = "python3 " + script + " " + cert + " " + key;
  FILE* p = ::popen(run.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[32] = {0};
  // Reading the printed port blocks until the server has bound and is listening, so the download
  // cannot race its start.
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  std::string port = std::string(line).substr(0, std::string(line).find('\n'));
  Target t;
  HttpClientConfig s;
  // 8 s overall, shorter than the script's 10-second socket timeouts.
  s.Timeout = 8 * kSecond;
  DownloadResult r = GetLagerHttpFile("https://127.0.0.1:" + port + "/", t.path, s);
  ::pclose(p);
  ASSERT_TRUE(r.err);
  // The error names the certificate, and no file is created.
  EXPECT_NE(r.err.message().find("certificate"), std::string::npos) << r.err.message();
  EXPECT_FALSE(std::filesystem::exists(t.path));
}

}  // namespace
}  // namespace httpClient
