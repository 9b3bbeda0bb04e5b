/*
 * Extracts a presentation package's text in slide order. The slide list in the presentation part
 * gives each slide's relationship id, and the presentation's relationships map that id to a
 * target, which is resolved to a part. Each part's XML is then streamed, and its text runs are
 * joined with spaces and newlines according to the table, row, cell, group and text body elements
 * around them. builder_ is cleared for each package and gathers all output, while scratch_ holds
 * one run at a time; every slide entry is followed by a numbered separator line.
 */
#include "fileText/pptx/PptxText.h"

#include <unordered_map>
#include <vector>

namespace fileText {

using platform::xml::TokenKind;
using platform::xml::Tokenizer;

namespace {

// The relationship id of every slide entry (presentation>sldIdLst>sldId), in order.
errorsXe::Error ReadSlideList(std::string_view xml, std::vector<std::string>& relIds) {
  Tokenizer tok(xml);
  if (auto err = ExpectRoot(tok, "presentation")) return err;
  bool inList = false;
  while (tok.Next()) {
    if (tok.kind() == TokenKind::kStart) {
      // A start at depth 2 is a child of the root element, so only a sldIdLst directly under
      // presentation opens the list.
      if (tok.depth() == 2 && tok.local() == "sldIdLst") {
        inList = true;
      } else if (inList && tok.depth() == 3 && tok.local() == "sldId") {
        const auto* id = RelationshipId(tok);
        // An entry without a relationship id keeps its place as an empty id, so later entries keep
        // their slide numbers.
        relIds.push_back(id ? Tokenizer::Value(*id) : std::string());
      }
    } else if (tok.kind() == TokenKind::kEnd) {
      // A child of the root ends at depth 1, so leaving sldIdLst closes the list; depth 0 is the
      // root's end.
      if (tok.depth() == 1) inList = false;
      if (tok.depth() == 0) return {};
    }
  }
  // The input ran out before the root closed, and the tokenizer's error, if any, is returned.
  return tok.error();
}

// Relationships>Relationship: Id to Target, the first of equal ids winning.
errorsXe::Error ReadRelationships(std::string_view xml, std::unordered_map<std::string, std::string>& targets) {
  Tokenizer tok(xml);
  if (auto err = ExpectRoot(tok, "Relationships")) return err;
  while (tok.Next()) {
    if (tok.kind() == TokenKind::kStart && tok.depth() == 2 && tok.local() == "Relationship") {
      const auto* id = tok.FindAttribute("Id");
      const auto* target = tok.FindAttribute("Target");
      // A relationship without Id is skipped, and one without Target maps to an empty target.
      if (id) targets.try_emplace(Tokenizer::Value(*id), target ? Tokenizer::Value(*target) : std::string());
    } else if (tok.kind() == TokenKind::kEnd && tok.depth() == 0) {
      return {};
    }
  }
  return tok.error();
}

// The slide's part: "ppt/" and the target as written; when that misses, an absolute target
// from the package root or a relative one against "ppt/" with dot segments resolved. Empty
// when neither names a part.
std::string SlidePart(const Package& package, std::string_view target) {
  // For example, the target "slides/slide1.xml" gives "ppt/slides/slide1.xml".
  std::string name = "ppt/" + std::string(target);
  if (package.Has(name)) return name;
  std::string resolved = ResolveTarget("ppt/", target);
  if (!resolved.empty() && package.Has(resolved)) return resolved;
  return std::string();
}

}  // namespace

TextResult PptxText::ToText(const std::string& path) {
  Package package;
  if (auto err = package.Open(path)) return {{}, err};
  return ToText(package);
}

TextResult PptxText::ToText(Package& package) {
  builder_.clear();
  std::vector<std::string> relIds;
  {
    std::string xml;
    if (auto err = package.Read("ppt/presentation.xml", xml)) return {{}, err};
    if (auto err = ReadSlideList(xml, relIds)) return {{}, err};
  }
  std::unordered_map<std::string, std::string> targets;
  {
    std::string xml;
    if (auto err = package.Read("ppt/_rels/presentation.xml.rels", xml)) return {{}, err};
    if (auto err = ReadRelationships(xml, targets)) return {{}, err};
  }
  // Many entries may name one slide: its text is written again, its part is not read again.
  std::unordered_map<size_t, std::pair<size_t, size_t>> written;  // entry: its text in builder_
  for (size_t i = 0; i < relIds.size(); ++i) {
    // An empty or unknown id yields no part, so that entry gets only its separator.
    auto it = relIds[i].empty() ? targets.end() : targets.find(relIds[i]);
    const std::string part = it == targets.end() ? std::string() : SlidePart(package, it->second);
    if (!part.empty()) {
      // Entries are keyed by the package entry's index, so two spellings of one part still count
      // as one; the value is the text's start and length in builder_.
      auto [seen, fresh] = written.try_emplace(package.Find(part)->index, builder_.size(), 0);
      if (fresh) {
        (void)parseSlide(package, part);
        seen->second.second = builder_.size() - seen->second.first;
      } else {
        CheckTextSize(builder_.size() + seen->second.second);
        // The copy is checked against the size cap first; it copies the earlier range of builder_
        // onto its own end.
        builder_.append(builder_, seen->second.first, seen->second.second);
      }
    }
    // The separator uses the entry's one-based position and is written even when no part was
    // found.
    AppendCapped(builder_, "-----Slide_" + std::to_string(i + 1) + "-----\n\n");
  }
  return {std::move(builder_), {}};
}

errorsXe::Error PptxText::parseSlide(Package& package, const std::string& part) {
  return package.Walk(part, builder_, [this](platform::xml::ByteSource& xml) { return walkSlide(xml); });
}

errorsXe::Error PptxText::walkSlide(platform::xml::ByteSource& xml) {
  bool inTable = false, inGroup = false, inCell = false, inRow = false, hasText = false;
  Tokenizer tok(xml);
  while (tok.Next()) {
    const std::string_view local = tok.local();
    if (tok.kind() == TokenKind::kStart) {
      if (local == "t") {
        bool wrote = false;
        // A failed read stops the walk, so the tokenizer's error is returned below.
        if (!appendText(tok, wrote)) break;
        if (wrote) {
          AppendCapped(builder_, " ");
          hasText = true;
        }
      } else if (local == "tc") {
        inCell = true;
      } else if (local == "tr") {
        inRow = true;
      } else if (local == "tbl") {
        inTable = true;
      } else if (local == "grpSp") {
        inGroup = true;
      }
    } else if (tok.kind() == TokenKind::kEnd) {
      if (local == "br") {
        AppendCapped(builder_, "\n");
      } else if (local == "sp") {
        if (inGroup && hasText) {
          AppendCapped(builder_, " ");
          hasText = false;
        }
      } else if (local == "tc") {
        if (inCell) AppendCapped(builder_, " ");
        inCell = false;
      } else if (local == "tr") {
        // A row adds one newline, and only inside a table.
        if (inTable && inRow) {
          AppendCapped(builder_, "\n");
          inRow = false;
        }
      } else if (local == "tbl") {
        inTable = false;
      } else if (local == "grpSp") {
        if (inGroup) AppendCapped(builder_, " ");
        inGroup = false;
      } else if (local == "txBody") {
        // A text body outside tables and groups ends its line, but only if it wrote text.
        if (!inTable && !inGroup && hasText) {
          AppendCapped(builder_, "\n");
          hasText = false;
        }
      } else if (local == "sld") {
        // The slide element's end finishes the walk; anything after it is ignored.
        return {};
      }
    }
  }
  return tok.error();
}

bool PptxText::appendText(Tokenizer& tok, bool& wrote) {
  scratch_.clear();
  if (tok.ReadOwnText(scratch_)) return false;
  wrote = !scratch_.empty();
  AppendCapped(builder_, scratch_);
  return true;
}

}  // namespace fileText
