// Draws a table of texts as plain-text lines framed by "+", "-" and column rules.
//
// Nothing is measured: every column is 0 wide, so cells are never padded and every word of a
// cell stands on a line of its own. Rule lines have a fixed size of two "-" per column. The
// header and the footer are passed through Title. A Table is filled once (SetHeader, SetFooter,
// AppendBulk), rendered once, and dropped; it writes straight into the caller's buffer, which
// must outlive it. Tables share nothing, so any number may be drawn at once on several threads.
//
// Memory: a table holds its cell texts and a few words per cell, never a copy per word, and
// refuses (with the text-cap fault) a cell that would make the drawing pass the text cap, as
// soon as the cell arrives.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fileText::htmlXe::tablewriter {

// The lines of a cell, one at a time: its text with every "\n" read as " ", split at every
// " " (empty words kept, so two spaces in a row give an empty line and an empty text one empty
// line). Cells are wrapped at width 0, where the least ragged layout is one word per line.
class CellLines {
 public:
  explicit CellLines(std::string_view text) : text_(text) {}
  // The next line, or nullopt after the last.
  std::optional<std::string_view> Next();

 private:
  std::string_view text_;
  size_t pos_ = 0;
  bool done_ = false;
};

// How many lines CellLines gives: one more than the spaces and line feeds of the text.
size_t LineCount(std::string_view text);

// A header or footer line as printed: "_" becomes " ", a "." becomes " " unless it stands
// between digits or spaces (or the ends of the line), the result is trimmed (a line that was
// not empty keeps one space) and upper-cased. Bytes that are not UTF-8 are kept as they are.
std::string Title(std::string_view line);

// The size of a table once drawn, kept up to date as its cells arrive in any order. Every
// cell only adds to it, so a table found too large while it is collected is too large drawn.
class DrawnSize {
 public:
  explicit DrawnSize(size_t ruleBytes) : rule_(ruleBytes) {}

  void AddHeaderCell(std::string_view text);
  void AddFooterCell(std::string_view text);
  void AddBodyCell(size_t row, std::string_view text);

  // The bytes of the drawing: exact, but for header and footer words that Title rewrites.
  long double Bytes() const;
  // The bytes of the cells' own texts.
  size_t TextBytes() const { return textBytes_; }

  // Throws the text-cap fault when the table, drawn after `before` bytes, would pass the cap.
  void CheckCap(size_t before) const;

  // The layout the drawing follows: lines of the header, the footer and each body row (0 for a
  // row without cells), and the widest row's cell count.
  size_t headerHeight() const { return headerHeight_; }
  size_t footerHeight() const { return footerHeight_; }
  size_t rowHeight(size_t row) const { return row < rows_.size() ? rows_[row].height : 0; }
  size_t columns() const { return columns_; }

 private:
  struct Row {
    size_t cells = 0;
    size_t height = 0;
    size_t lines = 0;  // of all its cells; the cells shorter than the row are padded
  };
  long double rowBytes(const Row& row) const;
  // A cell's text of `lines` lines (LineCount), one word on each.
  void addWords(std::string_view text, size_t lines) {
    textBytes_ += text.size();
    wordBytes_ += text.size() + 1 - lines;
  }

  size_t rule_;
  size_t headerCells_ = 0;
  size_t footerCells_ = 0;
  size_t headerHeight_ = 0;
  size_t footerHeight_ = 0;
  size_t columns_ = 0;
  std::vector<Row> rows_;
  size_t textBytes_ = 0;
  long double bodyRules_ = 0;  // the frames and padding of the body lines
  long double wordBytes_ = 0;  // the words of every cell
};

class Table {
 public:
  // NewWriter: an empty table writing into `out` with `columnRule` as the vertical rule.
  explicit Table(std::string& out, std::string columnRule = "|");

  // Cells are taken by value: callers that are done with them move them in.
  void SetHeader(std::vector<std::string> cells);
  void SetFooter(std::vector<std::string> cells);
  void Append(std::vector<std::string> row);
  void AppendBulk(std::vector<std::vector<std::string>> rows);

  // Writes the top rule, the header with its rule, the body, the bottom rule and the footer
  // with its closing rule.
  void Render();

 private:
  void printLine();
  void printHeading();
  void printRows();
  void printFooter();

  std::string& out_;
  std::string column_;
  DrawnSize size_;
  std::vector<std::string> headers_;
  std::vector<std::string> footers_;
  std::vector<std::vector<std::string>> lines_;
};

inline Table NewWriter(std::string& out) { return Table(out); }

}  // namespace fileText::htmlXe::tablewriter
