/*
 * Reads a file as text when its extension is a configured text extension.
 */
#include "fileText/text/XText.h"

#include <algorithm>

#include "util/Encoding.h"
#include "util/Text.h"

namespace fileText {

TextResult XText::ToText(const std::string& path) {
  const std::string ext = util::LowerExt(path);
  // Checked before any read, so other files are never opened.
  if (std::find(textFileExt_.begin(), textFileExt_.end(), ext) == textFileExt_.end()) return {};
  util::LoadedText loaded = util::LoadEncodingStr(path, true, sourceLimit_);
  CheckTextSize(loaded.text.size());
  return TextResult{std::move(loaded.text), std::move(loaded.err)};
}

}  // namespace fileText
