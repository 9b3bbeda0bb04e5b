/*
 * Gets the text of a workbook package. The shared-string table is decoded first, the workbook part
 * gives the sheet list, and the workbook relationships map each sheet to its part. Each sheet's
 * rows are then streamed into builder_ as one line per row, with a space after each cell's text.
 * Cells of type "s" are looked up in SharedStrings, so its Read must finish before writeRows runs.
 * The tokenizer counts the root as depth 1 for a start tag, while an end tag reports the depth
 * outside the element it closes, which is why end depths are compared one lower than start depths.
 */
#include "fileText/xlsx/XlsxText.h"

#include <limits>
#include <unordered_map>

namespace fileText {

using platform::xml::TokenKind;
using platform::xml::Tokenizer;

namespace {

// Appends the text of a rich string element positioned at its start ("si" or "is"): its
// direct "t" and the "t" of its direct "r" runs; everything else (phonetic runs, properties)
// is skipped.
errorsXe::Error ReadRichString(Tokenizer& tok, std::string& out) {
  // This is the depth of the rich string element itself; its own end tag reports depth - 1.
  const size_t depth = tok.depth();
  while (tok.Next()) {
    if (tok.kind() == TokenKind::kStart) {
      const size_t d = tok.depth();
      const std::string_view local = tok.local();
      // Entering a run instead of skipping it lets its "t" be seen one level deeper, at depth + 2.
      if (d == depth + 1 && local == "r") continue;
      // A "t" inside any other child, such as a phonetic run, is never reached, because that child
      // is skipped whole.
      if (local == "t" && (d == depth + 1 || d == depth + 2)) {
        if (auto err = tok.ReadOwnText(out)) return err;
        continue;
      }
      if (auto err = tok.Skip()) return err;
    } else if (tok.kind() == TokenKind::kEnd && tok.depth() + 1 == depth) {
      return {};
    }
  }
  // The input ended before the element closed.
  return tok.error();
}

// Collects (name, relationship id) pairs in document order, with an empty string for a missing
// attribute.
errorsXe::Error ReadWorkbook(std::string_view xml, std::vector<std::pair<std::string, std::string>>& sheets) {
  Tokenizer tok(xml);
  if (auto err = ExpectRoot(tok, "workbook")) return err;
  bool inSheets = false;
  while (tok.Next()) {
    if (tok.kind() == TokenKind::kStart) {
      if (tok.depth() == 2 && tok.local() == "sheets") {
        inSheets = true;
      } else if (inSheets && tok.depth() == 3 && tok.local() == "sheet") {
        const auto* name = tok.FindAttribute("name");
        const auto* id = RelationshipId(tok);
        sheets.emplace_back(name ? Tokenizer::Value(*name) : std::string(), id ? Tokenizer::Value(*id) : std::string());
      }
    } else if (tok.kind() == TokenKind::kEnd) {
      // The end of any child of the root, which reports depth 1, ends the sheet list.
      if (tok.depth() == 1) inSheets = false;
      if (tok.depth() == 0) return {};
    }
  }
  return tok.error();
}

// Relationship ids to targets; a part that cannot be read completely keeps what was read.
void ReadRelationships(std::string_view xml, std::unordered_map<std::string, std::string>& targets) {
  Tokenizer tok(xml);
  // Errors are ignored here: a missing or broken relationships part only leaves the sheets to be
  // found by position.
  if (ExpectRoot(tok, "Relationships")) return;
  while (tok.Next()) {
    if (tok.kind() == TokenKind::kStart && tok.depth() == 2 && tok.local() == "Relationship") {
      const auto* id = tok.FindAttribute("Id");
      const auto* target = tok.FindAttribute("Target");
      // try_emplace keeps the first target when an Id repeats.
      if (id && target) targets.try_emplace(Tokenizer::Value(*id), Tokenizer::Value(*target));
    } else if (tok.kind() == TokenKind::kEnd && tok.depth() == 0) {
      return;
    }
  }
}

}  // namespace

// Each "si" becomes one span, so a span's index is the position of its si counting from 0, as cell
// values use it. On failure the text of the failing si is cut off, but the spans already read
// stay.
errorsXe::Error SharedStrings::Read(std::string_view xml) {
  arena_.clear();
  spans_.clear();
  Tokenizer tok(xml);
  if (auto err = ExpectRoot(tok, "sst")) return err;
  while (tok.Next()) {
    if (tok.kind() == TokenKind::kStart) {
      if (tok.depth() == 2 && tok.local() == "si") {
        const size_t begin = arena_.size();
        if (auto err = ReadRichString(tok, arena_)) {
          arena_.resize(begin);
          return err;
        }
        spans_.emplace_back(begin, arena_.size() - begin);
      }
    } else if (tok.kind() == TokenKind::kEnd && tok.depth() == 0) {
      return {};
    }
  }
  return tok.error();
}

int64_t ParseCellIndex(std::string_view value) {
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  // "", "+" and "-" all give 0.
  if (i >= value.size()) return 0;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < value.size(); ++i) {
    char c = value[i];
    // Any non-digit, a space included, makes the whole value 0.
    if (c < '0' || c > '9') return 0;
    if (!overflow) {
      uint64_t next = magnitude * 10 + static_cast<uint64_t>(c - '0');
      // The first test keeps magnitude * 10 + 9 from wrapping, and the second stops past 2^63, the
      // largest magnitude either sign can use; after an overflow the remaining characters are
      // still checked for digits.
      if (magnitude > (std::numeric_limits<uint64_t>::max() - 9) / 10 || next > (uint64_t{1} << 63)) overflow = true;
      else magnitude = next;
    }
  }
  if (overflow) return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  // "-9223372036854775808" is exactly 2^63 and becomes INT64_MIN, while "9223372036854775808" is
  // clamped to INT64_MAX.
  if (negative) return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
  return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
}

