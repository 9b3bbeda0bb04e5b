/*
 * Downloads one address into a BodyFile through libcurl entry points loaded on first use from a
 * separate module. GetLagerHttpFile follows redirects itself, one request per loop turn, and drops
 * Cookie and Authorization headers when the host is no longer the first one or a subdomain of it.
 * Each request drives the multi handle in a poll loop that enforces the overall deadline and the
 * TLS and header phase limits. OnHeader and OnBody fill a per-request Exchange: the status and
 * headers decide whether to redirect, fail, or open the BodyFile, and body bytes go to it only
 * once it is open. The file is closed on every path after it may have been opened.
 */
#include "httpClient/Download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <limits>
#include <memory>

#include "httpClient/CurlTable.h"
#include "httpClient/Params.h"
#include "platform/plugin/Plugin.h"
#include "util/Files.h"
#include "util/Text.h"

namespace httpClient {

namespace {

using Clock = std::chrono::steady_clock;

// Most bytes of a redirect answer's body read (and dropped) so its connection can be reused.
constexpr int64_t kMaxRedirectBody = 2048;
// How often a transfer in progress is looked at for the phase limits.
constexpr std::chrono::milliseconds kPollStep(20);
// Added to libcurl's own total timeout so that, normally, the poll loop's deadline check ends the
// transfer first and words the error.
constexpr long kBackstopMs = 250;
// Passed as libcurl's receive buffer size.
constexpr size_t kBufferSize = 256 * 1024;
// "No limit" where libcurl reads 0 as its own default.
constexpr long kNoLimitMs = 1L << 30;

// libcurl and its TLS stack are mapped only when the first address is fetched.
platform::plugin::Module<MirtavoCurlTable>& CurlModule() {
  // A function-local static is built once, on the first call, and C++ makes that first
  // construction thread-safe.
  static platform::plugin::Module<MirtavoCurlTable> module(kMirtavoCurlTableFile, kMirtavoCurlTableEntry);
  return module;
}

// libcurl's entry points; only called after GetLagerHttpFile found the module.
const MirtavoCurlTable& Curl() { return *CurlModule().Get(); }

// Rounds up to whole milliseconds: 1,500,000 ns gives 2 ms, 0 or less gives 0, and the result is
// capped at kNoLimitMs.
long CeilMs(int64_t ns) {
  if (ns <= 0) return 0;
  int64_t ms = ns / 1000000 + (ns % 1000000 != 0 ? 1 : 0);
  return ms > kNoLimitMs ? kNoLimitMs : static_cast<long>(ms);
}

// Rounds up to whole kSecond units, so 1.2 s gives 2; 0 or less gives 0, and the result is capped
// at INT_MAX.
long CeilSeconds(int64_t ns) {
  if (ns <= 0) return 0;
  int64_t s = ns / kSecond + (ns % kSecond != 0 ? 1 : 0);
  return s > INT_MAX ? INT_MAX : static_cast<long>(s);
}

// Both deleters call through the table, so these handles may only exist once the module is loaded.
struct CurlUrlDeleter {
  void operator()(CURLU* u) const { Curl().urlCleanup(u); }
};
struct CurlStrDeleter {
  void operator()(char* s) const { Curl().free(s); }
};
using UrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlStr = std::unique_ptr<char, CurlStrDeleter>;

struct Address {
  std::string url;
  std::string scheme;
  std::string hostPort;  // lower-case host, ":", port (the scheme's default when absent)
};

// Any libcurl failure gives an empty string; the libcurl-allocated text is copied and then freed
// through CurlStr.
std::string GetPart(CURLU* u, CURLUPart part, unsigned flags) {
  char* raw = nullptr;
  if (Curl().urlGet(u, part, &raw, flags) != CURLUE_OK || !raw) return {};
  CurlStr s(raw);
  return std::string(s.get());
}

// Parses an absolute address, or resolves `ref` against `base` when base is given.
errorsXe::Error ParseAddress(const std::string& ref, const std::string* base, Address& out) {
  UrlPtr u(Curl().urlNew());
  if (!u) return errorsXe::Error::Plain("out of memory");
  // c_str() would end the text at the first NUL, so libcurl would parse a shorter address than the
  // one given.
  if (ref.find('\0') != std::string::npos)
    return errorsXe::Error::Plain("parse " + errorsXe::Quote(ref) + ": invalid control character in URL");
  // The base is set first so that the reference set next is resolved against it.
  if (base && Curl().urlSet(u.get(), CURLUPART_URL, base->c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return errorsXe::Error::Plain("parse " + errorsXe::Quote(*base) + ": invalid URL");
  // Blanks and bytes outside ASCII are sent percent-encoded, as browsers do.
  CURLUcode rc =
      Curl().urlSet(u.get(), CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE);
  if (rc != CURLUE_OK)
    return errorsXe::Error::Plain("parse " + errorsXe::Quote(ref) + ": " + Curl().urlStrerror(rc));
  out.url = GetPart(u.get(), CURLUPART_URL, 0);
  out.scheme = util::ToLower(GetPart(u.get(), CURLUPART_SCHEME, 0));
  out.hostPort = util::ToLower(GetPart(u.get(), CURLUPART_HOST, 0)) + ":" +
                 GetPart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  // An address with no readable URL after parsing counts as invalid.
  if (out.url.empty()) return errorsXe::Error::Plain("parse " + errorsXe::Quote(ref) + ": invalid URL");
  return {};
}

std::string GetError(const std::string& url, const std::string& reason) {
  return "Get " + errorsXe::Quote(url) + ": " + reason;
}

// The new host is the first one or a subdomain of it (hosts compared with their ports).
bool IsDomainOrSubdomain(const std::string& sub, const std::string& parent) {
  // Ports are part of both strings, so "a.example.com:443" matches "example.com:443", while
  // "badexample.com:443" fails the dot test and any other port fails the suffix test.
  if (sub == parent) return true;
  return sub.size() > parent.size() && sub.compare(sub.size() - parent.size(), parent.size(), parent) == 0 &&
         sub[sub.size() - parent.size() - 1] == '.';
}

bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool IsSuccessStatus(int status) { return status >= 200 && status <= 299; }

// A Content-Length value: its decimal digits, as large as they say (kept at the largest signed
// 64-bit number beyond it); kUnknownLength when it is not a number.
int64_t ParseLength(std::string_view value) {
  if (value.empty()) return kUnknownLength;
  int64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return kUnknownLength;
    const int digit = c - '0';
    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
    n = n > (kLargest - digit) / 10 ? kLargest : n * 10 + digit;
  }
  return n;
}

// Header names are compared exactly, with case; an empty value does not count here.
bool HasValue(const HeaderList& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (k == name && !v.empty()) return true;
  return false;
}

// Unlike HasValue, a header with an empty value counts as present.
bool Has(const HeaderList& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (k == name) return true;
  return false;
}

// Header lines arrive with their CR LF, which the trailing trim removes along with spaces and
// tabs.
std::string_view TrimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The state of one request of the download.
struct Exchange {
  // The caller's file, opened only after a successful status.
  BodyFile* out = nullptr;
  // The address this request was sent to, against which a Location is resolved.
  const Address* current = nullptr;

  bool decodes = false;  // gzip was asked for, so a coded body is decoded on the way

  int status = 0;
  // Only the first Location header of an answer is kept.
  std::string location;
  int64_t contentLength = kUnknownLength;
  bool coded = false;          // a Content-Encoding other than identity
  bool transferCoded = false;  // a Transfer-Encoding, which overrides Content-Length
  bool headersDone = false;
  bool redirect = false;
  Address next;
  // True once out->Open succeeded; only then are bytes written and counted in the result.
  bool opened = false;
  int64_t bytes = 0;
  // Bytes of a redirect answer's body read and thrown away.
  int64_t dropped = 0;
  bool tlsStarted = false;
  Clock::time_point tlsStartAt;
  bool requestSent = false;
  Clock::time_point sentAt;
  // When set, it wins over libcurl's own result code in GetLagerHttpFile.
  errorsXe::Error err;  // our own reason to stop the transfer
};

// By libcurl's rule, returning len lets the transfer go on, and any other count, 0 here, aborts
// it.
size_t OnHeader(char* data, size_t size, size_t count, void* userp) {
  auto* x = static_cast<Exchange*>(userp);
  size_t len = size * count;
  // Lines after the final header block are trailers and are ignored.
  if (x->headersDone) return len;  // trailers
  std::string_view line = TrimOws(std::string_view(data, len));
  if (line.substr(0, 5) == "HTTP/") {
    // Every status line resets the per-answer fields, so an interim 1xx answer leaves nothing
    // behind.
    size_t sp = line.find(' ');
    x->status = 0;
    x->location.clear();
    x->contentLength = kUnknownLength;
    x->coded = false;
    x->transferCoded = false;
    // Reads the three digits after the first space: "HTTP/1.1 404 Not Found" gives 404, and a
    // non-digit gives 0.
    if (sp != std::string_view::npos && line.size() >= sp + 4) {
      for (size_t i = sp + 1; i < sp + 4; ++i) {
        char c = line[i];
        if (c < '0' || c > '9') {
          x->status = 0;
          break;
        }
        x->status = x->status * 10 + (c - '0');
      }
    }
    return len;
  }
  // A blank line ends a header block.
  if (line.empty()) {
    // After a 1xx answer the real answer's headers still follow.
    if (x->status >= 100 && x->status < 200) return len;  // an interim answer
    x->headersDone = true;
    // A redirect without a Location falls through to the status check below and fails there.
    if (IsRedirectStatus(x->status) && !x->location.empty()) {
      x->redirect = true;
      if (auto e = ParseAddress(x->location, &x->current->url, x->next)) {
        x->err = errorsXe::Error::Plain(GetError(x->current->url, "failed to parse Location header " +
                                                                     errorsXe::Quote(x->location) + ": " + e.message()));
        return 0;
      }
      return len;
    }
    // Any other non-2xx status aborts the transfer with the status in the error.
    if (!IsSuccessStatus(x->status)) {
      x->err = errorsXe::Error::Plain("HTTP status " + std::to_string(x->status));
      return 0;
    }
    // The length is given to Open only when the stored bytes equal the bytes on the wire: with
    // gzip asked for and Content-Encoding gzip, Open gets kUnknownLength.
    const bool lengthIsStored = !x->transferCoded && !(x->coded && x->decodes);
    if (auto e = x->out->Open(lengthIsStored ? x->contentLength : kUnknownLength)) {
      x->err = e;
      return 0;
    }
    x->opened = true;
    return len;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return len;
  const std::string_view name = TrimOws(line.substr(0, colon));
  const std::string_view value = TrimOws(line.substr(colon + 1));
  if (x->location.empty() && util::EqualFold(name, "Location")) {
    x->location = std::string(value);
  } else if (util::EqualFold(name, "Content-Length")) {
    // With several Content-Length headers, std::max keeps the larger value.
    x->contentLength = std::max(x->contentLength, ParseLength(value));
  } else if (util::EqualFold(name, "Content-Encoding")) {
    // Once any value other than identity is seen, the answer stays marked as coded.
    x->coded = x->coded || !(value.empty() || util::EqualFold(value, "identity"));
  } else if (util::EqualFold(name, "Transfer-Encoding")) {
    x->transferCoded = true;
  }
  return len;
}

size_t OnBody(char* data, size_t size, size_t count, void* userp) {
  auto* x = static_cast<Exchange*>(userp);
  size_t len = size * count;
  // A redirect's body is read so the connection can be reused, but more than kMaxRedirectBody
  // bytes abort the transfer.
  if (x->redirect) {
    x->dropped += static_cast<int64_t>(len);
    return x->dropped > kMaxRedirectBody ? 0 : len;
  }
  // Body bytes that arrive before the file was opened abort the transfer.
  if (!x->opened) return 0;
  if (auto e = x->out->Write(std::string_view(data, len))) {
    x->err = e;
    return 0;
  }
  x->bytes += static_cast<int64_t>(len);
  return len;
}

// libcurl calls this once the connection is ready and just before the request is sent, which
// starts the wait for response headers.
int OnPrereq(void* userp, char*, char*, int, int) {
  auto* x = static_cast<Exchange*>(userp);
  x->requestSent = true;
  x->sentAt = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// Called when a new TLS connection is set up, right after the TCP connection opened: the
// start of the handshake.
CURLcode OnTlsContext(CURL*, void*, void* userp) {
  auto* x = static_cast<Exchange*>(userp);
  x->tlsStarted = true;
  x->tlsStartAt = Clock::now();
  return CURLE_OK;
}

struct EasyDeleter {
  void operator()(CURL* c) const { Curl().easyCleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { Curl().multiCleanup(m); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { Curl().slistFreeAll(l); }
};

// The file of the plain GetLagerHttpFile.
class PathBodyFile : public BodyFile {
 public:
  explicit PathBodyFile(std::string path) : path_(std::move(path)) {}
  // Closes the file if it is still open; the close error is dropped here.
  ~PathBodyFile() override { (void)Close(); }
  // The expected length is not used by this file.
  errorsXe::Error Open(int64_t) override {
    // O_EXCL makes this fail if the path already exists, and O_NOFOLLOW refuses a symbolic link as
    // the last component; the new file is readable and writable by its owner only.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return errorsXe::Error::Plain("create " + path_ + " error");
    return {};
  }
  errorsXe::Error Write(std::string_view bytes) override {
    if (int err = util::WriteAll(fd_, bytes)) return errorsXe::Error::Plain(util::SystemMessage("write", path_, err));
    return {};
  }
  errorsXe::Error Close() override {
    if (int err = util::CloseFd(fd_)) return errorsXe::Error::Plain(util::SystemMessage("close", path_, err));
    return {};
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// Options that stay the same for every request of the download.
void SetTransport(CURL* easy, const HttpClientConfig& s, bool askGzip, char* errbuf) {
  Curl().easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
  Curl().easySetopt(easy, CURLOPT_NOPROGRESS, 1L);
  Curl().easySetopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  // Requests are always sent as HTTP/1.1.
  Curl().easySetopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // No proxy, whatever the environment says.
  Curl().easySetopt(easy, CURLOPT_PROXY, "");
  Curl().easySetopt(easy, CURLOPT_NOPROXY, "*");
  Curl().easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl().easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are followed by GetLagerHttpFile's loop, so each hop can have its headers filtered
  // and is counted against kMaxRequests.
  Curl().easySetopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  Curl().easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  Curl().easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  Curl().easySetopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kBufferSize));

  // Dial limit: 0 is no limit, which libcurl would read as its own default.
  long dial = s.TransportTimeout == 0 ? kNoLimitMs : s.TransportTimeout < 0 ? 1L : std::max(1L, CeilMs(s.TransportTimeout));
  Curl().easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, dial);
  if (s.TransportKeepAlive < 0) {
    Curl().easySetopt(easy, CURLOPT_TCP_KEEPALIVE, 0L);
  } else {
    // 0 means a 15-second probe period; other values are rounded up to whole seconds.
    long period = s.TransportKeepAlive == 0 ? 15L : std::max(1L, CeilSeconds(s.TransportKeepAlive));
    Curl().easySetopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    Curl().easySetopt(easy, CURLOPT_TCP_KEEPIDLE, period);
    Curl().easySetopt(easy, CURLOPT_TCP_KEEPINTVL, period);
  }
  // A connection idle longer than this is not reused; with no positive limit, INT_MAX seconds
  // stands for no limit.
  Curl().easySetopt(easy, CURLOPT_MAXAGE_CONN, s.IdleConnTimeout > 0 ? std::max(1L, CeilSeconds(s.IdleConnTimeout)) : long{INT_MAX});
  if (s.ExpectContinueTimeout > 0)
    Curl().easySetopt(easy, CURLOPT_EXPECT_100_TIMEOUT_MS, std::max(1L, CeilMs(s.ExpectContinueTimeout)));
  // With ACCEPT_ENCODING set, libcurl both asks for gzip and decodes the body before OnBody sees
  // it.
  if (askGzip) Curl().easySetopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");

  Curl().easySetopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  Curl().easySetopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  Curl().easySetopt(easy, CURLOPT_PREREQFUNCTION, OnPrereq);
  Curl().easySetopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnTlsContext);
}

// Returns null both when there are no headers and when an append fails; the caller tells these
// apart by headers.empty().
std::unique_ptr<curl_slist, SlistDeleter> BuildHeaderList(const HeaderList& headers) {
  std::unique_ptr<curl_slist, SlistDeleter> list;
  for (const auto& [name, value] : headers) {
    // "Name;" is how libcurl sends a header with an empty value ("Name:" would remove it).
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    // slistAppend returns the list's head, or null without changing the list when it fails.
    curl_slist* grown = Curl().slistAppend(list.get(), line.c_str());
    if (!grown) return nullptr;
    (void)list.release();
    list.reset(grown);
  }
  return list;
}

}  // namespace

DownloadResult GetLagerHttpFile(const std::string& address, const std::string& outputPath,
                                const HttpClientConfig& settings) {
  PathBodyFile file(outputPath);
  return GetLagerHttpFile(address, file, settings);
}

DownloadResult GetLagerHttpFile(const std::string& address, BodyFile& out, const HttpClientConfig& settings) {
  // Without the libcurl module, nothing is fetched and the error carries the module's own message.
  if (!CurlModule().Get()) return {0, errorsXe::Error::Plain(GetError(address, CurlModule().Error()))};
  const Clock::time_point start = Clock::now();
  // A Timeout of 0 or less means no overall deadline; it is read as nanoseconds.
  const bool limited = settings.Timeout > 0;
  const Clock::time_point deadline = limited ? start + std::chrono::nanoseconds(settings.Timeout) : Clock::time_point::max();

  Address first;
  if (auto e = ParseAddress(address, nullptr, first)) return {0, e};

  HeaderList baseHeaders;
  if (auto e = setRequest(baseHeaders, settings.Params)) return {0, e};
  // gzip is asked for only when the caller set no non-empty Accept-Encoding or Range header.
  const bool askGzip = !HasValue(baseHeaders, "Accept-Encoding") && !HasValue(baseHeaders, "Range");
  // A caller's User-Agent, even an empty one, is kept as it is.
  if (!Has(baseHeaders, "User-Agent")) baseHeaders.emplace_back("User-Agent", kUserAgent);

  std::unique_ptr<CURLM, MultiDeleter> multi(Curl().multiInit());
  std::unique_ptr<CURL, EasyDeleter> easy(Curl().easyInit());
  if (!multi || !easy) return {0, errorsXe::Error::Plain("out of memory")};
  if (settings.MaxIdleConns > 0)
    Curl().multiSetopt(multi.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(std::min<int64_t>(settings.MaxIdleConns, INT_MAX)));
  // One error buffer serves every request and is cleared before each one.
  char errbuf[CURL_ERROR_SIZE];
  SetTransport(easy.get(), settings, askGzip, errbuf);

  Address current = first;
  // Each turn sends one request; a redirect moves `current` and loops again.
  for (int requests = 0;; ++requests) {
    if (requests >= kMaxRequests)
      return {0, errorsXe::Error::Plain(GetError(current.url, "stopped after " + std::to_string(kMaxRequests) + " redirects"))};
    // This check also covers redirect targets.
    if (current.scheme != "http" && current.scheme != "https")
      return {0, errorsXe::Error::Plain(GetError(current.url, "unsupported protocol scheme " + errorsXe::Quote(current.scheme)))};

    HeaderList headers = baseHeaders;
    // Credentials go only to the first host or its subdomains, with the port included in the
    // comparison.
    if (!IsDomainOrSubdomain(current.hostPort, first.hostPort))
      std::erase_if(headers, [](const auto& h) { return h.first == "Cookie" || h.first == "Authorization"; });
    auto list = BuildHeaderList(headers);
    if (!headers.empty() && !list) return {0, errorsXe::Error::Plain("out of memory")};

    // A fresh Exchange per request; the pointers given to libcurl below refer to it, so it must
    // outlive the transfer, which ends inside this turn.
    Exchange x;
    x.out = &out;
    x.decodes = askGzip;
    x.current = &current;
    errbuf[0] = '\0';
    Curl().easySetopt(easy.get(), CURLOPT_URL, current.url.c_str());
    Curl().easySetopt(easy.get(), CURLOPT_HTTPHEADER, list.get());
    Curl().easySetopt(easy.get(), CURLOPT_HEADERDATA, &x);
    Curl().easySetopt(easy.get(), CURLOPT_WRITEDATA, &x);
    Curl().easySetopt(easy.get(), CURLOPT_PREREQDATA, &x);
    Curl().easySetopt(easy.get(), CURLOPT_SSL_CTX_DATA, &x);
    // 0 means no total limit for libcurl.
    long remaining = 0;
    if (limited) {
      auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
      if (left <= 0)
        return {0, errorsXe::Error::Plain(GetError(current.url, "Client.Timeout exceeded while awaiting headers"))};
      // A backstop only: the loop below ends the transfer at the deadline itself.
      remaining = std::max(1L, CeilMs(left)) + kBackstopMs;
    }
    Curl().easySetopt(easy.get(), CURLOPT_TIMEOUT_MS, remaining);

    if (Curl().multiAddHandle(multi.get(), easy.get()) != CURLM_OK)
      return {0, errorsXe::Error::Plain("out of memory")};
    std::string stopped;
    CURLcode rc = CURLE_OK;
    bool finished = false;
    // Each pass drives the transfer, collects its end, checks the deadline and the phase limits,
    // then waits for activity for at most kPollStep.
    for (;;) {
      int running = 0;
      CURLMcode mc = Curl().multiPerform(multi.get(), &running);
      if (mc != CURLM_OK) {
        stopped = Curl().multiStrerror(mc);
        break;
      }
      int pending = 0;
      // Drains every pending message in the queue; only CURLMSG_DONE ends the transfer.
      while (CURLMsg* msg = Curl().multiInfoRead(multi.get(), &pending)) {
        if (msg->msg == CURLMSG_DONE) {
          rc = msg->data.result;
          finished = true;
        }
      }
      if (finished) break;
      Clock::time_point now = Clock::now();
      if (limited && now >= deadline) {
        stopped = x.headersDone ? "Client.Timeout exceeded while reading body"
                                : "Client.Timeout exceeded while awaiting headers";
        break;
      }
      // The TLS phase runs from the creation of the TLS context until the request is sent.
      if (x.tlsStarted && !x.requestSent && settings.TLSHandshakeTimeout > 0 &&
          now - x.tlsStartAt > std::chrono::nanoseconds(settings.TLSHandshakeTimeout)) {
        stopped = "net/http: TLS handshake timeout";
        break;
      }
      // The header phase runs from the sending of the request until the blank line that ends the
      // headers.
      if (x.requestSent && !x.headersDone && settings.ResponseHeaderTimeout > 0 &&
          now - x.sentAt > std::chrono::nanoseconds(settings.ResponseHeaderTimeout)) {
        stopped = "net/http: timeout awaiting response headers";
        break;
      }
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kPollStep);
      // Near the deadline the wait shrinks to the time left plus 1 ms, and it is never shorter
      // than 1 ms.
      if (limited) wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                             std::chrono::milliseconds(1));
      Curl().multiPoll(multi.get(), nullptr, 0, static_cast<int>(std::max<int64_t>(wait.count(), 1)), nullptr);
    }
    // The easy handle is detached but kept, so the next request reuses its options and the multi
    // handle's connections.
    Curl().multiRemoveHandle(multi.get(), easy.get());
    // The list and the exchange end with this request.
    Curl().easySetopt(easy.get(), CURLOPT_HTTPHEADER, nullptr);

    // An error of our own is reported first, with the bytes written only if the file was opened.
    if (x.err) {
      (void)out.Close();
      return {x.opened ? x.bytes : 0, x.err};
    }
    // Checked before libcurl's result, so a redirect whose body passed kMaxRedirectBody, and so
    // was aborted, is still followed.
    if (x.redirect && x.headersDone) {
      current = x.next;
      continue;
    }
    if (!stopped.empty() || rc != CURLE_OK) {
      (void)out.Close();
      // The stop reason is chosen first from the poll loop, then from libcurl's error buffer, then
      // from libcurl's text for the result code.
      std::string reason = !stopped.empty() ? stopped : errbuf[0] ? std::string(errbuf) : Curl().easyStrerror(rc);
      return {x.opened ? x.bytes : 0, errorsXe::Error::Plain(GetError(current.url, reason))};
    }
    // The transfer ended cleanly but the file was never opened.
    if (!x.opened) {
      // A transfer that ended without headers.
      return {0, errorsXe::Error::Plain(GetError(current.url, "no answer"))};
    }
    // On success the result is the bytes written and whatever error closing the file gave.
    errorsXe::Error closed = out.Close();
    return {x.bytes, closed};
  }
}

}  // namespace httpClient
