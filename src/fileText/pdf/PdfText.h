// The PDF reader: the text of every page in order, each framed by a page line. Any failure
// discards the text gathered so far.
#pragma once

#include <string>

#include "fileText/TextReader.h"

namespace fileText {

class PdfText : public TextReader {
 public:
  TextResult ToText(const std::string& path) override;
};

}  // namespace fileText
