// The PDF engine module: poppler behind the table of PdfEngineTable.h. Links poppler-cpp and
// the C++ runtime only; nothing of the library is in here.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/pdf/PdfEngineTable.h"

struct MirtavoPdfDocument {
  std::unique_ptr<poppler::document> doc;
  std::string pageText;
};

namespace {

// Poppler reports synchronously on the thread that parses.
thread_local std::string lastDiagnostic;
thread_local std::string lastFault;

void KeepDiagnostic(const std::string& message, void*) { lastDiagnostic = message; }

// Runs `work`, turning an exception into a status: nothing may unwind into the library.
template <typename Work>
MirtavoPdfStatus Guarded(Work&& work) {
  lastDiagnostic.clear();
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return kMirtavoPdfNoMemory;
  } catch (const std::length_error& e) {
    lastFault = e.what();
    return kMirtavoPdfLengthError;
  } catch (const std::out_of_range& e) {
    lastFault = e.what();
    return kMirtavoPdfOutOfRange;
  } catch (const std::exception& e) {
    lastFault = e.what();
    return kMirtavoPdfOtherException;
  } catch (...) {
    return kMirtavoPdfUnknownException;
  }
}

MirtavoPdfStatus Open(const char* path, MirtavoPdfDocument** out) {
  *out = nullptr;
  return Guarded([&] {
    auto doc = std::make_unique<MirtavoPdfDocument>();
    doc->doc.reset(poppler::document::load_from_file(path));
    if (!doc->doc) return kMirtavoPdfFailed;
    *out = doc.release();
    return kMirtavoPdfOk;
  });
}

void Close(MirtavoPdfDocument* doc) { delete doc; }

int32_t IsLocked(const MirtavoPdfDocument* doc) { return doc->doc->is_locked() ? 1 : 0; }

MirtavoPdfStatus Unlock(MirtavoPdfDocument* doc, const char* password) {
  return Guarded([&] {
    doc->doc->unlock(password, password);
    return kMirtavoPdfOk;
  });
}

int32_t PageCount(const MirtavoPdfDocument* doc) { return doc->doc->pages(); }

MirtavoPdfStatus PageText(MirtavoPdfDocument* doc, int32_t index, const char** text, size_t* size) {
  *text = nullptr;
  *size = 0;
  return Guarded([&] {
    std::unique_ptr<poppler::page> page(doc->doc->create_page(index));
    if (!page) return kMirtavoPdfFailed;
    poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    doc->pageText.assign(utf8.begin(), utf8.end());
    *text = doc->pageText.data();
    *size = doc->pageText.size();
    return kMirtavoPdfOk;
  });
}

const char* LastDiagnostic() { return lastDiagnostic.c_str(); }
const char* LastFault() { return lastFault.c_str(); }

const MirtavoPdfEngine kEngine = {
    MirtavoPdfEngine::kAbiVersion, sizeof(MirtavoPdfEngine), Open, Close, IsLocked, Unlock, PageCount, PageText,
    LastDiagnostic, LastFault};

// Poppler's diagnostics never reach the host's streams; installed when the module is loaded,
// before any document is opened.
[[maybe_unused]] const bool kSilenced = (poppler::set_debug_error_function(KeepDiagnostic, nullptr), true);

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* mirtavo_pdf_engine() { return &kEngine; }
