// The table of C functions the PDF engine module (libmirtavo64-pdf.so) gives the library. Only
// C types cross: the module owns its documents and the text it hands out, and reports an
// exception of the engine as a status with a message instead of letting it cross.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct MirtavoPdfDocument;  // opaque, owned by the module

// Status of a call. A fault names the kind of exception the engine threw, so the library can
// raise the same kind on its side.
enum MirtavoPdfStatus : int32_t {
  kMirtavoPdfOk = 0,
  kMirtavoPdfFailed = 1,           // the engine refused; see lastDiagnostic
  kMirtavoPdfNoMemory = 2,         // std::bad_alloc
  kMirtavoPdfLengthError = 3,      // std::length_error, message in lastFault
  kMirtavoPdfOutOfRange = 4,       // std::out_of_range, message in lastFault
  kMirtavoPdfOtherException = 5,   // any other std::exception, message in lastFault
  kMirtavoPdfUnknownException = 6  // anything else
};

struct MirtavoPdfEngine {
  static constexpr uint32_t kAbiVersion = 2;
  uint32_t abiVersion;
  uint32_t size;

  MirtavoPdfStatus (*open)(const char* path, MirtavoPdfDocument** out);
  void (*close)(MirtavoPdfDocument* doc);
  int32_t (*isLocked)(const MirtavoPdfDocument* doc);
  // Tries the password as user and owner password.
  MirtavoPdfStatus (*unlock)(MirtavoPdfDocument* doc, const char* password);
  int32_t (*pageCount)(const MirtavoPdfDocument* doc);
  // Page `index` (from 0) as UTF-8 in reading order, with no mark of the page's end; the text
  // stays valid until the next call on the same document.
  MirtavoPdfStatus (*pageText)(MirtavoPdfDocument* doc, int32_t index, const char** text, size_t* size);
  // The newest diagnostic of the engine on the calling thread, cleared by every call above.
  const char* (*lastDiagnostic)();
  // The message of the exception behind the calling thread's last fault status.
  const char* (*lastFault)();
};

// The module's entry, `const void* mirtavo_pdf_engine()`, returns its table.
inline constexpr const char* kMirtavoPdfEngineEntry = "mirtavo_pdf_engine";
inline constexpr const char* kMirtavoPdfEngineFile = "libmirtavo64-pdf.so";

}  // extern "C"
