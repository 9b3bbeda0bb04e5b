// Documents carried inside another document (mail attachments): converted through the reader
// their extension selects, from a temporary file that exists only while that reader runs.
#pragma once

#include <string>
#include <string_view>

#include "config/BaseConfig.h"
#include "fileText/TextReader.h"

namespace fileText::eml {

struct InnerText {
  TextResult result;
  bool faulted = false;  // the reader threw; `result.err` holds the fault's message
};

// Converts `data` as a document named `name`. Only the name's extension reaches the file
// system: the file is `folder` + `stem` + extension, created exclusively (0600) only after a
// reader was chosen by the extension alone, and removed on every way out. ".zip" and ".eml"
// are not opened (one level only) and give no text; an extension no reader takes gives "a
// unsupported file format!". A fault of the reader is caught and reported, never thrown.
InnerText ConvertInnerDocument(std::string_view name, std::string_view data, const std::string& folder,
                               const std::string& stem, const config::BaseConfig& settings);

}  // namespace fileText::eml
