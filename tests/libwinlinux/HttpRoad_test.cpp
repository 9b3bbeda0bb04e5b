/*
 * Exercises the library's download road: how an extension is taken from an address, how temporary
 * files are named, and how HttpToString and HttpToTextFile report failures, match the conversion
 * of local copies, enforce the size limit and read settings files. The fixtures call Load from
 * inside a scratch folder with a temporary folder under it, and check before Unload that this
 * folder is empty, so every case also shows its temporary file was removed. A loopback server
 * answers each request, choosing its reply by the request target, and records the requests for
 * later checks.
 */
#include "libwinlinux/HttpRoad.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mirtavo64.h"
#include "platform/tempfile/TempFile.h"
#include "support/CreationWatch.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace libwinlinux {
namespace {

using testsupport::Connection;
using testsupport::HttpRequest;
using testsupport::LoopbackServer;
using testsupport::Response;

// Traced from the cases: everything from the first "?" is cut unless that "?" is at position 0;
// the extension is then what follows the last "." after the last "/", or ".html" when there is
// none. So "#top" and a backslash are kept, "a.tar.gz" gives ".gz", and "v1.2/" gives ".html".
TEST(AddressExtension, TakenFromThePathBeforeTheQuery) {
  struct Case {
    const char* address;
    const char* want;
  } cases[] = {
      {"http://h/files/report.PDF?x=1", ".PDF"},
      {"http://h/download?name=a.pdf", ".html"},
      {"http://h/v1.2/", ".html"},
      {"http://h/report.doc#top", ".doc#top"},
      {"http://h/a.tar.gz", ".gz"},
      {"http://h/x.txt?y.pdf?z", ".txt"},
      {"?q.b/c.D", ".D"},  // a "?" at the very start cuts nothing
      {"http://h/a.b\\c", ".b\\c"},
      {"http://h/noext", ".html"},
      {"", ".html"},
  };
  for (const Case& c : cases) EXPECT_EQ(getFileExt(c.address), c.want) << c.address;
}

TEST(TemporaryName, ClashesGetASuffixAndKeepTheExtension) {
  testsupport::ScratchDir dir;
  std::string folder = dir.path() + "/";
  platform::tempfile::TempFile a, b, c;
  // Create reports success as false. The name is folder, base and extension joined with no dot
  // added; each clash puts "_1", "_2" and so on between the base and the extension.
  ASSERT_FALSE(platform::tempfile::TempFile::Create(folder, "20261213174529.5", "pdf", a));
  ASSERT_FALSE(platform::tempfile::TempFile::Create(folder, "20261213174529.5", "pdf", b));
  ASSERT_FALSE(platform::tempfile::TempFile::Create(folder, "20261213174529.5", "pdf", c));
  EXPECT_EQ(a.path(), folder + "20261213174529.5pdf");
  EXPECT_EQ(b.path(), folder + "20261213174529.5_1pdf");
  EXPECT_EQ(c.path(), folder + "20261213174529.5_2pdf");
}

// Runs `work` with the current directory switched to `dir`.
template <typename Work>
void InFolder(const std::string& dir, Work work) {
  // The old directory is restored on both the normal and the exception path, so a failing Load
  // cannot leave later tests running inside a removed scratch folder.
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  try {
    work();
  } catch (...) {
    std::filesystem::current_path(old);
    throw;
  }
  std::filesystem::current_path(old);
}

class AddressConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    tempPath_ = dir_.path() + "/tmp/";
    // Load runs from inside the scratch folder; the tests that write settings files into that
    // folder rely on this.
    InFolder(dir_.path(), [&] { Load(tempPath_.c_str()); });
  }
  void TearDown() override {
    // Checked before Unload, so a file left behind by a call is caught even if unloading would
    // clear the folder.
    EXPECT_TRUE(std::filesystem::is_empty(tempPath_)) << "a temporary file outlived its call";
    Unload();
  }

  // A null result becomes "(null)" so it stays distinguishable from text; the library's string is
  // released with FreeString.
  std::string Text(const std::string& address, const char* ext, uint32_t ms, const char* params = "") {
    char* s = HttpToString(address.c_str(), ext, ms, params);
    std::string out = s ? s : "(null)";
    FreeString(s);
    return out;
  }
  std::string LocalText(const std::string& path) {
    char* s = ToString(path.c_str());
    std::string out = s ? s : "(null)";
    FreeString(s);
    return out;
  }
  std::string Last() {
    char* s = LastErr();
    return s ? s : "";
  }

  testsupport::ScratchDir dir_;
  std::string tempPath_;
};

