/*
 * Puts a document nested inside another into the enclosing text: a name line, then its text. To
 * convert such a document, its reader is chosen from the name alone, its bytes are written to a
 * temporary file, and that file is read under what is left of the text cap. The write and read run
 * inside ContainFaults, so a fault ends only this document. The one exception is a TextCapPassed
 * exception: it is caught, kept and thrown again after ContainFaults returns, so it still ends the
 * whole conversion.
 */
#include "fileText/InnerDocument.h"

#include <exception>

#include "errorsXe/Fault.h"
#include "fileText/FileText.h"
#include "fileText/Package.h"
#include "util/Text.h"

namespace fileText {

// Each piece is checked against the cap as it is added, so a very long name stops the conversion
// as soon as the line passes the cap.
void AppendInnerDocumentName(util::CText& out, std::string_view name) {
  AppendCapped(out, kInnerDocumentMark);
  AppendCapped(out, name);
  AppendCapped(out, kInnerDocumentMark);
  AppendCapped(out, "\n");
}

void AppendInnerDocumentText(util::CText& out, util::CText&& text, std::string_view after) {
  // The total is checked against the cap before anything is appended, so neither buffer grows past
  // it.
  const size_t total = out.size() + text.size() + after.size();
  CheckTextSize(total);
  // Example: out holds 10 bytes in 16 of capacity, text 100 bytes in 200, after 1 byte: the total
  // of 111 is over 16 and within 200, so out's 10 bytes go to the front of text's buffer and out
  // takes that buffer.
  if (total > out.capacity() && total <= text.capacity()) {
    text.insert(0, out);
    text.append(after);
    out = std::move(text);
    return;
  }
  out.append(text);
  out.append(after);
}

TextResult ConvertInnerDocument(const std::string& tempPath, const std::string& stem, const std::string& ext,
                                const config::BaseConfig& settings, size_t heldText,
                                const InnerDocumentWriter& write, bool* faulted, bool* notStored) {
  // Both flags start false so every early return below reports them cleared.
  if (faulted) *faulted = false;
  if (notStored) *notStored = false;
  const std::string lowerExt = util::ToLower(ext);
  if (lowerExt == ".zip" || lowerExt == ".eml") return {};
  std::unique_ptr<TextReader> reader;
  // The reader is chosen by name only, with sniff off, before the file exists, so an unsupported
  // format never creates a file.
  if (ext.find_first_of(std::string_view("/\0", 2)) == std::string::npos)
    reader = TextInterface(platform::tempfile::PathUnder(tempPath, stem + ext), false, settings);
  if (!reader) return {{}, errorsXe::Error::New("a unsupported file format!")};

  platform::tempfile::TempFile file;
  if (auto err = platform::tempfile::TempFile::Create(tempPath, stem, ext, file)) {
    if (notStored) *notStored = true;
    return {{}, err};
  }
  // The guard removes the file on every way out, a fault's too.
  bool finished = false;
  std::exception_ptr pastCap;
  // finished stays false only when write, Close or ToText throws; ContainFaults then answers code
  // 1 with the fault's message.
  Conversion converted = ContainFaults([&]() -> Conversion {
    errorsXe::Error err = write(file);
    if (!err) err = file.Close();
    if (err) {
      // A write or close error is an ordinary failure of this document, not a fault.
      finished = true;
      return {kReaderFailed, {}, err};
    }
    // The cap is the whole conversion's: passing it is no fault of this document alone.
    try {
      TextCapScope cap(heldText);
      TextResult result = reader->ToText(file.path());
      finished = true;
      return {kOk, std::move(result.text), std::move(result.err)};
    } catch (const errorsXe::TextCapPassed&) {
      // ContainFaults would turn this into code 1, so it is kept here and thrown again past the
      // containment.
      pastCap = std::current_exception();
      throw;
    }
  });
  if (pastCap) std::rethrow_exception(pastCap);
  if (faulted) *faulted = !finished;
  if (notStored) *notStored = file.failed();
  return {std::move(converted.text), std::move(converted.err)};
}

}  // namespace fileText
