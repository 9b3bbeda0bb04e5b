// PDF text extraction over poppler: open a document from a file, unlock it, count its pages
// and extract a page's plain text as UTF-8. Poppler lives in the engine module beside the
// library, loaded at the first Open; when it cannot be loaded, Open fails and says why.
// Poppler's own diagnostics never reach the host's streams; the last one of the calling thread
// becomes the message of a failure.
// A Document is used by one thread at a time; different documents may be used side by side.
#pragma once

#include <memory>
#include <string>

#include "errorsXe/Error.h"
#include "util/CText.h"

namespace platform::pdf {

class Document {
 public:
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Opens the document at `path`, which the caller has checked can be opened for reading.
  static errorsXe::Error Open(const std::string& path, std::unique_ptr<Document>& out);

  // True while the document is encrypted and not yet unlocked.
  bool IsLocked() const;
  // Tries the password as user and owner password; `unlocked` tells whether it worked.
  errorsXe::Error Unlock(const std::string& password, bool& unlocked);

  int PageCount() const;
  // Appends the plain text of page `number` (from 1) in reading order, as UTF-8, to `out`.
  // On an error nothing is appended.
  errorsXe::Error AppendPageText(int number, util::CText& out) const;

 private:
  struct Impl;
  explicit Document(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::pdf
