// The XML walker of the mind-map reader: from the first body element on (later body elements
// included) every element is looked up in the label table; an element taken as text gives its
// own character data and a space, nested elements left out.
#pragma once

#include <string>
#include <string_view>

#include "errorsXe/Error.h"
#include "fileText/mind/LabelTable.h"
#include "platform/xml/Tokenizer.h"

namespace fileText {

class XmlText {
 public:
  // `bodyName` is matched without regard to case.
  XmlText(std::string bodyName, LabelTable elementNames)
      : bodyName_(std::move(bodyName)), elementNames_(std::move(elementNames)) {}

  // Walks the member's XML. Malformed XML ends the walk quietly, keeping what it wrote; the
  // error returned is only that of finding no body element. The text is at most as long as
  // the XML.
  errorsXe::Error parseBody(std::string_view xml);
  const std::string& text() const { return builder_; }

 private:
  void parseNodes(platform::xml::Tokenizer& tok);
  void appendText(platform::xml::Tokenizer& tok);

  std::string builder_;
  std::string bodyName_;
  LabelTable elementNames_;
  std::string scratch_;
};

inline XmlText NewXmlText(std::string bodyName, LabelTable elementNames) {
  return XmlText(std::move(bodyName), std::move(elementNames));
}

}  // namespace fileText
