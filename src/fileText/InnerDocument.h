// One document held inside another (an archive member, a mail attachment) converted through
// the reader its extension selects, by way of a temporary file directly under the temporary
// folder. The file is written only once a reader has been chosen and is removed on every way
// out.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "config/BaseConfig.h"
#include "fileText/TextReader.h"
#include "platform/tempfile/TempFile.h"
#include "util/CText.h"

namespace fileText {

// The line before an inner document's text carries its name between two of these marks.
inline constexpr const char* kInnerDocumentMark = "+++++++++++++++++";

// Appends that line for `name`, under the text cap.
void AppendInnerDocumentName(util::CText& out, std::string_view name);

// Appends an inner document's text and then `after` to the enclosing text `out`, under the text
// cap. When `out` has no room for them and `text` has room for `out` in front, `out` moves in
// front of `text` in its buffer instead: a long text is never held twice.
void AppendInnerDocumentText(util::CText& out, util::CText&& text, std::string_view after);

// Writes the inner document's bytes into the open temporary file; an error stops the
// conversion of that document before its reader runs.
using InnerDocumentWriter = std::function<errorsXe::Error(platform::tempfile::TempFile& file)>;

// Converts the inner document whose extension (case kept, as it ends the temporary name) is
// `ext`. The temporary file is `stem` + `ext` in the folder `tempPath`, created exclusively with
// mode 0600 (a suffix before `ext` on a clash). Inner ".zip" and ".eml" documents are opened one
// level only: they give empty text and no error and reach no disk. An extension holding "/" or NUL
// never reaches a path: it counts as selecting no reader. No reader: "a unsupported file
// format!". A fault while writing or reading is contained to this document: its text is empty and
// the error carries the fault's message; `faulted`, when given, tells whether that happened.
// `notStored`, when given, tells whether the temporary folder did not take the document (the
// file could not be created, written or closed): the error then names the path and the
// system's reason.
// The text cap is the whole conversion's: the document's reader builds its text in what is left
// of it once the `heldText` bytes that the enclosing text holds and writes after this document
// are counted, and passing that ends the whole conversion (errorsXe::TextCapPassed escapes).
TextResult ConvertInnerDocument(const std::string& tempPath, const std::string& stem, const std::string& ext,
                                const config::BaseConfig& settings, size_t heldText,
                                const InnerDocumentWriter& write, bool* faulted = nullptr,
                                bool* notStored = nullptr);

}  // namespace fileText