TEST_F(AddressConversion, FailuresGiveTheirCodesAndMessages) {
  LoopbackServer server([](const HttpRequest& req, Connection& c) {
    if (req.target == "/empty") c.Send(Response(200, ""));
    else if (req.target == "/gone.txt") c.Send(Response(404, "<html>not here</html>"));
    else if (req.target == "/moved.txt") c.Send(Response(302, "", "Location: /broken.txt\r\n"));
    else if (req.target == "/broken.txt") c.Send(Response(500, "<html>broken</html>"));
    else if (req.target == "/slow.txt") {
      // The reply declares a million bytes, sends nine and hangs, so only the 300 ms limit ends
      // the call.
      c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nsome text");
      c.Hang();
    } else c.Send(Response(200, "%PDF-1.4 not really"));
  });
  struct Case {
    std::string address;
    const char* ext;
    uint32_t ms;
    const char* params;
    const char* want;
    std::string lastErr;  // the whole message, or a part of it after "~"
  } cases[] = {
      {server.Url("/empty"), "", 5000, "", "@ErrCode:8", "http file is null"},
      {server.Url("/gone.txt"), "", 5000, "", "@ErrCode:7", "HTTP status 404"},
      {server.Url("/moved.txt"), "", 5000, "", "@ErrCode:7", "HTTP status 500"},
      {server.Url("/doc.pdf"), "pdf", 5000, "", "@ErrCode:5", "a unsupported file format!"},
      {server.Url("/doc.pdf"), "x/../../escape.pdf", 5000, "", "@ErrCode:7", "~holds \"/\""},
      {server.Url("/slow.txt"), "", 300, "", "@ErrCode:7", "~Client.Timeout"},
      {"file:///etc/hostname", ".txt", 5000, "", "@ErrCode:7", "~unsupported protocol scheme"},
      {"::not an address::", "", 5000, "", "@ErrCode:7", "~parse"},
      {server.Url("/doc.pdf"), "", 5000, R"({"headers":[{"x-a":"1\r\nX-B: 2"}]})", "@ErrCode:7", "~parameters"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.address, c.ext, c.ms, c.params), c.want) << c.address << " " << c.ext;
    std::string last = Last();
    // A lastErr starting with "~" asks only that the rest appear somewhere in the message.
    if (c.lastErr.rfind("~", 0) == 0) {
      EXPECT_NE(last.find(c.lastErr.substr(1)), std::string::npos) << last;
    } else {
      EXPECT_EQ(last, c.lastErr);
    }
    // Checked after every case, failures included, so each one must clean up its own download.
    EXPECT_TRUE(std::filesystem::is_empty(tempPath_)) << c.address;
  }
  // The refused parameters never reached the server.
  for (const HttpRequest& r : server.Requests()) EXPECT_TRUE(r.All("X-B").empty());
}