std::string_view SharedStrings::Lookup(std::string_view value) const {
  if (value.empty()) return {};
  // A value that is not a number parses as 0 and so selects the first string when the table has
  // any.
  int64_t index = ParseCellIndex(value);
  if (index < 0 || static_cast<uint64_t>(index) >= spans_.size()) return {};
  const auto& span = spans_[static_cast<size_t>(index)];
  return std::string_view(arena_).substr(span.first, span.second);
}

TextResult XlsxText::ToText(const std::string& path) {
  Package package;
  if (auto err = package.Open(path)) return {{}, err};
  return ToText(package);
}

TextResult XlsxText::ToText(Package& package) {
  builder_.clear();
  // The table is replaced so that cells never look up strings from a package read earlier.
  shared_ = SharedStrings();
  // A workbook of numbers only has no shared-string part: an empty table then.
  if (package.Has("xl/sharedStrings.xml")) {
    std::string xml;
    if (auto err = package.Read("xl/sharedStrings.xml", xml)) return {{}, err};
    if (auto err = shared_.Read(xml)) return {{}, err};
  }
  std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
  {
    std::string xml;
    // The workbook part is required: if it is missing or cannot be parsed, the conversion fails.
    if (auto err = package.Read("xl/workbook.xml", xml)) return {{}, err};
    if (auto err = ReadWorkbook(xml, sheets)) return {{}, err};
  }
  std::unordered_map<std::string, std::string> targets;
  if (package.Has("xl/_rels/workbook.xml.rels")) {
    std::string xml;
    // Read returns an error value, so the relationships are parsed only when the read succeeded.
    if (!package.Read("xl/_rels/workbook.xml.rels", xml)) ReadRelationships(xml, targets);
  }
  std::unordered_map<size_t, std::pair<size_t, size_t>> written;  // entry: its rows in builder_
  for (size_t i = 0; i < sheets.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    // The sheet's own part through its relationship; by position when that does not resolve.
    std::string part;
    auto it = sheets[i].second.empty() ? targets.end() : targets.find(sheets[i].second);
    if (it != targets.end()) {
      // A target is resolved against "xl/"; if it names a part the package lacks, the sheet falls
      // back to its positional name.
      part = ResolveTarget("xl/", it->second);
      if (!package.Has(part)) part.clear();
    }
    // Sheet i + 1 falls back to "xl/worksheets/sheet<i+1>.xml".
    if (part.empty()) part = "xl/worksheets/sheet" + number + ".xml";
    // Many entries may name one part: its rows are written again, the part is not read again.
    const platform::zip::Entry* entry = package.Find(part);
    // Keyed by zip entry index and recording where this sheet's rows begin; parts without an entry
    // all share the SIZE_MAX key and are walked again every time.
    auto [seen, fresh] = written.try_emplace(entry ? entry->index : SIZE_MAX, builder_.size(), 0);
    if (fresh || !entry) {
      (void)sheet(package, part);
      seen->second.second = builder_.size() - seen->second.first;
    } else {
      // The grown size goes to CheckTextSize before the copy is made.
      CheckTextSize(builder_.size() + seen->second.second);
      // Copies builder_'s own earlier range onto its end, so a part named twice prints its rows
      // twice.
      builder_.append(builder_, seen->second.first, seen->second.second);
    }
    // Each sheet ends with "-----pageN-----", its name and "-----\n\n", where N counts from 1 in
    // sheet-list order.
    AppendCapped(builder_, "-----page" + number + "-----");
    AppendCapped(builder_, sheets[i].first);
    AppendCapped(builder_, "-----\n\n");
  }
  return {std::move(builder_), {}};
}

