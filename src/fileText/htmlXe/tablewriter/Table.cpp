#include "fileText/htmlXe/tablewriter/Table.h"

#include <algorithm>

#include "fileText/TextReader.h"
#include "util/Text.h"

namespace fileText::htmlXe::tablewriter {

std::vector<std::string> WrapString(std::string_view text) {
  std::vector<std::string> words(1);
  for (char c : text) {
    if (c == ' ' || c == '\n')
      words.emplace_back();
    else
      words.back() += c;
  }
  return words;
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
      bool beforeOk = i == 0 || (!units[i - 1].invalid && IsNumOrSpace(units[i - 1].cp));
      bool afterOk = i + 1 == units.size() || (!units[i + 1].invalid && IsNumOrSpace(units[i + 1].cp));
      if (!beforeOk || !afterOk) u = {' ', " ", false};
    }
  }
  std::string rewritten;
  rewritten.reserve(line.size());
  for (const Unit& u : units) rewritten += u.bytes;
  std::string_view trimmed = util::TrimSpace(rewritten);
  if (trimmed.empty() && !line.empty()) return " ";
  return util::ToUpper(trimmed);
}

Table::Table(std::string& out, std::string columnRule) : out_(out), column_(std::move(columnRule)) {}

void Table::noteColumns(size_t count) { columns_ = std::max(columns_, count); }

void Table::SetHeader(const std::vector<std::string>& cells) {
  noteColumns(cells.size());
  for (const std::string& text : cells) {
    headers_.push_back(WrapString(text));
    headerHeight_ = std::max(headerHeight_, headers_.back().size());
  }
}

void Table::SetFooter(const std::vector<std::string>& cells) {
  noteColumns(cells.size());
  for (const std::string& text : cells) {
    footers_.push_back(WrapString(text));
    footerHeight_ = std::max(footerHeight_, footers_.back().size());
  }
}

void Table::Append(const std::vector<std::string>& row) {
  noteColumns(row.size());
  std::vector<Cell> cells;
  cells.reserve(row.size());
  size_t height = 0;
  for (const std::string& text : row) {
    cells.push_back(WrapString(text));
    height = std::max(height, cells.back().size());
  }
  lines_.push_back(std::move(cells));
  rowHeights_.push_back(height);
}

void Table::AppendBulk(const std::vector<std::vector<std::string>>& rows) {
  for (const auto& row : rows) Append(row);
}

// The header and footer print every column on every line; a page can make that product huge
// from little input, so the size is checked before anything is written.
void Table::checkSize() const {
  const size_t rule = column_.size();
  auto bytesOf = [](const std::vector<Cell>& cells) {
    size_t n = 0;
    for (const Cell& cell : cells)
      for (const std::string& line : cell) n += line.size();
    return n;
  };
  long double estimate = static_cast<long double>(out_.size());
  const long double perColumn = 2.0L + static_cast<long double>(rule);
  estimate += 4.0L * (2.0L + 3.0L * static_cast<long double>(columns_));
  estimate += static_cast<long double>(headerHeight_ + footerHeight_) *
              (1.0L + static_cast<long double>(rule) + static_cast<long double>(columns_) * perColumn);
  estimate += static_cast<long double>(bytesOf(headers_) + bytesOf(footers_));
  for (size_t n = 0; n < lines_.size(); ++n) {
    estimate += static_cast<long double>(rowHeights_[n]) *
                (1.0L + static_cast<long double>(rule) + static_cast<long double>(lines_[n].size()) * perColumn);
    estimate += static_cast<long double>(bytesOf(lines_[n]));
  }
  if (estimate > static_cast<long double>(kMaxTextBytes)) CheckTextSize(kMaxTextBytes + 1);
}

void Table::printLine() {
  out_ += '+';
  for (size_t j = 0; j < columns_; ++j) out_ += "--+";
  out_ += '\n';
}

void Table::printHeading() {
  if (headers_.empty()) return;
  for (size_t i = 0; i < headerHeight_; ++i) {
    out_ += column_;
    for (size_t j = 0; j < columns_; ++j) {
      out_ += ' ';
      if (j < headers_.size() && i < headers_[j].size()) out_ += Title(headers_[j][i]);
      out_ += ' ';
      out_ += column_;
    }
    out_ += '\n';
  }
  printLine();
}

void Table::printRows() {
  for (size_t n = 0; n < lines_.size(); ++n) {
    const std::vector<Cell>& row = lines_[n];
    for (size_t i = 0; i < rowHeights_[n]; ++i) {
      for (const Cell& cell : row) {
        out_ += column_;
        out_ += ' ';
        out_ += i < cell.size() ? std::string_view(cell[i]) : std::string_view("  ");
        out_ += ' ';
      }
      out_ += column_;
      out_ += '\n';
    }
  }
}

void Table::printFooter() {
  if (footers_.empty()) return;
  for (size_t i = 0; i < footerHeight_; ++i) {
    out_ += column_;
    for (size_t j = 0; j < columns_; ++j) {
      const Cell* cell = j < footers_.size() ? &footers_[j] : nullptr;
      out_ += ' ';
      if (cell && i < cell->size()) out_ += Title((*cell)[i]);
      out_ += ' ';
      // A column whose footer starts empty draws no rule down its side.
      if (cell && !cell->front().empty())
        out_ += column_;
      else
        out_ += ' ';
    }
    out_ += '\n';
  }
  printLine();
}

void Table::Render() {
  checkSize();
  printLine();
  printHeading();
  printRows();
  printLine();
  printFooter();
}

}  // namespace fileText::htmlXe::tablewriter
