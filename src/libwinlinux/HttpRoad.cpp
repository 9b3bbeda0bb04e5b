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
// removes it when the road is done. The size limit is applied while the body arrives, whatever
// the extension: a local ZIP archive is exempt because it is on the disk already, but the size
// of a download is the server's to choose. So a body over the limit never fills the folder: an
// answer that declares more is refused before the file is made, and a body that grows past the
// limit is cut off and its file removed at once.
class TempBody : public httpClient::BodyFile {
 public:
  TempBody(std::string folder, std::string stem, std::string ext, const config::BaseConfig& settings)
      : folder_(std::move(folder)), stem_(std::move(stem)), ext_(std::move(ext)), limit_(settings.MaxSizeOfFileText) {}
  errorsXe::Error Open(int64_t declaredLength) override {
    // An empty body is "nothing downloaded", whatever the limit.
    if (declaredLength > 0 && declaredLength > limit_) return refuse(fileText::TooLargeError(declaredLength, limit_));
    if (platform::tempfile::TempFile::Create(folder_, stem_, ext_, file_))
      return errorsXe::Error::Plain("create " + platform::tempfile::PathUnder(folder_, stem_ + ext_) + " error");
    return {};
  }
  errorsXe::Error Write(std::string_view bytes) override {
    const int64_t size = static_cast<int64_t>(bytes.size());
    if (size > limit_ - written_) {
      file_.Remove();
      // The whole size is not known: only that the body went past the limit.
      return refuse(fileText::PastLimitError(limit_));
    }
    if (auto err = file_.Write(bytes)) return err;
    written_ += size;
    return {};
  }
  errorsXe::Error Close() override { return file_.Close(); }
  const std::string& path() const { return file_.path(); }
  // The download was stopped by the size limit.
  bool tooLarge() const { return tooLarge_; }

 private:
  errorsXe::Error refuse(errorsXe::Error err) {
    tooLarge_ = true;
    return err;
  }

  std::string folder_, stem_, ext_;
  platform::tempfile::TempFile file_;
  int64_t limit_;
  int64_t written_ = 0;
  bool tooLarge_ = false;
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
  TempBody body(base->TempPath, platform::tempfile::TempStamp(std::chrono::system_clock::now()), extension, *base);

  httpClient::HttpClientConfigPtr shared = httpClient::CurrentSettings();
  httpClient::HttpClientConfig settings = shared ? *shared : httpClient::HttpClientConfig{};
  settings.Timeout = static_cast<int64_t>(timeoutMs) * 1000000;
  settings.Params = params;

  httpClient::DownloadResult got = httpClient::GetLagerHttpFile(address, body, settings);
  if (got.err) return Failed(body.tooLarge() ? fileText::kTooLarge : fileText::kDownloadFailed, got.err);
  if (got.bytes == 0) return Failed(fileText::kNothingDownloaded, errorsXe::Error::Plain("http file is null"));

  fileText::Conversion c = fileText::CheckAndToString(body.path(), *base);
  if (c.code != fileText::kOk) setLasthErr(c.err.message());
  return c;
}

}  // namespace libwinlinux
