#include "fileText/pdf/PdfText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/pdf/PdfDocument.h"
#include "util/Files.h"

namespace fileText {
namespace {

// Holds the source open for the whole conversion, so it cannot vanish between the check and
// the reader.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), err_(errno) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  int error() const { return err_; }
  size_t size() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0 || st.st_size <= 0) return 0;
    return static_cast<size_t>(st.st_size);
  }

 private:
  int fd_;
  int err_;
};

constexpr size_t kReserveCap = size_t{256} << 20;

TextResult Fail(errorsXe::Error err) { return TextResult{{}, std::move(err)}; }

}  // namespace

TextResult PdfText::ToText(const std::string& path) {
  OpenFile file(path);
  if (!file.ok()) return Fail(errorsXe::Error::Plain(util::SystemMessage("open", path, file.error())));

  std::unique_ptr<platform::pdf::Document> doc;
  if (errorsXe::Error err = platform::pdf::Document::Open(path, doc)) return Fail(std::move(err));
  if (doc->IsLocked()) {
    bool unlocked = false;
    if (errorsXe::Error err = doc->Unlock("", unlocked)) return Fail(std::move(err));
    if (!unlocked) return Fail(errorsXe::Error::New("Wrong password"));
  }

  const int pages = doc->PageCount();
  util::CText text;
  // Compressed documents hold less text than bytes; reserving that much saves regrowing a
  // large text page by page.
  text.reserve(std::min<size_t>(file.size(), kReserveCap));
  for (int n = 1; n <= pages; ++n) {
    text += "----------Page";
    text += std::to_string(n);
    text += "----------\n";
    if (errorsXe::Error err = doc->AppendPageText(n, text)) return Fail(std::move(err));
    CheckTextSize(text.size() + 2);
    text += "\n\n";
  }
  return TextResult{std::move(text), {}};
}

}  // namespace fileText
