/*
 * Draws a table into the caller's string as plain-text lines, while a DrawnSize tallies the bytes
 * of the drawing as each cell arrives. The Set and Append calls add their cells to that tally and
 * check the text cap before storing them, so a table too large for the cap is refused before
 * anything is written. Render then writes rules, header, body and footer in turn, reading each
 * cell one word per line through CellLines and passing header and footer lines through Title.
 */
#include "fileText/htmlXe/tablewriter/Table.h"

#include <algorithm>

#include "fileText/TextReader.h"
#include "util/Text.h"

namespace fileText::htmlXe::tablewriter {

// Splits at each space or line feed, and the last piece, possibly empty, sets done_: "a  b" gives
// "a", "", "b", and "" gives one empty line.
std::optional<std::string_view> CellLines::Next() {
  if (done_) return std::nullopt;
  size_t end = pos_;
  while (end < text_.size() && text_[end] != ' ' && text_[end] != '\n') ++end;
  std::string_view line = text_.substr(pos_, end - pos_);
  if (end == text_.size())
    done_ = true;
  else
    pos_ = end + 1;
  return line;
}

// Counts the pieces Next yields without splitting: "a  b" gives 1 + 2 = 3.
size_t LineCount(std::string_view text) {
  size_t count = 1;
  for (char c : text) count += (c == ' ' || c == '\n') ? 1 : 0;
  return count;
}

namespace {

bool IsNumOrSpace(char32_t cp) { return (cp >= '0' && cp <= '9') || cp == ' '; }

// One code point of a line; `invalid` marks a byte that starts no UTF-8 sequence.
struct Unit {
  char32_t cp;
  std::string_view bytes;
  bool invalid;
};

}  // namespace

// The line is read as code points first, so a '.' can be judged by its neighbours; a lone byte
// read as U+FFFD is flagged and keeps its raw bytes.
std::string Title(std::string_view line) {
  std::vector<Unit> units;
  for (size_t pos = 0; pos < line.size();) {
    size_t start = pos;
    char32_t cp = util::NextCodePoint(line, pos);
    bool invalid = cp == 0xFFFD && pos - start == 1;
    units.push_back({cp, line.substr(start, pos - start), invalid});
  }
  // In place and in order: a point sees its neighbour before as already rewritten.
  for (size_t i = 0; i < units.size(); ++i) {
    Unit& u = units[i];
    if (u.invalid) continue;
    if (u.cp == '_') {
      u = {' ', " ", false};
    } else if (u.cp == '.') {
      // For "_." the "_" is already a space when the "." is checked, so the "." stays and " ."
      // trims to "."; in "a.b" the "." becomes a space.
      bool beforeOk = i == 0 || (!units[i - 1].invalid && IsNumOrSpace(units[i - 1].cp));
      bool afterOk = i + 1 == units.size() || (!units[i + 1].invalid && IsNumOrSpace(units[i + 1].cp));
      if (!beforeOk || !afterOk) u = {' ', " ", false};
    }
  }
  std::string rewritten;
  rewritten.reserve(line.size());
  for (const Unit& u : units) rewritten += u.bytes;
  std::string_view trimmed = util::TrimSpace(rewritten);
  // So "__" prints as one space rather than nothing.
  if (trimmed.empty() && !line.empty()) return " ";
  return util::ToUpper(trimmed);
}

void DrawnSize::AddHeaderCell(std::string_view text) {
  const size_t lines = LineCount(text);
  columns_ = std::max(columns_, ++headerCells_);
  headerHeight_ = std::max(headerHeight_, lines);
  addWords(text, lines);
}

void DrawnSize::AddFooterCell(std::string_view text) {
  const size_t lines = LineCount(text);
  columns_ = std::max(columns_, ++footerCells_);
  footerHeight_ = std::max(footerHeight_, lines);
  addWords(text, lines);
}

void DrawnSize::AddBodyCell(size_t row, std::string_view text) {
  if (row >= rows_.size()) rows_.resize(row + 1);
  Row& r = rows_[row];
  // The row's old share is taken out and its new one added back, so bodyRules_ stays the sum of
  // rowBytes over all rows.
  bodyRules_ -= rowBytes(r);
  const size_t lines = LineCount(text);
  ++r.cells;
  r.height = std::max(r.height, lines);
  r.lines += lines;
  bodyRules_ += rowBytes(r);
  columns_ = std::max(columns_, r.cells);
  addWords(text, lines);
}

// Every line of a row is framed by rules in each of its cells, and a cell that has run out of
// lines prints two spaces instead.
long double DrawnSize::rowBytes(const Row& row) const {
  const long double perCell = 2.0L + static_cast<long double>(rule_);
  const long double height = static_cast<long double>(row.height);
  const long double cells = static_cast<long double>(row.cells);
  return height * (1.0L + static_cast<long double>(rule_) + cells * perCell) +
         2.0L * (height * cells - static_cast<long double>(row.lines));
}

// The header and footer print every column on every line; a page can make that product huge
// from little input, so the size is known before anything is written.
long double DrawnSize::Bytes() const {
  const long double columns = static_cast<long double>(columns_);
  long double bytes = bodyRules_ + wordBytes_;
  // Top and bottom rules always, plus one under a header and one under a footer.
  const size_t rules = 2 + (headerCells_ > 0 ? 1 : 0) + (footerCells_ > 0 ? 1 : 0);
  bytes += static_cast<long double>(rules) * (2.0L + 3.0L * columns);
  // Header and footer lines print every column, a missing line as nothing.
  bytes += static_cast<long double>(headerHeight_ + footerHeight_) * rowBytes(Row{columns_, 1, columns_});
  return bytes;
}

void DrawnSize::CheckCap(size_t before) const {
  // Past the bytes left, CheckTextSize is handed one byte over kMaxTextBytes, so that it reports
  // the text cap.
  if (static_cast<long double>(before) + Bytes() > static_cast<long double>(TextBytesLeft()))
    CheckTextSize(kMaxTextBytes + 1);
}

// size_ is built from column_.size(), so column_ must stay declared before size_ in the class.
Table::Table(std::string& out, std::string columnRule)
    : out_(out), column_(std::move(columnRule)), size_(column_.size()) {}

void Table::SetHeader(std::vector<std::string> cells) {
  for (const std::string& text : cells) {
    size_.AddHeaderCell(text);
    // Every cell is checked before any is stored, so a refused header leaves headers_ unchanged.
    size_.CheckCap(out_.size());
  }
  for (std::string& text : cells) headers_.push_back(std::move(text));
}

void Table::SetFooter(std::vector<std::string> cells) {
  for (const std::string& text : cells) {
    size_.AddFooterCell(text);
    size_.CheckCap(out_.size());
  }
  for (std::string& text : cells) footers_.push_back(std::move(text));
}

void Table::Append(std::vector<std::string> row) {
  for (const std::string& text : row) {
    size_.AddBodyCell(lines_.size(), text);
    size_.CheckCap(out_.size());
  }
  lines_.push_back(std::move(row));
}

void Table::AppendBulk(std::vector<std::vector<std::string>> rows) {
  for (auto& row : rows) Append(std::move(row));
}

void Table::printLine() {
  out_ += '+';
  for (size_t j = 0; j < size_.columns(); ++j) out_ += "--+";
  out_ += '\n';
}

namespace {

// One line of each cell per printed line, read in step.
std::vector<CellLines> LinesOf(const std::vector<std::string>& cells) {
  std::vector<CellLines> lines;
  lines.reserve(cells.size());
  for (const std::string& text : cells) lines.emplace_back(text);
  return lines;
}

}  // namespace

void Table::printHeading() {
  if (headers_.empty()) return;
  std::vector<CellLines> cells = LinesOf(headers_);
  for (size_t i = 0; i < size_.headerHeight(); ++i) {
    out_ += column_;
    for (size_t j = 0; j < size_.columns(); ++j) {
      out_ += ' ';
      // Columns past the header's cells, and cells out of lines, print just the two framing
      // spaces.
      if (j < cells.size())
        if (auto line = cells[j].Next()) out_ += Title(*line);
      out_ += ' ';
      out_ += column_;
    }
    out_ += '\n';
  }
  printLine();
}

void Table::printRows() {
  for (size_t n = 0; n < lines_.size(); ++n) {
    std::vector<CellLines> cells = LinesOf(lines_[n]);
    // Only the row's own cells print, so a short row is drawn narrower and a row without cells
    // prints nothing.
    for (size_t i = 0; i < size_.rowHeight(n); ++i) {
      for (CellLines& cell : cells) {
        out_ += column_;
        out_ += ' ';
        out_ += cell.Next().value_or("  ");
        out_ += ' ';
      }
      out_ += column_;
      out_ += '\n';
    }
  }
}

void Table::printFooter() {
  if (footers_.empty()) return;
  std::vector<CellLines> cells = LinesOf(footers_);
  for (size_t i = 0; i < size_.footerHeight(); ++i) {
    out_ += column_;
    for (size_t j = 0; j < size_.columns(); ++j) {
      out_ += ' ';
      if (j < cells.size())
        if (auto line = cells[j].Next()) out_ += Title(*line);
      out_ += ' ';
      // A column whose footer starts empty draws no rule down its side.
      const bool startsEmpty = j >= footers_.size() || footers_[j].empty() || footers_[j].front() == ' ' ||
                               footers_[j].front() == '\n';
      out_ += startsEmpty ? std::string_view(" ") : std::string_view(column_);
    }
    out_ += '\n';
  }
  printLine();
}

void Table::Render() {
  // Checked again, since out_ may have grown after the cells were added.
  size_.CheckCap(out_.size());
  printLine();
  printHeading();
  printRows();
  printLine();
  printFooter();
}

}  // namespace fileText::htmlXe::tablewriter
