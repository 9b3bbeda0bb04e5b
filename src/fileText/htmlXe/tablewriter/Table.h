// Draws a table of texts as plain-text lines framed by "+", "-" and column rules.
//
// Nothing is measured: every column is 0 wide, so cells are never padded and every word of a
// cell stands on a line of its own. Rule lines have a fixed size of two "-" per column. The
// header and the footer are passed through Title. A Table is filled once (SetHeader, SetFooter,
// AppendBulk), rendered once, and dropped; it writes straight into the caller's buffer, which
// must outlive it. Tables share nothing, so any number may be drawn at once on several threads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fileText::htmlXe::tablewriter {

// The lines of a cell: its text with every "\n" read as " ", split at every " " (empty words
// kept, so two spaces in a row give an empty line and an empty text one empty line). Cells are
// wrapped at width 0, where the least ragged layout is one word per line, so it is built
// directly.
std::vector<std::string> WrapString(std::string_view text);

// A header or footer line as printed: "_" becomes " ", a "." becomes " " unless it stands
// between digits or spaces (or the ends of the line), the result is trimmed (a line that was
// not empty keeps one space) and upper-cased. Bytes that are not UTF-8 are kept as they are.
std::string Title(std::string_view line);

class Table {
 public:
  // NewWriter: an empty table writing into `out` with `columnRule` as the vertical rule.
  explicit Table(std::string& out, std::string columnRule = "|");

  void SetHeader(const std::vector<std::string>& cells);
  void SetFooter(const std::vector<std::string>& cells);
  void Append(const std::vector<std::string>& row);
  void AppendBulk(const std::vector<std::vector<std::string>>& rows);

  // Writes the top rule, the header with its rule, the body, the bottom rule and the footer
  // with its closing rule. Throws a RuntimeFault when the drawing would pass the text cap.
  void Render();

 private:
  using Cell = std::vector<std::string>;

  void noteColumns(size_t count);
  void checkSize() const;
  void printLine();
  void printHeading();
  void printRows();
  void printFooter();

  std::string& out_;
  std::string column_;
  std::vector<Cell> headers_;
  std::vector<Cell> footers_;
  std::vector<std::vector<Cell>> lines_;
  std::vector<size_t> rowHeights_;
  size_t headerHeight_ = 0;
  size_t footerHeight_ = 0;
  size_t columns_ = 0;
};

inline Table NewWriter(std::string& out) { return Table(out); }

}  // namespace fileText::htmlXe::tablewriter
