// The hyperlinks of a sheet being parsed: the cells of each link's range that hold a value,
// found by searches among the rows named and the entries of each row, each showing its last
// link. A cell of a record of its own takes its text when the link is read; the others get
// theirs once the sheet is parsed.
//
// Bounds: a link costs the rows and entries of its range that it looks at; the links of a
// workbook together cost no more than LinkBudget allows, and the links after that point are
// left out. Marks for later are kept once per cell, plus those of recent links until the
// next settling.
// Ownership and threads: one LinkCells serves one sheet parse of one conversion.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace fileText::xls {

struct Entry;
struct WorkSheet;

// Rows and entries hyperlinks may look at, and cells they may mark, in one workbook: this
// many, and so many more for each sheet record read. A link costs about three for each cell
// it covers, so links that cover their own cells, however many, stay well below it; many
// links over the same large range reach it.
inline constexpr uint64_t kLinkWorkBase = uint64_t(1) << 22;
inline constexpr uint64_t kLinkWorkPerRecord = 8;

struct LinkBudget {
  uint64_t spent = 0;
  uint64_t records = 0;  // sheet records read so far
  bool exhausted = false;
  // Adds `work`; false once the total passes what the records read so far allow.
  bool Spend(uint64_t work) {
    spent += work;
    exhausted = exhausted || spent > kLinkWorkBase + kLinkWorkPerRecord * records;
    return !exhausted;
  }
};

class LinkCells {
 public:
  explicit LinkCells(LinkBudget& budget) : budget_(budget) {}

  enum class Placed {
    kInCells,  // it shows in the cells of its range that hold a value
    kNowhere,  // no cell of its range holds one: the caller gives it a cell (MarkLast)
    kLeftOut,  // the budget ran out: it shows nowhere and the cells keep their own text
  };
  // A link over rows firstRow to lastRow and columns firstCol to lastCol (below kMaxColumns)
  // of `sheet`. Its rows are found among sheet.named when `rowsInOrder` says those are in
  // ascending order, else by number below `rowsEnd`. `target` is the address in parentheses
  // (empty for a place inside the workbook). Unless it is left out, the link adds a text to
  // the sheet, what its first cell shows, and one for each other cell that shows another.
  Placed Add(WorkSheet& sheet, bool rowsInOrder, uint32_t rowsEnd, uint16_t firstRow, uint16_t lastRow,
             uint16_t firstCol, uint16_t lastCol, std::string_view description, std::string_view target);
  // The link added last shows in that cell.
  void MarkLast(uint16_t row, uint16_t col);
  // A cell record was read: once links have marked cells, each linked cell's text is then
  // checked against what the cell shows at the end.
  void CellAdded() { cellsAfterLinks_ = cellsAfterLinks_ || !marks_.empty(); }
  // A record replaces `entry`: when a link gave it its text, the link goes on showing in the
  // cell, after the new record's text.
  void Replacing(uint16_t row, const Entry& entry);
  // Gives each cell marked for later its text: its own text, the description in parentheses
  // where the two differ (in its place where the cell has no text), then the target. A cell of
  // a record of its own takes it in its entry; a cell of a record over several columns gets it
  // in sheet.linked.
  void Finish(WorkSheet& sheet);

 private:
  // A cell marked for later, or the link added last, and where the link's text lies: made
  // for the first cell the link was given, it is what that cell shows before the target
  // (`prefix` bytes), then the target. Other cells that show the same share it; the
  // description lies within it for the cells that need it alone.
  struct Mark {
    uint16_t row = 0, col = 0;
    uint32_t text = 0;         // WorkSheet::starts; a cell's later link has the higher one
    uint32_t prefix = 0;
    uint32_t description = 0;  // its size, and kInParentheses when it stands so before the target
  };
  static constexpr uint32_t kInParentheses = uint32_t(1) << 31;
  static constexpr uint32_t kFirstCell = uint32_t(1) << 30;  // the cell its link's text was made for
  static constexpr uint32_t kSizeBits = kFirstCell - 1;      // sizes are within the text cap
  static uint32_t Key(const Mark& m) { return uint32_t(m.row) << 16 | m.col; }
  // A cell a link covers, while the link is read.
  struct Cell {
    uint16_t row = 0, col = 0;
    Entry* entry = nullptr;  // its one-column entry, when a record of its own gave it
  };

  template <typename Visit>
  bool forEachValue(WorkSheet& sheet, uint16_t row, uint32_t first, uint32_t last, Visit&& visit);
  // Gives a cell of its own record, whose own text is `own`, the link's text now, when its
  // entry can hold what it needs later (the cell's own text first, then the target); false
  // when it cannot.
  bool take(WorkSheet& sheet, Entry& entry, const Mark& link, std::string_view own, std::string_view description,
            std::string_view target);
  void put(const Mark& m);
  // A linked cell's text made anew; its own text, the description and the target.
  uint32_t rebuilt(WorkSheet& sheet, std::string_view own, std::string_view description, std::string_view target);
  void settle();

  LinkBudget& budget_;
  std::vector<Cell> cells_;  // the cells of the link being read
  // A deque: its memory grows by pieces, never by a copy of all the marks.
  std::deque<Mark> marks_;
  Mark last_;  // the link added last, for MarkLast
  bool sorted_ = true;   // the marks are in row and column order, one per cell
  bool cellsAfterLinks_ = false;  // cell records came after a link marked cells
  size_t settled_ = 0;   // marks after the last settling
  std::string scratch_;  // a linked cell's text being made
};

}  // namespace fileText::xls