// The downloaded file takes the local road: the same answer as converting a local copy.
TEST_F(AddressConversion, ServedDocumentsConvertLikeLocalCopies) {
  const std::string pdf = testsupport::ReadFile(testsupport::Fixture("http/hello.pdf"));
  const std::string html = testsupport::ReadFile(testsupport::Fixture("http/page.html"));
  LoopbackServer server([&](const HttpRequest& req, Connection& c) {
    // A prefix match, so the "?x=1" query still gets the PDF.
    if (req.target.rfind("/hello.pdf", 0) == 0) c.Send(Response(200, pdf));
    else if (req.target == "/other") c.Send(Response(203, html));
    else c.Send(Response(200, html));
  });
  struct Case {
    std::string path;
    const char* ext;
    std::string localName;
    std::string bytes;
  } cases[] = {
      {"/hello.pdf?x=1", "", "copy.pdf", pdf},
      {"/page", "", "copy.html", html},
      {"/page.htm", "", "copy.htm", html},
      {"/other", ".html", "copy2.html", html},
      {"/data", ".PDF", "copy.PDF", html},
  };
  for (const Case& c : cases) {
    std::string local = dir_.Write(c.localName, c.bytes);
    std::string want = LocalText(local);
    // The last error is compared only when the local conversion itself gave an error code.
    std::string wantErr = want.rfind("@ErrCode:", 0) == 0 ? Last() : "";
    EXPECT_EQ(Text(server.Url(c.path), c.ext, 5000), want) << c.path;
    if (!wantErr.empty()) {
      EXPECT_EQ(Last(), wantErr) << c.path;
    }

    std::string out = dir_.path() + "/out.txt";
    // Both outputs are removed first, so existence afterwards shows which calls wrote a file.
    std::filesystem::remove(out);
    uint32_t code = HttpToTextFile(server.Url(c.path).c_str(), c.ext, out.c_str(), 5000, "");
    std::string localOut = dir_.path() + "/local-out.txt";
    std::filesystem::remove(localOut);
    // HttpToTextFile must return the same code as ToTextFile does for the local copy of the same
    // bytes.
    EXPECT_EQ(code, ToTextFile(local.c_str(), localOut.c_str())) << c.path;
    EXPECT_EQ(std::filesystem::exists(out), std::filesystem::exists(localOut)) << c.path;
    if (std::filesystem::exists(out)) {
      EXPECT_EQ(testsupport::ReadFile(out), testsupport::ReadFile(localOut));
    }
  }
}

TEST_F(AddressConversion, FailedConversionLeavesTheOutputAlone) {
  LoopbackServer server([](const HttpRequest&, Connection& c) { c.Send(Response(200, "")); });
  std::string out = dir_.Write("keep.txt", "previous");
  // An empty body gives code 8, and the earlier output is left untouched.
  EXPECT_EQ(HttpToTextFile(server.Url("/").c_str(), ".txt", out.c_str(), 5000, nullptr), 8u);
  EXPECT_EQ(testsupport::ReadFile(out), "previous");
  EXPECT_EQ(Last(), "http file is null");
}

// The size limit holds while the body arrives, whatever the extension of the address. The limit
// is 3 MiB, so that a declared size just over it reads as 3M.
class BoundedDownload : public AddressConversion {
 protected:
  // 3 × 1048576 = 3145728 bytes; a declared 21474836480 bytes is 21474836480 / 1048576 = 20480,
  // hence "20480M" in the expected message.
  static constexpr int64_t kLimit = 3 * 1048576;
  // Every wait ends by the refusal; the time limit is only a backstop.
  static constexpr uint32_t kBackstopMs = 60000;
  void SetUp() override {
    // Written before the base SetUp so that Load, run from this folder, reads the limit.
    dir_.Write("baseconfig.json", R"({"maxSizeOfFileText": )" + std::to_string(kLimit) + "}");
    AddressConversion::SetUp();
  }
};

