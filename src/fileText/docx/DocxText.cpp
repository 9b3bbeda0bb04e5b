#include "fileText/docx/DocxText.h"

#include <algorithm>

namespace fileText {

using platform::xml::TokenKind;
using platform::xml::Tokenizer;

TextResult DocxText::ToText(const std::string& path) {
  Package package;
  if (auto err = package.Open(path)) return {{}, err};
  return ToText(package);
}

TextResult DocxText::ToText(Package& package) {
  builder_.clear();
  const std::string_view member = odt() ? "content.xml" : "word/document.xml";
  errorsXe::Error err = package.Walk(member, builder_, [this](platform::xml::ByteSource& xml) { return parseBody(xml); });
  return {std::move(builder_), err};
}

errorsXe::Error DocxText::parseBody(platform::xml::ByteSource& xml) {
  Tokenizer tok(xml);
  while (tok.Next()) {
    if (tok.kind() == TokenKind::kStart && tok.local() == "body") {
      parseNodes(tok);
      return {};
    }
  }
  return tok.error();
}

// The walk ends at the end of the part or at the first error; the text so far stays. An
// element a helper could not decode leaves the tokenizer in its error, which ends the walk.
void DocxText::parseNodes(Tokenizer& tok) {
  bool inCell = false, inRow = false, inTextBox = false, textSeen = false;
  bool inTabStops = false;  // tab elements under "tabs" define stops, not characters
  // Open "Fallback" elements: a text box there repeats one given before it in DrawingML.
  size_t fallbackDepth = 0;
  while (tok.Next()) {
    const std::string_view name = tok.local();
    if (tok.kind() == TokenKind::kStart) {
      if (name == "h") {
        if (odt()) {
          if (!appendParagraph(tok)) return;
        } else {
          if (!appendText(tok)) return;
          AppendCapped(builder_, "\n");
        }
      } else if (name == "p") {
        if (odt() && !appendParagraph(tok)) return;
      } else if (name == "t") {
        if (!appendText(tok)) return;
        textSeen = true;
      } else if (name == "tc") {
        inCell = true;
      } else if (name == "tr") {
        inRow = true;
      } else if (name == "desc" || name == "span" || (name == "textbox" && fallbackDepth > 0)) {
        if (!appendText(tok)) return;
      } else if (name == "Fallback") {
        ++fallbackDepth;
      } else if (name == "instrText") {
        if (!appendPageref(tok)) return;
      } else if (name == "txbxContent") {
        inTextBox = true;
      } else if (!odt()) {
        if (name == "tabs") inTabStops = true;
        else if (name == "tab" && !inTabStops) AppendCapped(builder_, "\t");
        else if (name == "br" || name == "cr") AppendCapped(builder_, "\n");
      }
    } else if (tok.kind() == TokenKind::kEnd) {
      if (name == "p") {
        AppendCapped(builder_, "\n");
      } else if (name == "tc") {
        if (inCell) AppendCapped(builder_, " ");
        inCell = false;
      } else if (name == "tr") {
        if (inRow) AppendCapped(builder_, "\n");
        inRow = false;
      } else if (name == "tbl") {
        if (textSeen) AppendCapped(builder_, "\n");
        textSeen = false;
      } else if (name == "txbxContent") {
        if (inTextBox) AppendCapped(builder_, "\n");
        inTextBox = false;
      } else if (name == "tabs") {
        inTabStops = false;
      } else if (name == "Fallback" && fallbackDepth > 0) {
        --fallbackDepth;
      }
    }
  }
}

bool DocxText::appendText(Tokenizer& tok) {
  scratch_.clear();
  if (tok.ReadOwnText(scratch_)) return false;
  AppendCapped(builder_, scratch_);
  return true;
}

bool DocxText::appendPageref(Tokenizer& tok) {
  scratch_.clear();
  if (tok.ReadOwnText(scratch_)) return false;
  if (scratch_.find("PAGEREF") != std::string::npos) AppendCapped(builder_, " ...... ");
  return true;
}

// An OpenDocument paragraph or heading: the decoded text of all its descendants, a tab
// element as three TABs, a line break as a line feed, a space element as its count of
// spaces, the end of a nested paragraph as a line feed, line ends dropped; then a line feed
// unless nothing was gathered.
bool DocxText::appendParagraph(Tokenizer& tok) {
  scratch_.clear();
  const size_t depth = tok.depth();
  while (tok.Next()) {
    if (tok.kind() == TokenKind::kCharData) {
      size_t from = scratch_.size();
      tok.AppendText(scratch_);
      size_t keep = from;
      for (size_t i = from; i < scratch_.size(); ++i)
        if (scratch_[i] != '\n') scratch_[keep++] = scratch_[i];
      scratch_.resize(keep);
      CheckTextSize(scratch_.size());
    } else if (tok.kind() == TokenKind::kStart) {
      if (tok.local() == "tab") {
        scratch_.append("\t\t\t");
      } else if (tok.local() == "line-break") {
        scratch_.push_back('\n');
      } else if (tok.local() == "s") {
        const size_t count = spaceCount(tok);
        CheckTextSize(builder_.size() + scratch_.size() + count);
        scratch_.append(count, ' ');
      }
    } else if (tok.kind() == TokenKind::kEnd && tok.depth() + 1 == depth) {
      if (!scratch_.empty()) {
        AppendCapped(builder_, scratch_);
        AppendCapped(builder_, "\n");
      }
      return true;
    } else if (tok.kind() == TokenKind::kEnd && (tok.local() == "p" || tok.local() == "h")) {
      // A paragraph inside this one (a frame's, a note's) ends a line of its own, so its
      // last word does not run into the text after it.
      if (!scratch_.empty() && scratch_.back() != '\n') scratch_.push_back('\n');
    }
  }
  return false;
}

size_t DocxText::spaceCount(const Tokenizer& tok) {
  const platform::xml::Attribute* attr = tok.FindAttribute("c");
  if (!attr) return 1;
  const std::string value = Tokenizer::Value(*attr);
  if (value.empty()) return 1;
  size_t count = 0;
  for (char ch : value) {
    // Not a count: one space, as without the attribute.
    if (ch < '0' || ch > '9') return 1;
    // Any larger count writes the bound, however far past the text cap it goes.
    count = std::min<size_t>(count * 10 + static_cast<size_t>(ch - '0'), kMaxSpaceRun);
  }
  return count;
}

}  // namespace fileText
