#include "fileText/mind/XmlText.h"

#include "util/Text.h"

namespace fileText {

using platform::xml::TokenKind;
using platform::xml::Tokenizer;

errorsXe::Error XmlText::parseBody(std::string_view xml) {
  Tokenizer tok(xml);
  while (tok.Next()) {
    if (tok.kind() == TokenKind::kStart && util::EqualFold(tok.local(), bodyName_)) {
      parseNodes(tok);
      return {};
    }
  }
  return tok.error();
}

// To the end of the input: the walk goes on past the body element's end tag.
void XmlText::parseNodes(Tokenizer& tok) {
  while (tok.Next()) {
    if (tok.kind() != TokenKind::kStart) continue;
    const std::string_view label = elementNames_.Lookup(tok.local());
    if (label == kTakeText) appendText(tok);
    else builder_.append(label);
  }
}

// Malformed XML inside drops the element's text but not its space; the tokenizer then gives
// the same error at the next token, which ends the walk.
void XmlText::appendText(Tokenizer& tok) {
  scratch_.clear();
  if (!tok.ReadOwnText(scratch_)) builder_.append(scratch_);
  builder_.push_back(' ');
}

}  // namespace fileText