TEST_F(BoundedDownload, ADeclaredLengthOverTheLimitIsRefusedBeforeAFileIsMade) {
  LoopbackServer server([](const HttpRequest&, Connection& c) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 21474836480\r\n\r\nsome text");
    c.Hang();
  });
  for (const char* path : {"/huge.txt", "/huge.zip", "/huge.ZIP"}) {
    // A watch on the temporary folder records any file made there; an empty record shows the
    // refusal came from the declared length, before any download file was opened.
    testsupport::CreationWatch watch({dir_.path() + "/tmp"});
    ASSERT_TRUE(watch.ok());
    EXPECT_EQ(Text(server.Url(path), "", kBackstopMs), "@ErrCode:4") << path;
    EXPECT_EQ(Last(), "The file 20480M out of system Max size(3M)!") << path;
    EXPECT_EQ(watch.Created(), std::vector<std::string>{}) << path;
  }
}

// Bodies without a length, endless in plain or chunked form, and a small gzip body whose
// decoded bytes pass the limit: the download stops, says it went past the limit, and the
// partial file is gone by the time the connection closes. ".zip" addresses too.
TEST_F(BoundedDownload, ABodyThatGrowsPastTheLimitIsCutOffAndItsFileRemovedAtOnce) {
  const std::string chunk(65536, 'a');
  // Eight MiB of one byte gzips to a small body, but its decoded size passes the 3 MiB limit.
  const std::string bomb = testsupport::Gzip(std::string(8 * 1048576, 'a'));
  for (const char* path : {"/endless.txt", "/endless.zip", "/chunked.txt", "/big.zip", "/bomb.txt", "/bomb.zip"}) {
    bool closed = false, emptyWhenClosed = false;
    {
      LoopbackServer server([&](const HttpRequest& req, Connection& c) {
        if (req.target.rfind("/endless", 0) == 0) {
          // Send fails once the client closes, which ends the loop and lets closed be set.
          if (c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"))
            while (c.Send(chunk)) {
            }
          closed = true;
        } else if (req.target == "/chunked.txt" || req.target == "/big.zip") {
          if (c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
            while (c.Send("10000\r\n" + chunk + "\r\n")) {
            }
          closed = true;
        } else {
          c.Send(Response(200, bomb, "Content-Encoding: gzip\r\n"));
          closed = c.WaitUntilClosed();
        }
        // Checked inside the handler once the connection has ended, so the partial file must be
        // gone by then, not merely by the time the call returns.
        emptyWhenClosed = std::filesystem::is_empty(tempPath_);
      });
      EXPECT_EQ(Text(server.Url(path), "", kBackstopMs), "@ErrCode:4") << path;
      // With no declared length the message reads "over 3M" rather than a size.
      EXPECT_EQ(Last(), "The file over 3M out of system Max size(3M)!") << path;
      EXPECT_TRUE(std::filesystem::is_empty(tempPath_)) << path;
    }  // the server's end waits for its connection's record
    EXPECT_TRUE(closed) << path;
    EXPECT_TRUE(emptyWhenClosed) << path;
  }
}

// A body of exactly the limit converts as its local copy does, whatever the extension; one byte
// more is refused for a ".zip" address too, while a ZIP archive on the local disk stays exempt.
TEST_F(BoundedDownload, TheLimitItselfPassesAndOnlyLocalArchivesAreExempt) {
  const std::string atLimit(kLimit, 'a');
  const std::string overLimit(kLimit + 1, 'z');
  LoopbackServer server([&](const HttpRequest& req, Connection& c) {
    c.Send(Response(200, req.target.rfind("/exact", 0) == 0 ? atLimit : overLimit));
  });
  // Compared with == so that a failure does not print 3 MiB of text.
  EXPECT_TRUE(Text(server.Url("/exact.txt"), "", kBackstopMs) == atLimit);
  const std::string exactZip = LocalText(dir_.Write("exact.zip", atLimit));
  const std::string exactZipErr = Last();
  EXPECT_EQ(Text(server.Url("/exact.zip"), "", kBackstopMs), exactZip);
  EXPECT_EQ(Last(), exactZipErr);

  const std::string local = LocalText(dir_.Write("local.zip", overLimit));
  // A local archive one byte over the limit is not refused with code 4.
  ASSERT_NE(local, "@ErrCode:4");
  for (const char* path : {"/over.zip", "/over.txt"}) {
    testsupport::CreationWatch watch({dir_.path() + "/tmp"});
    ASSERT_TRUE(watch.ok());
    EXPECT_EQ(Text(server.Url(path), "", kBackstopMs), "@ErrCode:4") << path;
    // The body here is 3145729 bytes, one over the limit, and its size appears as "3M".
    EXPECT_EQ(Last(), "The file 3M out of system Max size(3M)!") << path;
    EXPECT_EQ(watch.Created(), std::vector<std::string>{}) << path;
  }
}

TEST_F(AddressConversion, SimultaneousDownloadsKeepTheirFilesApart) {
  // Every body differs and is held back a little, so the downloads overlap in time.
  LoopbackServer server([](const HttpRequest& req, Connection& c) {
    // Each reply is held back 50 ms so the six downloads overlap; each thread writes only its own
    // slot of got, and all six still need separate temporary files.
    c.Sleep(50);
    c.Send(Response(200, "body of " + req.target));
  });
  std::vector<std::string> local(6), got(6);
  for (int i = 0; i < 6; ++i) local[i] = LocalText(dir_.Write("n" + std::to_string(i) + ".txt", "body of /n" + std::to_string(i)));
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&, i] { got[i] = Text(server.Url("/n" + std::to_string(i)), ".txt", 5000); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], local[i]) << i;
}

