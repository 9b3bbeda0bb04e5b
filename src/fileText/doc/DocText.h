// The reader of ".doc" and ".wps" files (compound files holding a Word binary document).
#pragma once

#include "fileText/TextReader.h"

namespace fileText::doc {

class DocText : public TextReader {
 public:
  TextResult ToText(const std::string& path) override;
};

}  // namespace fileText::doc

namespace fileText {
using doc::DocText;
}
