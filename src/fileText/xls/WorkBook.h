// A BIFF5/BIFF8 workbook: the walk over the workbook stream keeps the shared strings, the
// number formats and the sheet list; each sheet is parsed when it is first asked for.
//
// Bounds: the shared-string table holds no more entries than its records hold strings; a
// row prints at most 256 columns; hyperlinks look at no more rows and cells than LinkBudget
// allows, the further links being left out; a link shows once in each cell of its range that
// holds a value, so its text follows the cell records; sheet parses together read at most
// twice the stream; cell texts go through the text cap. A sheet's work follows the rows its
// own records name.
// Ownership and threads: a WorkBook belongs to one conversion and refers to the source,
// which the caller keeps open.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errorsXe/Error.h"
#include "fileText/xls/Body.h"
#include "fileText/xls/LinkCells.h"
#include "fileText/xls/Numbers.h"
#include "fileText/xls/ole2/Ole2.h"
#include "platform/charset/Charset.h"
#include "util/CText.h"

namespace fileText::xls {

inline constexpr uint32_t kMaxColumns = 256;
// One stored cell record: its columns and where its texts lie in the sheet's text buffer.
struct Entry {
  uint16_t firstCol = 0, lastCol = 0;
  uint32_t firstText = 0;  // index of its first text in WorkSheet::starts
  uint32_t textCount = 0;  // texts for firstCol, firstCol + 1, ...; when `linked`, see there
  bool shared = false;     // firstText numbers a shared string of the workbook
  bool blank = false;      // BLANK or MULBLANK, or where a link over no value shows: no value
  // A one-column entry that a hyperlink gave its text: its own text (textCount bytes) and
  // then the link's target; the link's description is that own text or, unless
  // descriptionIsOwn, empty.
  bool linked = false;
  bool descriptionIsOwn = false;
};

// A cell of a record that covers several columns (MULRK) where a hyperlink shows: the text it
// shows instead of its own. A cell of its own record takes such a text in its entry.
struct LinkedCell {
  uint16_t row = 0, col = 0;
  uint32_t text = 0;  // index in WorkSheet::starts
};

struct Row {
  bool exists = false;            // a record named this row
  bool overlapping = false;       // some of its entries cover the same column
  uint32_t fcell = 0, lcell = 0;  // columns fcell to lcell - 1 print
  uint32_t linked = 0;            // 1 + the index of its first cell in WorkSheet::linked; 0: none
  std::vector<Entry> cols;        // by first column, one entry per first column
};

// Calls `visit(k, entry)` for each column k from `from` to `to` - 1 with the entry that shows
// it: the covering entry with the highest first column, or null.
template <typename Visit>
void ForEachShown(const Row& row, uint32_t from, uint32_t to, Visit&& visit) {
  // Entries come in first-column order; the stack's top is the live entry with the highest
  // first column, and entries that end before the column are dropped for good.
  // A row holds one entry per first column below kMaxColumns, so the stack never outgrows it.
  const Entry* live[kMaxColumns];
  size_t depth = 0;
  auto next = row.cols.begin();
  for (uint32_t k = from; k < to; ++k) {
    for (; next != row.cols.end() && next->firstCol <= k; ++next)
      if (depth < kMaxColumns) live[depth++] = &*next;
    while (depth > 0 && live[depth - 1]->lastCol < k) --depth;
    visit(k, depth == 0 ? nullptr : live[depth - 1]);
  }
}

class WorkBook;

// A sheet's rows with every cell text in one buffer, which the text cap bounds; cells that
// show a shared string refer to the workbook's table instead.
struct WorkSheet {
  const WorkBook* book = nullptr;
  std::string name;
  uint32_t filepos = 0;
  // By row number; rows no record of this sheet named are empty, and the vector may reach
  // past the sheet's own rows (it is handed on from sheet to sheet).
  std::vector<Row> rows;
  std::vector<uint16_t> named;  // the rows records named, in row order once the sheet is parsed
  bool parsed = false;
  std::string texts;
  std::vector<uint32_t> starts;  // where each text begins in `texts`; it ends where the next begins
  std::vector<LinkedCell> linked;  // by row and column

  // Keeps a text; its index for Entry::firstText.
  uint32_t AddText(std::string_view text);
  // Text number `index` of the buffer.
  std::string_view TextAt(uint32_t index) const {
    if (index >= starts.size()) return {};
    const uint32_t end = index + 1 < starts.size() ? starts[index + 1] : static_cast<uint32_t>(texts.size());
    return std::string_view(texts).substr(starts[index], end - starts[index]);
  }
  // The text of column k of an entry (firstCol <= k <= lastCol); "" when it has none.
  std::string_view Text(const Entry& entry, uint32_t k) const;
  // Column k of a row: the entry stored under k, else the covering entry with the highest
  // first column.
  std::string_view Col(const Row& row, uint32_t k) const;
  // Appends each printed column's text followed by a space, in one pass over the entries.
  void AppendColumns(const Row& row, util::CText& out) const;
  // The bytes the rows print, line feeds included.
  size_t TextSize() const;

 private:
  template <typename Emit>
  void forEachColumn(const Row& row, Emit&& emit) const;
};

class WorkBook {
 public:
  struct Opened {
    std::unique_ptr<WorkBook> book;  // set whenever err is not
    errorsXe::Error err;
  };
  // Opens the compound file and walks the workbook stream.
  static Opened OpenReader(ole2::Source& source);

  size_t SheetCount() const { return sheets_.size(); }
  // The sheet, parsed on its first call; null past the last sheet.
  WorkSheet* GetSheet(size_t index);
  // Empties a printed sheet; its memory serves the next sheet parsed.
  void Release(WorkSheet& sheet);

  // A guess at the text of the sheets after `index`, from the text of that sheet (`text`
  // bytes) and the stream bytes each sheet's records take; 0 when nothing follows.
  size_t LaterTextGuess(size_t index, size_t text) const;

  size_t SharedStringCount() const { return sstEnds_.size(); }
  std::string_view SharedString(size_t index) const {
    if (index >= sstEnds_.size()) return {};
    const uint32_t begin = index == 0 ? 0 : sstEnds_[index - 1];
    return std::string_view(sstText_).substr(begin, sstEnds_[index] - begin);
  }

 private:
  WorkBook() = default;
  struct Record {
    uint16_t id = 0;
    uint16_t size = 0;  // the body's size, read or skipped
    std::string body;
  };
  // The next record; bodies of ids `wanted` rejects are skipped unread.
  template <typename Wanted>
  errorsXe::Error next(Record& record, Wanted&& wanted);
  errorsXe::Error walk();
  void readSharedStrings(std::string_view first);
  void parseSheet(WorkSheet& sheet);
  std::string text(Body& body, size_t count);

  std::unique_ptr<ole2::Ole> ole_;
  std::unique_ptr<ole2::StreamReader> rs_;
  bool biff5_ = false;
  platform::charset::Encoding codePage_ = platform::charset::Encoding::kWindows1251;
  NumberFormats formats_;
  std::vector<WorkSheet> sheets_;
  WorkSheet spare_;  // the emptied rows and text buffers of the last released sheet
  std::string sstText_;             // the shared strings one after another
  std::vector<uint32_t> sstEnds_;  // where each one ends in sstText_
  LinkBudget linkBudget_;  // over all sheets
  uint64_t sheetBytes_ = 0;  // record bytes read by sheet parses, bounded by the stream's size
  bool overlapReported_ = false;
};

}  // namespace fileText::xls
