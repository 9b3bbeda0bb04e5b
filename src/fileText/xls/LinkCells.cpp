#include "fileText/xls/LinkCells.h"

#include <algorithm>
#include <cstdio>

#include "fileText/TextReader.h"
#include "fileText/xls/WorkBook.h"

namespace fileText::xls {

namespace {

// Marks kept beyond those of the last settling before settling again: a link over cells that
// earlier links marked adds marks that the next settling folds away.
constexpr size_t kMarksBeforeSettling = 4096;

// Links over fewer rows than this find them by number rather than by a search among the rows
// named: most links cover one cell.
constexpr uint32_t kRowsByNumber = 32;

// True when `entry`, shown in column k, holds a value there: a link can show in that cell.
bool HoldsValue(const Entry& entry, uint32_t k) { return !entry.blank && k - entry.firstCol < entry.textCount; }

// The text a cell shows of its own, before any link's text that its entry holds.
std::string_view OwnText(const WorkSheet& sheet, const Entry& entry, uint32_t k) {
  return entry.linked ? sheet.TextAt(entry.firstText).substr(0, entry.textCount) : sheet.Text(entry, k);
}

// What a linked cell with the text `own` shows before its link's target, handed to `put` in
// pieces: its own text, and the description in parentheses where the two differ; the
// description alone when the cell has no text. The description is the link's own label; the
// cell's text is what the sheet shows.
template <typename Put>
void ShownBeforeTarget(std::string_view own, std::string_view description, Put&& put) {
  if (own.empty()) {
    put(description);
    return;
  }
  put(own);
  if (!description.empty() && description != own) {
    put(" (");
    put(description);
    put(")");
  }
}

}  // namespace

LinkCells::Placed LinkCells::Add(WorkSheet& sheet, bool rowsInOrder, uint32_t rowsEnd, uint16_t firstRow,
                                 uint16_t lastRow, uint16_t firstCol, uint16_t lastCol, std::string_view description,
                                 std::string_view target) {
  if (budget_.exhausted) return Placed::kLeftOut;
  cells_.clear();
  auto visit = [&](uint16_t r) {
    return forEachValue(sheet, r, firstCol, lastCol, [&](uint32_t k, Entry& entry) {
      const bool own = entry.firstCol == k && entry.lastCol == k;
      cells_.push_back(Cell{r, static_cast<uint16_t>(k), own ? &entry : nullptr});
    });
  };
  bool within = true;
  if (rowsInOrder && uint32_t(lastRow - firstRow) >= kRowsByNumber) {
    auto it = std::lower_bound(sheet.named.begin(), sheet.named.end(), firstRow);
    for (; within && it != sheet.named.end() && *it <= lastRow; ++it) within = visit(*it);
  } else {
    for (uint32_t r = firstRow; within && r <= lastRow && r < rowsEnd; ++r)
      within = sheet.rows[r].exists ? visit(static_cast<uint16_t>(r)) : budget_.Spend(1);
  }
  if (!within) {
    // Left out whole: the cells it reached keep their own text.
    std::fprintf(stderr, "%s\n", "too many hyperlinked cells: the further links are left out");
    return Placed::kLeftOut;
  }
  // The link's text, made for its first cell as the sheet's next text. The cell's text may lie
  // in the sheet's buffer: it is copied aside when the buffer has to move.
  std::string_view first;
  if (!cells_.empty()) {
    const Cell& c = cells_.front();
    first = c.entry ? OwnText(sheet, *c.entry, c.col) : sheet.Col(sheet.rows[c.row], c.col);
  }
  const bool inParentheses = !first.empty() && !description.empty() && description != first;
  const size_t prefix = first.empty() ? description.size() : first.size() + (inParentheses ? description.size() + 3 : 0);
  CheckTextSize(sheet.texts.size() + prefix + target.size());
  if (sheet.texts.capacity() - sheet.texts.size() < prefix + target.size()) {
    scratch_.assign(first);
    first = scratch_;
  }
  last_.text = static_cast<uint32_t>(sheet.starts.size());
  last_.prefix = static_cast<uint32_t>(prefix);
  last_.description = static_cast<uint32_t>(description.size()) | kFirstCell;
  if (inParentheses) last_.description |= kInParentheses;
  sheet.starts.push_back(static_cast<uint32_t>(sheet.texts.size()));
  ShownBeforeTarget(first, description, [&](std::string_view piece) { sheet.texts += piece; });
  sheet.texts += target;
  if (cells_.empty()) return Placed::kNowhere;
  // Cells of records of their own take their text now; the others are marked for later.
  if (!sorted_ && marks_.size() >= 2 * settled_ + kMarksBeforeSettling) settle();
  for (size_t i = 0; i < cells_.size(); ++i) {
    Mark m = last_;
    m.row = cells_[i].row;
    m.col = cells_[i].col;
    if (i > 0) m.description &= ~kFirstCell;
    Entry* entry = cells_[i].entry;
    if (!entry || !take(sheet, *entry, m, i == 0 ? first : OwnText(sheet, *entry, m.col), description, target))
      put(m);
  }
  return Placed::kInCells;
}

void LinkCells::MarkLast(uint16_t row, uint16_t col) {
  Mark m = last_;
  m.row = row;
  m.col = col;
  put(m);
}

bool LinkCells::take(WorkSheet& sheet, Entry& entry, const Mark& link, std::string_view own,
                     std::string_view description, std::string_view target) {
  // The entry keeps the size of the cell's own text, at the head of its new text; a
  // description in parentheses, or in place of a text the cell does not have, would need more.
  if (own.empty()) return false;
  const bool first = link.description & kFirstCell;  // its flags tell
  if (first ? (link.description & kInParentheses) != 0 : !description.empty() && description != own) return false;
  const uint32_t ownSize = static_cast<uint32_t>(own.size());
  // The link's text serves the cell it was made for, and every other that shows the same.
  const bool same = first || (link.prefix == ownSize && sheet.TextAt(link.text).substr(0, ownSize) == own);
  const uint32_t text = same ? link.text : rebuilt(sheet, own, description, target);
  entry.firstText = text;
  entry.textCount = ownSize;
  entry.shared = false;
  entry.linked = true;
  entry.descriptionIsOwn = !description.empty();
  return true;
}

void LinkCells::Replacing(uint16_t row, const Entry& entry) {
  if (!entry.linked) return;
  // The old text is the cell's own text and then the target: the link's description, if it
  // has one, is that own text.
  Mark m;
  m.row = row;
  m.col = entry.firstCol;
  m.text = entry.firstText;
  m.prefix = entry.textCount;
  m.description = entry.descriptionIsOwn ? entry.textCount : 0;
  put(m);
}

// Calls `visit(k, entry)` for each column k from `first` to `last` of the row that holds a
// value, with the entry it shows; false when the row's work passes the budget.
template <typename Visit>
bool LinkCells::forEachValue(WorkSheet& sheet, uint16_t rowIndex, uint32_t first, uint32_t last, Visit&& visit) {
  Row& row = sheet.rows[rowIndex];
  if (row.overlapping) {
    // Entries that share columns: each column shows the one with the highest first column,
    // which only a walk over the row's entries finds.
    ForEachShown(row, first, last + 1, [&](uint32_t k, const Entry* entry) {
      if (entry && HoldsValue(*entry, k)) visit(k, row.cols[static_cast<size_t>(entry - row.cols.data())]);
    });
    return budget_.Spend(1 + row.cols.size() + (last - first + 1));
  }
  // Entries lie apart: the one that covers `first`, if any, is the last to begin at or before it.
  // The row's work is counted once it is done: at most its 256 entries and columns.
  uint64_t work = 1;
  auto it = std::upper_bound(row.cols.begin(), row.cols.end(), first,
                             [](uint32_t col, const Entry& e) { return col < e.firstCol; });
  if (it != row.cols.begin() && std::prev(it)->lastCol >= first) --it;
  for (; it != row.cols.end() && it->firstCol <= last; ++it) {
    ++work;
    if (it->blank || it->textCount == 0) continue;
    // A record's columns past its own values (a MULRK's last column said too high) hold none.
    const uint32_t from = std::max<uint32_t>(it->firstCol, first);
    const uint32_t to = std::min({uint32_t(it->lastCol), last, it->firstCol + it->textCount - 1});
    for (uint32_t k = from; k <= to; ++k, ++work) visit(k, *it);
  }
  return budget_.Spend(work);
}

void LinkCells::put(const Mark& m) {
  if (!marks_.empty() && Key(marks_.back()) >= Key(m)) sorted_ = false;
  marks_.push_back(m);
}

// Puts the marks in row and column order, each cell keeping its last link's mark only.
void LinkCells::settle() {
  if (!sorted_) {
    std::sort(marks_.begin(), marks_.end(),
              [](const Mark& a, const Mark& b) { return Key(a) != Key(b) ? Key(a) < Key(b) : a.text < b.text; });
    size_t kept = 0;
    for (size_t i = 0; i < marks_.size(); ++i)
      if (i + 1 == marks_.size() || Key(marks_[i + 1]) != Key(marks_[i])) marks_[kept++] = marks_[i];
    marks_.resize(kept);
    sorted_ = true;
  }
  settled_ = marks_.size();
}

uint32_t LinkCells::rebuilt(WorkSheet& sheet, std::string_view own, std::string_view description,
                            std::string_view target) {
  // All three may lie in the sheet's buffer, which AddText may move.
  scratch_.clear();
  ShownBeforeTarget(own, description, [&](std::string_view piece) { scratch_ += piece; });
  scratch_ += target;
  return sheet.AddText(scratch_);
}

void LinkCells::Finish(WorkSheet& sheet) {
  if (marks_.empty()) return;
  settle();
  for (const Mark& m : marks_) {
    Row& row = sheet.rows[m.row];
    // A one-column entry that starts in the cell is the one the cell shows.
    auto it = std::lower_bound(row.cols.begin(), row.cols.end(), m.col,
                               [](const Entry& e, uint16_t col) { return e.firstCol < col; });
    Entry* entry = it != row.cols.end() && it->firstCol == m.col && it->lastCol == m.col ? &*it : nullptr;
    // A later link gave the cell its text when it was read.
    if (entry && entry->linked && entry->firstText > m.text) continue;
    uint32_t text = m.text;
    // The link's text serves the cell it was made for, unless cell records came after the
    // links (they may have changed what it shows), and every other cell that shows the same.
    if (!(m.description & kFirstCell) || cellsAfterLinks_) {
      const std::string_view own = entry ? OwnText(sheet, *entry, m.col) : sheet.Col(row, m.col);
      const std::string_view linkText = sheet.TextAt(m.text);
      const uint32_t size = m.description & kSizeBits;
      const std::string_view description =
          linkText.substr(m.description & kInParentheses ? m.prefix - 1 - size : 0, size);
      size_t at = 0;
      bool same = true;
      ShownBeforeTarget(own, description, [&](std::string_view piece) {
        same = same && linkText.substr(at, piece.size()) == piece;
        at += piece.size();
      });
      if (same && at == m.prefix) text = m.text;
      else text = rebuilt(sheet, own, description, linkText.substr(m.prefix));
    }
    if (entry) {
      entry->firstText = text;
      entry->textCount = 1;
      entry->shared = false;
      entry->linked = false;
      continue;
    }
    if (row.linked == 0) row.linked = static_cast<uint32_t>(sheet.linked.size() + 1);
    sheet.linked.push_back(LinkedCell{m.row, m.col, text});
  }
}

}  // namespace fileText::xls
