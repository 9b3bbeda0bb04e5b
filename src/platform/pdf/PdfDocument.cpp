#include "platform/pdf/PdfDocument.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <climits>
#include <mutex>

namespace platform::pdf {
namespace {

// The newest diagnostic poppler gave on this thread; poppler reports synchronously on the
// thread that parses.
thread_local std::string lastDiagnostic;

void KeepDiagnostic(const std::string& message, void*) { lastDiagnostic = message; }

errorsXe::Error Failure(std::string_view what) {
  std::string msg = "pdf: ";
  msg += what;
  if (!lastDiagnostic.empty()) {
    msg += ": ";
    msg += lastDiagnostic;
  }
  return errorsXe::Error::Plain(std::move(msg));
}

// Installed with the library, before any host call.
[[maybe_unused]] const bool kSilenced = (SilenceDiagnostics(), true);

}  // namespace

void SilenceDiagnostics() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(KeepDiagnostic, nullptr); });
}

struct Document::Impl {
  std::unique_ptr<poppler::document> doc;
};

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::~Document() = default;

errorsXe::Error Document::Open(const std::string& path, std::unique_ptr<Document>& out) {
  SilenceDiagnostics();
  lastDiagnostic.clear();
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc) return Failure("cannot open the document");
  auto impl = std::make_unique<Impl>();
  impl->doc = std::move(doc);
  out.reset(new Document(std::move(impl)));
  return {};
}

bool Document::IsLocked() const { return impl_->doc->is_locked(); }

errorsXe::Error Document::Unlock(const std::string& password, bool& unlocked) {
  lastDiagnostic.clear();
  impl_->doc->unlock(password, password);
  unlocked = !impl_->doc->is_locked();
  return {};
}

int Document::PageCount() const { return impl_->doc->pages(); }

errorsXe::Error Document::PageText(int number, std::string& out) const {
  out.clear();
  lastDiagnostic.clear();
  if (number < 1 || number > PageCount()) return Failure("no page " + std::to_string(number));
  std::unique_ptr<poppler::page> page(impl_->doc->create_page(number - 1));
  if (!page) return Failure("cannot read page " + std::to_string(number));
  poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
  out.assign(utf8.begin(), utf8.end());
  // The extractor ends every page with a form feed; pages are framed by the caller instead.
  if (!out.empty() && out.back() == '\f') out.pop_back();
  return {};
}

}  // namespace platform::pdf
