/*
 * Converts a document carried as bytes into text by writing it to an exclusively created temporary
 * file and running the reader its extension selects. The reader is chosen before any file exists,
 * so an unsupported extension never touches the disk; write, close and reader failures, and reader
 * exceptions, all come back in InnerText.
 */
#include "fileText/eml/InnerDocument.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "errorsXe/Fault.h"
#include "fileText/FileText.h"
#include "platform/tempfile/TempFile.h"
#include "util/Text.h"

namespace fileText::eml {

InnerText ConvertInnerDocument(std::string_view name, std::string_view data, const std::string& folder,
                               const std::string& stem, const config::BaseConfig& settings) {
  InnerText inner;
  const std::string ext(util::PathExt(name));
  const std::string lowerExt = util::LowerExt(ext);
  // Nested containers give an empty result and no error.
  if (lowerExt == ".zip" || lowerExt == ".eml") return inner;

  std::unique_ptr<TextReader> reader = TextInterface(folder + stem + ext, false, settings);
  if (!reader) {
    inner.result.err = errorsXe::Error::New("a unsupported file format!");
    return inner;
  }
  platform::tempfile::TempFile file;
  if (errorsXe::Error err = platform::tempfile::TempFile::Create(folder, stem, ext, file)) {
    inner.result.err = err;
    return inner;
  }
  errorsXe::Error err = file.Write(data);
  // A close error is kept only when the write succeeded, so the first failure is the one reported.
  if (errorsXe::Error closeErr = file.Close(); !err) err = closeErr;
  if (err) {
    inner.result.err = err;
    return inner;
  }
  try {
    inner.result = reader->ToText(file.path());
  } catch (const std::exception& fault) {
    inner.result = {std::string(), errorsXe::Error::Plain(fault.what())};
    inner.faulted = true;
  } catch (...) {
    inner.result = {std::string(), errorsXe::Error::Plain("unknown fault")};
    inner.faulted = true;
  }
  return inner;
}

}  // namespace fileText::eml
