// Presentations (".pptx", ".pptm", ".ppsm", ".potm"): slides in presentation order, each
// followed by its framing line.
#pragma once

#include <string>
#include <string_view>

#include "fileText/Package.h"
#include "fileText/TextReader.h"
#include "platform/xml/Tokenizer.h"

namespace fileText {

class PptxText : public TextReader {
 public:
  TextResult ToText(const std::string& path) override;
  TextResult ToText(Package& package);

 private:
  // A slide is read piece by piece; a broken part gives no text at all.
  errorsXe::Error parseSlide(Package& package, const std::string& part);
  errorsXe::Error walkSlide(platform::xml::ByteSource& xml);
  bool appendText(platform::xml::Tokenizer& tok, bool& wrote);

  util::CText builder_;
  std::string scratch_;
};

}  // namespace fileText
