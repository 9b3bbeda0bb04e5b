/*
 * Opens the path as a compound file and returns ParseDoc's text, or only its error with no text.
 */
#include "fileText/doc/DocText.h"

#include "fileText/doc/ParseDoc.h"

namespace fileText::doc {

TextResult DocText::ToText(const std::string& path) {
  mscfb::FileSource source(path);
  ParsedText parsed = ParseDoc(source);
  TextResult result;
  if (parsed.err) {
    result.err = std::move(parsed.err);
    return result;
  }
  result.text = std::move(parsed.text);
  return result;
}

}  // namespace fileText::doc