TEST(AddressConversionSettings, ResponseHeaderLimitComesFromTheSettingsFile) {
  testsupport::ScratchDir dir;
  // The call below passes 0 ms, so only this settings value can end the wait.
  dir.Write("httpClientConfig.json", R"({"responseHeaderTimeout": 300000000})");
  std::string tempPath = dir.path() + "/tmp/";
  InFolder(dir.path(), [&] { Load(tempPath.c_str()); });
  // The server never answers, so the call can only end through the response header limit.
  LoopbackServer server([](const HttpRequest&, Connection& c) { c.Hang(); });
  auto began = std::chrono::steady_clock::now();
  char* s = HttpToString(server.Url("/silent.txt").c_str(), "", 0, "");
  auto took = std::chrono::steady_clock::now() - began;
  EXPECT_STREQ(s, "@ErrCode:7");
  FreeString(s);
  char* last = LastErr();
  ASSERT_NE(last, nullptr);
  EXPECT_NE(std::string(last).find("awaiting response headers"), std::string::npos) << last;
  // Half the default limit, which would give the same message: room for a busy machine.
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(std::filesystem::is_empty(tempPath));
  // No fixture here, so the test unloads the library itself.
  Unload();
}

}  // namespace
}  // namespace libwinlinux

namespace libwinlinux {
namespace {

TEST(AddressConversionSettings, MissingTemporaryFolderGivesTheCreateError) {
  testsupport::ScratchDir dir;
  dir.Write("file", "");
  // "file" is a plain file, so the temporary folder under it can never be created.
  std::string tempPath = dir.path() + "/file/tmp/";  // no folder can be made under a file
  InFolder(dir.path(), [&] { Load(tempPath.c_str()); });
  LoopbackServer server([](const HttpRequest&, Connection& c) { c.Send(Response(200, "text")); });
  char* s = HttpToString(server.Url("/a.txt").c_str(), "", 5000, "");
  EXPECT_STREQ(s, "@ErrCode:7");
  FreeString(s);
  char* last = LastErr();
  ASSERT_NE(last, nullptr);
  std::string message = last;
  EXPECT_EQ(message.rfind("create " + tempPath, 0), 0u) << message;
  // The message starts with "create " and the temporary folder and ends with the address's ".txt"
  // and " error"; the generated name in between is left unchecked.
  EXPECT_EQ(message.substr(message.size() - 10), ".txt error") << message;
  Unload();
}

}  // namespace
}  // namespace libwinlinux
