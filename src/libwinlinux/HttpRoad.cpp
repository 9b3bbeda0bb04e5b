#include "libwinlinux/HttpRoad.h"

#include <chrono>

#include "config/BaseConfig.h"
#include "fileText/FileText.h"
#include "httpClient/Download.h"
#include "libwinlinux/State.h"
#include "platform/tempfile/TempFile.h"
#include "util/Text.h"

namespace libwinlinux {

namespace {

// The body goes into a temporary file named when the answer's headers are in; the guard
// removes it when the road is done.
class TempBody : public httpClient::BodyFile {
 public:
  TempBody(std::string folder, std::string stem, std::string ext)
      : folder_(std::move(folder)), stem_(std::move(stem)), ext_(std::move(ext)) {}
  errorsXe::Error Open() override {
    if (platform::tempfile::TempFile::Create(folder_, stem_, ext_, file_))
      return errorsXe::Error::Plain("create " + folder_ + stem_ + ext_ + " error");
    return {};
  }
  errorsXe::Error Write(std::string_view bytes) override { return file_.Write(bytes); }
  errorsXe::Error Close() override { return file_.Close(); }
  const std::string& path() const { return file_.path(); }

 private:
  std::string folder_, stem_, ext_;
  platform::tempfile::TempFile file_;
};

fileText::Conversion Failed(uint32_t code, errorsXe::Error err) {
  setLasthErr(err.message());
  fileText::Conversion c;
  c.code = code;
  c.err = std::move(err);
  return c;
}

}  // namespace

std::string getFileExt(const std::string& address) {
  std::string_view rest(address);
  size_t q = rest.find('?');
  if (q != std::string_view::npos && q > 0) rest = rest.substr(0, q);
  std::string_view ext = util::PathExt(rest);
  return ext.empty() ? std::string(".html") : std::string(ext);
}

fileText::Conversion httpFileToString(const std::string& address, const std::string& ext, uint32_t timeoutMs,
                                      const std::string& params) {
  std::string extension = ext.empty() ? getFileExt(address) : ext;
  if (extension.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    return Failed(fileText::kDownloadFailed,
                  errorsXe::Error::Plain("the extension " + errorsXe::Quote(extension) + " holds \"/\" or NUL"));

  config::BaseConfigPtr base = config::Current();
  TempBody body(base->TempPath, platform::tempfile::TempStamp(std::chrono::system_clock::now()), extension);

  httpClient::HttpClientConfigPtr shared = httpClient::CurrentSettings();
  httpClient::HttpClientConfig settings = shared ? *shared : httpClient::HttpClientConfig{};
  settings.Timeout = static_cast<int64_t>(timeoutMs) * 1000000;
  settings.Params = params;

  httpClient::DownloadResult got = httpClient::GetLagerHttpFile(address, body, settings);
  if (got.err) return Failed(fileText::kDownloadFailed, got.err);
  if (got.bytes == 0) return Failed(fileText::kNothingDownloaded, errorsXe::Error::Plain("http file is null"));

  fileText::Conversion c = fileText::CheckAndToString(body.path(), *base);
  if (c.code != fileText::kOk) setLasthErr(c.err.message());
  return c;
}

}  // namespace libwinlinux
