// A BIFF5/BIFF8 workbook: the walk over the workbook stream keeps the shared strings, the
// number formats and the sheet list; each sheet is parsed when it is first asked for.
//
// Bounds: the shared-string table holds no more entries than its records hold strings; a
// row prints at most 256 columns; hyperlinks visit and mark at most kMaxLinkWork rows and
// cells in all; sheet parses together read at most twice the stream; cell texts go through
// the text cap. A sheet's work follows the rows its own records name.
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
#include "fileText/xls/Numbers.h"
#include "fileText/xls/ole2/Ole2.h"
#include "platform/charset/Charset.h"
#include "util/CText.h"

namespace fileText::xls {

inline constexpr uint32_t kMaxColumns = 256;
inline constexpr uint64_t kMaxLinkWork = uint64_t(1) << 24;

// One stored cell record: its columns and where its texts lie in the sheet's text buffer.
struct Entry {
  uint16_t firstCol = 0, lastCol = 0;
  uint32_t firstText = 0;  // index of its first text in WorkSheet::starts
  uint32_t textCount = 0;  // texts for firstCol, firstCol + 1, ...
  bool shared = false;     // firstText numbers a shared string of the workbook
};

// A hyperlink's two texts, as indexes in WorkSheet::starts: its description and its target in
// parentheses (empty for a place inside the workbook).
struct Link {
  uint32_t description = 0, target = 0;
};

// A cell of a row that a hyperlink covers.
struct LinkMark {
  uint16_t col = 0;
  uint32_t link = 0;  // index in SheetLinks::links
};

struct Row {
  bool exists = false;            // a record named this row
  uint32_t fcell = 0, lcell = 0;  // columns fcell to lcell - 1 print
  uint32_t links = 0;             // 1 + its index in SheetLinks::rows; 0: no linked cell
  std::vector<Entry> cols;        // by first column, one entry per first column
};

// A sheet's hyperlinks, made with its first one: most sheets have none.
struct SheetLinks {
  std::vector<Link> links;
  std::vector<std::vector<LinkMark>> rows;  // a row's linked cells by column, one per cell
};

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
  std::unique_ptr<SheetLinks> linked;

  // Keeps a text; its index for Entry::firstText.
  uint32_t AddText(std::string_view text);
  // Text number `index` of the buffer.
  std::string_view TextAt(uint32_t index) const;
  // The text of column k of an entry (firstCol <= k <= lastCol); "" when it has none.
  std::string_view Text(const Entry& entry, uint32_t k) const;
  // Column k of a row: the entry stored under k, else the covering entry with the highest
  // first column.
  std::string_view Col(const Row& row, uint32_t k) const;
  // Appends each printed column's text followed by a space, in one pass over the entries. A
  // linked cell shows its own text and then its link's: the description in parentheses when
  // it differs from the cell's text, then the target; a cell without text shows the
  // description in its place.
  void AppendColumns(const Row& row, util::CText& out) const;
  // The bytes the rows print, line feeds included.
  size_t TextSize() const;

 private:
  template <typename Emit>
  void forEachColumn(const Row& row, Emit&& emit) const;
  // Hands the pieces of a cell's text to `put`.
  template <typename Put>
  void cellText(std::string_view own, const LinkMark* mark, Put&& put) const;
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
  std::string_view SharedString(size_t index) const;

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
  uint64_t linkWork_ = 0;  // rows hyperlinks looked at and cells they marked, in all sheets
  uint64_t sheetBytes_ = 0;  // record bytes read by sheet parses, bounded by the stream's size
  bool overlapReported_ = false;
};

}  // namespace fileText::xls
