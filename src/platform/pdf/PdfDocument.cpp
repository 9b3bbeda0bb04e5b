/*
 * Wraps the engine module's C table in the Document class. Open gets the module through
 * EngineModule, opens the file, and stores the engine table and the module's document handle in
 * Impl, whose destructor closes the handle. Each call that returns a status passes it first to
 * RaiseFault, which rethrows an engine exception as the same kind here. Only after that does a
 * plain failure become an error, through Failure. Page numbers run from 1 here and from 0 in the
 * engine.
 */
#include "platform/pdf/PdfDocument.h"

#include <new>
#include <stdexcept>

#include "platform/pdf/PdfEngineTable.h"
#include "platform/plugin/Plugin.h"

namespace platform::pdf {
namespace {

// Poppler and its libraries are mapped only when the first PDF is converted.
plugin::Module<MirtavoPdfEngine>& EngineModule() {
  // A function-local static, so the module object is made at the first call and shared by every
  // later one.
  static plugin::Module<MirtavoPdfEngine> module(kMirtavoPdfEngineFile, kMirtavoPdfEngineEntry);
  return module;
}

errorsXe::Error Failure(const MirtavoPdfEngine& engine, std::string_view what) {
  std::string msg = "pdf: ";
  msg += what;
  // Each engine call clears the diagnostic, so this is the message of the call that just failed;
  // when it is empty, no detail is added.
  const std::string_view diagnostic = engine.lastDiagnostic();
  if (!diagnostic.empty()) {
    msg += ": ";
    msg += diagnostic;
  }
  return errorsXe::Error::Plain(std::move(msg));
}

// Raises on this side the kind of exception the engine reported, so a fault reads as it did
// when the engine threw it here.
void RaiseFault(const MirtavoPdfEngine& engine, MirtavoPdfStatus status) {
  switch (status) {
    case kMirtavoPdfNoMemory:
      throw std::bad_alloc();
    case kMirtavoPdfLengthError:
      throw std::length_error(engine.lastFault());
    case kMirtavoPdfOutOfRange:
      throw std::out_of_range(engine.lastFault());
    case kMirtavoPdfOtherException:
      throw std::runtime_error(engine.lastFault());
    case kMirtavoPdfUnknownException:
      throw 0;  // read as an unknown fault, like any foreign exception
    // kMirtavoPdfOk and kMirtavoPdfFailed return normally, so the caller can check the status for
    // a plain failure.
    default:
      return;
  }
}

}  // namespace

struct Document::Impl {
  const MirtavoPdfEngine& engine;
  MirtavoPdfDocument* doc;
  // The engine reference points into the table returned by the module object that EngineModule
  // keeps.
  ~Impl() { engine.close(doc); }
};

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::~Document() = default;

errorsXe::Error Document::Open(const std::string& path, std::unique_ptr<Document>& out) {
  const MirtavoPdfEngine* engine = EngineModule().Get();
  if (!engine) return errorsXe::Error::Plain("pdf: no PDF engine: " + EngineModule().Error());
  MirtavoPdfDocument* doc = nullptr;
  MirtavoPdfStatus status = engine->open(path.c_str(), &doc);
  // RaiseFault must come before the status check; otherwise a fault status would be reported as a
  // plain failure with its exception lost.
  RaiseFault(*engine, status);
  if (status != kMirtavoPdfOk) return Failure(*engine, "cannot open the document");
  auto impl = std::unique_ptr<Impl>(new Impl{*engine, doc});
  out.reset(new Document(std::move(impl)));
  return {};
}

bool Document::IsLocked() const { return impl_->engine.isLocked(impl_->doc) != 0; }

errorsXe::Error Document::Unlock(const std::string& password, bool& unlocked) {
  RaiseFault(impl_->engine, impl_->engine.unlock(impl_->doc, password.c_str()));
  // The engine's unlock returns Ok even when the password is wrong, so whether it worked is read
  // back from IsLocked.
  unlocked = !IsLocked();
  return {};
}

int Document::PageCount() const { return impl_->engine.pageCount(impl_->doc); }

errorsXe::Error Document::AppendPageText(int number, util::CText& out) const {
  const MirtavoPdfEngine& engine = impl_->engine;
  // Page 1 maps to engine index 0, so a number of 0 or one past PageCount gets this message
  // instead of an engine call.
  if (number < 1 || number > PageCount()) return errorsXe::Error::Plain("pdf: no page " + std::to_string(number));
  const char* text = nullptr;
  size_t size = 0;
  MirtavoPdfStatus status = engine.pageText(impl_->doc, number - 1, &text, &size);
  RaiseFault(engine, status);
  if (status != kMirtavoPdfOk) return Failure(engine, "cannot read page " + std::to_string(number));
  // The engine's text stays valid only until the next call on this document, so it is copied right
  // away.
  out.append(text, size);
  return {};
}

}  // namespace platform::pdf