// A sheet is read piece by piece, however large; a broken part gives no rows at all.
errorsXe::Error XlsxText::sheet(Package& package, const std::string& part) {
  return package.Walk(part, builder_, [this](platform::xml::ByteSource& xml) { return writeRows(xml); });
}

// Writes the rows of one worksheet as they complete; a row cut short by an error is taken back.
errorsXe::Error XlsxText::writeRows(platform::xml::ByteSource& xml) {
  Tokenizer tok(xml);
  if (auto err = ExpectRoot(tok, "worksheet")) return err;
  bool inData = false;
  // npos outside a row; inside a row, the offset where that row's text began.
  size_t rowStart = std::string::npos;
  // Cuts builder_ back to the start of the current row so a half-written row never stays, then
  // hands back the tokenizer's error.
  auto fail = [&]() {
    if (rowStart != std::string::npos) builder_.resize(rowStart);
    return tok.error();
  };
  while (tok.Next()) {
    const size_t depth = tok.depth();
    if (tok.kind() == TokenKind::kStart) {
      if (depth == 2 && tok.local() == "sheetData") {
        inData = true;
      } else if (inData && depth == 3 && tok.local() == "row") {
        // A row start at depth 3 counts only inside sheetData.
        rowStart = builder_.size();
      } else if (rowStart != std::string::npos && depth == 4 && tok.local() == "c") {
        // The members are reused from cell to cell so their buffers are kept.
        type_.clear();
        value_.clear();
        inline_.clear();
        if (const auto* t = tok.FindAttribute("t")) Tokenizer::AppendValue(*t, type_);
        while (tok.Next()) {
          // The cell's own end tag reports depth 3.
          if (tok.kind() == TokenKind::kEnd && tok.depth() == 3) break;
          if (tok.kind() != TokenKind::kStart) continue;
          if (tok.local() == "v") {
            // A later "v" replaces an earlier one.
            value_.clear();
            if (tok.ReadOwnText(value_)) return fail();
          } else if (tok.local() == "is") {
            inline_.clear();
            if (ReadRichString(tok, inline_)) return fail();
          } else if (tok.Skip()) {
            return fail();
          }
        }
        // The inner loop also ends when the input runs out, which is caught here.
        if (tok.error()) return fail();
        std::string_view text;
        // A shared cell uses the table; otherwise the "v" text is used as written, and if it is
        // empty the inline string is used; for example t="s" with v="3" prints the fourth shared
        // string.
        if (type_ == "s") text = shared_.Lookup(value_);
        else if (!value_.empty()) text = value_;
        else text = inline_;
        // An empty cell adds nothing, not even the space, so a row of blank cells ends as a bare
        // line feed.
        if (!text.empty()) {
          AppendCapped(builder_, text);
          AppendCapped(builder_, " ");
        }
      } else if (depth >= 4) {
        if (tok.Skip()) return fail();
      }
    } else if (tok.kind() == TokenKind::kEnd) {
      // A row's end tag reports depth 2 and finishes its line.
      if (depth == 2 && rowStart != std::string::npos) {
        AppendCapped(builder_, "\n");
        rowStart = std::string::npos;
      } else if (depth == 1) {
        inData = false;
      } else if (depth == 0) {
        return {};
      }
    }
  }
  // The input ended before the root closed, so any open row is cut back.
  return fail();
}

}  // namespace fileText
