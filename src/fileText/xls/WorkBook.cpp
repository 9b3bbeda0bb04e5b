#include "fileText/xls/WorkBook.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "errorsXe/Fault.h"
#include "fileText/TextReader.h"

namespace fileText::xls {

namespace {

namespace Id {
constexpr uint16_t kFormula = 0x0006, kEof = 0x000A, kDateMode = 0x0022, kFilePass = 0x002F, kContinue = 0x003C,
                   kCodePage = 0x0042, kBoundSheet = 0x0085, kMulRk = 0x00BD, kMulBlank = 0x00BE, kRString = 0x00D6,
                   kXf = 0x00E0, kSst = 0x00FC, kLabelSst = 0x00FD, kHyperlink = 0x01B8, kBlank = 0x0201,
                   kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205, kString = 0x0207, kRow = 0x0208,
                   kArray = 0x0221, kDimensions = 0x0200, kTable = 0x0236, kRk = 0x027E, kFormat = 0x041E, kSharedFormula = 0x04BC,
                   kBof = 0x0809;
}

bool WorkbookLevel(uint16_t id) {
  switch (id) {
    case Id::kBof:
    case Id::kDateMode:
    case Id::kCodePage:
    case Id::kBoundSheet:
    case Id::kXf:
    case Id::kFormat:
    case Id::kSst:
    case Id::kFilePass:
      return true;
    default:
      return false;
  }
}

bool SheetLevel(uint16_t id) {
  switch (id) {
    case Id::kFormula:
    case Id::kString:
    case Id::kMulRk:
    case Id::kMulBlank:
    case Id::kLabelSst:
    case Id::kHyperlink:
    case Id::kBlank:
    case Id::kNumber:
    case Id::kLabel:
    case Id::kRString:
    case Id::kBoolErr:
    case Id::kRow:
    case Id::kRk:
    case Id::kDimensions:
      return true;
    default:
      return false;
  }
}

std::string ErrorText(uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "";
  }
}

platform::charset::Encoding BiffCodePage(uint16_t value) {
  using platform::charset::Encoding;
  if (value == 0x8000) return Encoding::kMacintosh;
  if (value == 0x8001) return Encoding::kWindows1252;
  if (auto e = platform::charset::FromCodePage(value)) {
    // A BIFF5 string is bytes; a UTF-16 or UTF-8 mark here says nothing usable about them.
    if (*e != Encoding::kUtf16Le && *e != Encoding::kUtf16Be && *e != Encoding::kUtf8) return *e;
  }
  return Encoding::kWindows1251;
}

// The logical stream of an SST and its CONTINUE records: fields read straight across record
// boundaries, while characters that cross one restart with a fresh option byte. The records
// are read from the workbook stream one at a time as the reading reaches them, so the table's
// raw bytes are never held whole.
class SstStream {
 public:
  // Where a CONTINUE record's body lies in the workbook stream.
  struct Piece {
    uint64_t offset = 0;
    uint16_t size = 0;
  };
  // `first` is the SST's body, `continues` the CONTINUE records that carry it on, read from `in`.
  SstStream(std::string_view first, std::vector<Piece> continues, ole2::StreamReader& in)
      : in_(in), pieces_(std::move(continues)), record_(first) {
    size_t at = first.size();
    bounds_.reserve(pieces_.size());
    for (const Piece& piece : pieces_) {
      bounds_.push_back(at);
      at += piece.size;
    }
    size_ = at;
  }

  size_t size() const { return size_; }
  size_t remaining() const { return size_ - pos_; }
  uint32_t u8() { return take(1); }
  uint32_t u16() { return take(2); }
  uint32_t u32() { return take(4); }
  void skip(uint64_t n) { pos_ += static_cast<size_t>(std::min<uint64_t>(n, remaining())); }

  // Appends `count` characters to `out` as UTF-8.
  void Characters(size_t count, bool wide, std::string& out) {
    // Characters that begin a record after a header that ended the one before get their own
    // option byte too.
    if (count > 0 && std::binary_search(bounds_.begin(), bounds_.end(), pos_) && pos_ < size_)
      wide = (u8() & 0x01) != 0;
    while (count > 0 && pos_ < size_) {
      const size_t end = segmentEnd();
      const size_t width = wide ? 2 : 1;
      const size_t units = std::min(count, (end - pos_) / width);
      const std::string_view bytes = view(units * width);
      if (wide) AppendUtf16Le(out, bytes);
      else AppendLatin1(out, bytes);
      pos_ += units * width;
      count -= units;
      if (count == 0) break;
      pos_ = end;  // a unit cut by the boundary is dropped
      if (pos_ >= size_) break;
      wide = (u8() & 0x01) != 0;
    }
  }

 private:
  // Makes the record that holds the byte at `at` the current one (records are read in order).
  void reach(size_t at) {
    while (at >= recordStart_ + record_.size() && next_ < bounds_.size()) {
      recordStart_ = bounds_[next_];
      const Piece& piece = pieces_[next_++];
      own_.resize(piece.size);
      const ole2::IoResult got = in_.ReadAt(own_.data(), piece.size, piece.offset);
      // Only a failing source cuts a body the stream holds: its missing bytes read as zeros.
      if (got.n < piece.size) std::fill(own_.begin() + static_cast<std::ptrdiff_t>(got.n), own_.end(), '\0');
      record_ = own_;
    }
  }
  // `n` bytes from the position, all inside the current record.
  std::string_view view(size_t n) {
    if (n == 0) return {};
    reach(pos_);
    return record_.substr(pos_ - recordStart_, n);
  }
  uint32_t take(size_t n) {
    if (remaining() < n) {
      pos_ = size_;
      return 0;
    }
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k, ++pos_) {
      reach(pos_);
      v |= uint32_t(static_cast<uint8_t>(record_[pos_ - recordStart_])) << (8 * k);
    }
    return v;
  }
  size_t segmentEnd() const {
    auto it = std::upper_bound(bounds_.begin(), bounds_.end(), pos_);
    return it == bounds_.end() ? size_ : *it;
  }

  ole2::StreamReader& in_;
  std::vector<Piece> pieces_;
  std::vector<size_t> bounds_;  // where each CONTINUE's bytes begin in the logical stream
  size_t size_ = 0;
  size_t pos_ = 0;
  std::string_view record_;  // the current record's bytes
  size_t recordStart_ = 0;
  size_t next_ = 0;  // the next CONTINUE to read
  std::string own_;
};

}  // namespace

uint32_t WorkSheet::AddText(std::string_view text) {
  CheckTextSize(texts.size() + text.size());
  starts.push_back(static_cast<uint32_t>(texts.size()));
  texts += text;
  return static_cast<uint32_t>(starts.size() - 1);
}

std::string_view WorkSheet::Text(const Entry& e, uint32_t k) const {
  if (e.textCount == 0) return {};
  if (e.shared) return book && k == e.firstCol ? book->SharedString(e.firstText) : std::string_view();
  const uint32_t i = k - e.firstCol;
  if (i >= e.textCount) return {};
  return TextAt(e.firstText + i);
}

std::string_view WorkSheet::Col(const Row& row, uint32_t k) const {
  auto it = std::upper_bound(row.cols.begin(), row.cols.end(), k,
                             [](uint32_t col, const Entry& e) { return col < e.firstCol; });
  while (it != row.cols.begin()) {
    --it;
    if (it->firstCol <= k && k <= it->lastCol) return Text(*it, k);
  }
  return {};
}

template <typename Emit>
void WorkSheet::forEachColumn(const Row& row, Emit&& emit) const {
  auto own = [&](uint32_t k, const Entry* entry) { return entry ? Text(*entry, k) : std::string_view(); };
  if (row.linked == 0 || row.linked > linked.size()) {
    ForEachShown(row, row.fcell, row.lcell, [&](uint32_t k, const Entry* entry) { emit(own(k, entry)); });
    return;
  }
  // The row's linked cells lie together, by column.
  auto cell = linked.begin() + (row.linked - 1);
  const uint16_t index = cell->row;
  ForEachShown(row, row.fcell, row.lcell, [&](uint32_t k, const Entry* entry) {
    while (cell != linked.end() && cell->row == index && cell->col < k) ++cell;
    const bool shows = cell != linked.end() && cell->row == index && cell->col == k;
    emit(shows ? TextAt(cell->text) : own(k, entry));
  });
}

void WorkSheet::AppendColumns(const Row& row, util::CText& out) const {
  forEachColumn(row, [&](std::string_view text) {
    out += text;
    out += ' ';
  });
}

size_t WorkSheet::TextSize() const {
  size_t size = 0;
  for (const uint16_t index : named) {
    forEachColumn(rows[index], [&](std::string_view text) { size += text.size() + 1; });
    ++size;
  }
  return size;
}

void WorkBook::Release(WorkSheet& sheet) {
  // Emptied but kept: the next sheet fills the same memory instead of touching new pages.
  // Only the rows this sheet named hold anything, so only they are emptied.
  for (const uint16_t index : sheet.named) {
    Row& row = sheet.rows[index];
    row.exists = false;
    row.overlapping = false;
    row.fcell = row.lcell = 0;
    row.linked = 0;
    row.cols.clear();
  }
  sheet.named.clear();
  sheet.texts.clear();
  sheet.starts.clear();
  if (sheet.rows.capacity() >= spare_.rows.capacity()) std::swap(spare_.rows, sheet.rows);
  if (sheet.named.capacity() >= spare_.named.capacity()) std::swap(spare_.named, sheet.named);
  if (sheet.texts.capacity() >= spare_.texts.capacity()) std::swap(spare_.texts, sheet.texts);
  if (sheet.starts.capacity() >= spare_.starts.capacity()) std::swap(spare_.starts, sheet.starts);
  std::vector<Row>().swap(sheet.rows);
  std::vector<uint16_t>().swap(sheet.named);
  std::string().swap(sheet.texts);
  std::vector<uint32_t>().swap(sheet.starts);
  std::vector<LinkedCell>().swap(sheet.linked);
}

template <typename Wanted>
errorsXe::Error WorkBook::next(Record& record, Wanted&& wanted) {
  char header[4];
  ole2::IoResult got = rs_->Read(header, sizeof header);
  if (got.err) return got.err;
  platform::binary::Cursor c(std::string_view(header, sizeof header));
  record.id = c.u16();
  const uint16_t size = record.size = c.u16();
  if (!wanted(record.id)) {
    record.body.clear();
    (void)rs_->Seek(size, 1);
    return {};
  }
  record.body.resize(size);
  got = rs_->Read(record.body.data(), size);
  // A body cut short ends the walk: read as zeros it would overwrite cell A1.
  if (got.n < size) return got.err ? got.err : doc::mscfb::EndOfFile();
  return {};
}

std::string WorkBook::text(Body& body, size_t count) { return body.String(count, biff5_, codePage_); }

WorkBook::Opened WorkBook::OpenReader(ole2::Source& source) {
  Opened opened;
  ole2::Ole::Opened ole = ole2::Ole::Open(source);
  if (ole.err) {
    opened.err = ole.err;
    return opened;
  }
  ole2::Ole::Listing listing = ole.ole->ListDir();
  if (listing.err) {
    opened.err = listing.err;
    return opened;
  }
  std::vector<std::string> names;
  for (const ole2::File& f : listing.files) {
    ole2::NameResult name = ole2::Name(f);
    if (name.err) {
      opened.err = name.err;
      return opened;
    }
    names.push_back(std::move(name.name));
  }
  // The root's own children first: a workbook embedded deeper in the tree must not win.
  std::vector<bool> topLevel(listing.files.size(), false);
  std::map<uint32_t, size_t> byIndex;
  for (size_t i = 0; i < listing.files.size(); ++i) byIndex[listing.files[i].index] = i;
  const ole2::File* root = nullptr;
  for (size_t i = 0; i < listing.files.size(); ++i)
    if (doc::mscfb::EntryNameIs(names[i], "Root Entry")) root = &listing.files[i];
  if (root) {
    std::vector<uint32_t> stack{root->Child};
    std::vector<bool> seen(listing.files.size(), false);
    while (!stack.empty()) {
      auto it = byIndex.find(stack.back());
      stack.pop_back();
      if (it == byIndex.end() || seen[it->second]) continue;
      seen[it->second] = topLevel[it->second] = true;
      stack.push_back(listing.files[it->second].Left);
      stack.push_back(listing.files[it->second].Right);
    }
  }
  // Entry names compare without regard to case: some writers store "WORKBOOK" or "BOOK".
  auto choose = [&](bool onlyTopLevel) -> const ole2::File* {
    const ole2::File* chosen = nullptr;
    for (size_t i = 0; i < listing.files.size(); ++i)
      if (doc::mscfb::EntryNameIs(names[i], "Book") && (!onlyTopLevel || topLevel[i])) chosen = &listing.files[i];
    if (chosen) return chosen;
    for (size_t i = 0; i < listing.files.size(); ++i)
      if (doc::mscfb::EntryNameIs(names[i], "Workbook") && (!onlyTopLevel || topLevel[i])) return &listing.files[i];
    return nullptr;
  };
  const ole2::File* workbook = choose(true);
  if (!workbook) workbook = choose(false);
  if (!workbook) {
    opened.err = errorsXe::Error::Plain("the compound file holds no workbook stream");
    return opened;
  }
  ole2::File noRoot;
  noRoot.Sstart = ole2::kEndOfChain;
  ole2::Ole::Stream stream = ole.ole->OpenFile(*workbook, root ? *root : noRoot);
  if (stream.err) {
    opened.err = stream.err;
    return opened;
  }
  std::unique_ptr<WorkBook> book(new WorkBook());
  book->ole_ = std::move(ole.ole);
  book->rs_ = std::move(stream.reader);
  if (errorsXe::Error err = book->walk()) {
    opened.err = err;
    return opened;
  }
  opened.book = std::move(book);
  return opened;
}

// A read error after the first record ends the walk quietly and the text is made from what
// was read; a first record that cannot be read or is no BOF, or an encrypted workbook, is an
// error.
errorsXe::Error WorkBook::walk() {
  Record record;
  if (errorsXe::Error err = next(record, WorkbookLevel))
    return errorsXe::Error::Plain("the workbook stream's first record cannot be read: " + err.message());
  // Whatever else the stream holds, without its opening BOF it is not a workbook we know.
  if (record.id != Id::kBof || record.size == 0)
    return errorsXe::Error::Plain("expected a BOF record at the start of the workbook stream");
  for (bool more = true; more; more = !next(record, WorkbookLevel)) {
    Body body(record.body);
    switch (record.id) {
      case Id::kBof:
        // The version field alone decides: older BIFF8 writers store an 8-byte BOF.
        if (body.Fixed(2).u16() != 0x0600) biff5_ = true;
        break;
      case Id::kFilePass:
        return errorsXe::Error::Plain("the workbook is encrypted");
      case Id::kDateMode:
        formats_.system1904 = body.Fixed(2).u16() == 1;
        break;
      case Id::kCodePage:
        codePage_ = BiffCodePage(body.Fixed(2).u16());
        break;
      case Id::kBoundSheet: {
        platform::binary::Cursor c = body.Fixed(7);
        WorkSheet sheet;
        sheet.filepos = c.u32();
        c.skip(2);  // visibility and sheet type: every sheet is read the same way
        sheet.name = text(body, c.u8());
        sheets_.push_back(std::move(sheet));
        break;
      }
      case Id::kXf:
        formats_.xfFormats.push_back(body.Fixed(4).u16At(2));
        break;
      case Id::kFormat: {
        // BIFF5 counts the format text in one byte, BIFF8 in two.
        platform::binary::Cursor c = body.Fixed(biff5_ ? 3 : 4);
        const uint16_t index = c.u16();
        const size_t count = biff5_ ? c.u8() : c.u16();
        formats_.Add(index, text(body, count));
        break;
      }
      case Id::kSst:
        readSharedStrings(record.body);
        break;
      default:
        break;
    }
  }
  return {};
}

// The SST goes on in the CONTINUE records that follow it before the next workbook-level record
// (other records between them are passed over). Their places are found from the headers alone;
// the strings are then read straight into the table, record by record, and the walk resumes
// where the finding stopped.
void WorkBook::readSharedStrings(std::string_view first) {
  std::vector<SstStream::Piece> pieces;
  uint64_t at = rs_->Position();
  const uint64_t end = rs_->Size();
  char header[4];
  while (!rs_->ReadAt(header, sizeof header, at).err) {
    platform::binary::Cursor c(std::string_view(header, sizeof header));
    const uint16_t id = c.u16(), size = c.u16();
    // A record that the stream cannot hold whole ends the walk there, as the walk would.
    if (WorkbookLevel(id) || size > end - at - 4) break;
    if (id == Id::kContinue) pieces.push_back({at + 4, size});
    at += 4u + size;
  }
  SstStream in(first, std::move(pieces), *rs_);
  in.u32();  // total references, not needed
  const uint32_t count = in.u32();
  // Each string takes at least three bytes (count and option byte).
  const size_t most = std::min<size_t>(count, in.remaining() / 3);
  sstText_.clear();
  sstEnds_.clear();
  sstEnds_.reserve(most);
  // UTF-8 takes at most twice the bytes of the characters it comes from; pages of the room
  // that the text never reaches are never touched.
  sstText_.reserve(std::min<size_t>(size_t(2) * in.size(), kMaxTextBytes));
  while (sstEnds_.size() < most && in.remaining() >= 3) {
    const size_t chars = in.u16();
    const uint8_t option = static_cast<uint8_t>(in.u8());
    const uint32_t runs = option & 0x08 ? in.u16() : 0;
    const uint32_t extension = option & 0x04 ? in.u32() : 0;
    if (!biff5_) in.Characters(chars, option & 0x01, sstText_);
    CheckTextSize(sstText_.size());
    sstEnds_.push_back(static_cast<uint32_t>(sstText_.size()));
    in.skip(uint64_t(runs) * 4);
    in.skip(extension);
  }
  sstEnds_.resize(most, static_cast<uint32_t>(sstText_.size()));
  (void)rs_->Seek(static_cast<int64_t>(at), 0);
}

size_t WorkBook::LaterTextGuess(size_t index, size_t text) const {
  if (index + 1 >= sheets_.size()) return 0;
  std::vector<uint64_t> starts;
  for (const WorkSheet& sheet : sheets_) starts.push_back(sheet.filepos);
  std::sort(starts.begin(), starts.end());
  // A sheet's records run from its position to the next sheet's, or to the stream's end.
  auto span = [&](const WorkSheet& sheet) -> uint64_t {
    auto it = std::upper_bound(starts.begin(), starts.end(), uint64_t(sheet.filepos));
    const uint64_t end = it == starts.end() ? rs_->Size() : *it;
    return end > sheet.filepos ? end - sheet.filepos : 0;
  };
  uint64_t later = 0;
  for (size_t k = index + 1; k < sheets_.size(); ++k) later += span(sheets_[k]);
  const uint64_t own = std::max<uint64_t>(span(sheets_[index]), 1);
  // Text per record byte as in this sheet and a quarter more (longer numbers further down
  // print more per record), never more than twice the bytes still to come. Room too large
  // costs nothing: it is never touched.
  const uint64_t guess = uint64_t(text) * later / own;
  return static_cast<size_t>(std::min<uint64_t>(guess + guess / 4, 2 * later));
}

WorkSheet* WorkBook::GetSheet(size_t index) {
  if (index >= sheets_.size()) return nullptr;
  WorkSheet& sheet = sheets_[index];
  if (!sheet.parsed) parseSheet(sheet);
  return &sheet;
}

namespace {

// The sheet's rows as records fill them.
class SheetBuilder {
 public:
  SheetBuilder(WorkSheet& sheet, LinkBudget& budget) : sheet_(sheet), links_(budget) {}

  // Once per cell record: kept inline, which the compiler would not do by itself here.
  [[gnu::always_inline]] Row& row(uint16_t index) {
    if (index >= sheet_.rows.size()) sheet_.rows.resize(size_t(index) + 1);
    Row& r = sheet_.rows[index];
    if (!r.exists) {
      if (!sheet_.named.empty() && index < sheet_.named.back()) inOrder_ = false;
      sheet_.named.push_back(index);
      end_ = std::max<uint32_t>(end_, uint32_t(index) + 1);
    }
    r.exists = true;
    return r;
  }

  void add(uint16_t rowIndex, const Entry& entry) {
    links_.CellAdded();
    store(rowIndex, entry);
  }

  void store(uint16_t rowIndex, const Entry& entry) {
    if (entry.firstCol >= kMaxColumns) return;  // a row never prints past its 256th column
    Row& r = row(rowIndex);
    if (r.lcell <= entry.lastCol) r.lcell = std::min<uint32_t>(uint32_t(entry.lastCol) + 1, kMaxColumns);
    // The ROW record, written before its cells, tells how many to expect; a small cap keeps
    // a lying one cheap.
    if (r.cols.empty() && r.lcell > r.fcell) r.cols.reserve(std::min<uint32_t>(r.lcell - r.fcell, 16));
    // Records come mostly in column order, so this is an append; a later record replaces.
    // Entries that share a column mark the row for the links' search.
    if (r.cols.empty() || r.cols.back().firstCol < entry.firstCol) {
      if (!r.cols.empty() && r.cols.back().lastCol >= entry.firstCol) r.overlapping = true;
      r.cols.push_back(entry);
      return;
    }
    auto it = std::lower_bound(r.cols.begin(), r.cols.end(), entry.firstCol,
                               [](const Entry& e, uint16_t col) { return e.firstCol < col; });
    const auto next = it + (it->firstCol == entry.firstCol ? 1 : 0);
    if ((it != r.cols.begin() && std::prev(it)->lastCol >= entry.firstCol) ||
        (next != r.cols.end() && next->firstCol <= entry.lastCol))
      r.overlapping = true;
    if (next != it) {
      links_.Replacing(rowIndex, *it);
      *it = entry;
    } else {
      r.cols.insert(it, entry);
    }
  }

  void cell(uint16_t rowIndex, uint16_t col, std::string_view text, bool blank = false) {
    if (col >= kMaxColumns) return;
    add(rowIndex, oneColumn(col, text, blank));
  }

  // Shared string `index` of the workbook; "" past the table.
  void sharedCell(uint16_t rowIndex, uint16_t col, uint32_t index, size_t tableSize) {
    if (index >= tableSize) return cell(rowIndex, col, "");
    if (col >= kMaxColumns) return;
    Entry e;
    e.firstCol = e.lastCol = col;
    e.firstText = index;
    e.textCount = 1;
    e.shared = true;
    add(rowIndex, e);
  }

  // One text per column from `first`, covering columns up to `last`; blank cells have none.
  void multi(uint16_t rowIndex, uint16_t first, uint16_t last, const std::vector<std::string>& texts, bool blank) {
    if (first >= kMaxColumns) return;
    Entry e;
    e.firstCol = first;
    e.lastCol = last;
    e.firstText = static_cast<uint32_t>(sheet_.starts.size());
    for (const std::string& t : texts) sheet_.AddText(t);
    e.textCount = static_cast<uint32_t>(texts.size());
    e.blank = blank;
    add(rowIndex, e);
  }

  // A hyperlink over a range shows in each cell of the range that records gave a value, each
  // once however large the range; a range without any such cell shows it once, in its first
  // cell. The cells' texts are made when the sheet is parsed (finish).
  void link(uint16_t firstRow, uint16_t lastRow, uint16_t firstCol, uint16_t lastCol, std::string_view description,
            std::string_view target) {
    if (firstCol >= kMaxColumns) return;
    const uint16_t last = static_cast<uint16_t>(std::min<uint32_t>(lastCol, kMaxColumns - 1));
    if (links_.Add(sheet_, inOrder_, end_, firstRow, lastRow, firstCol, last, description, target) !=
        LinkCells::Placed::kNowhere)
      return;
    // A blank cell of its own, which changes what no other cell shows.
    store(firstRow, oneColumn(firstCol, "", true));
    links_.MarkLast(firstRow, firstCol);
  }

  void rowInfo(uint16_t index, uint16_t fcell, uint16_t lcell) {
    Row& r = row(index);
    r.fcell = fcell;
    r.lcell = std::min<uint32_t>(lcell, kMaxColumns);
  }

  // Puts the named rows in row order for printing and gives each linked cell its text.
  void finish() {
    if (!inOrder_) std::sort(sheet_.named.begin(), sheet_.named.end());
    links_.Finish(sheet_);
  }

 private:
  // An entry of one column holding `text`.
  Entry oneColumn(uint16_t col, std::string_view text, bool blank) {
    Entry e;
    e.firstCol = e.lastCol = col;
    e.firstText = sheet_.AddText(text);
    e.textCount = 1;
    e.blank = blank;
    return e;
  }

  WorkSheet& sheet_;
  LinkCells links_;
  bool inOrder_ = true;  // named rows came in ascending order so far
  uint32_t end_ = 0;     // one past the highest row named
};

// UTF-16 units counted by a 32-bit length, the last one (the terminating zero) dropped; read
// whole or, when the body holds fewer, as nothing.
std::string LinkString(Body& body) {
  const uint32_t units = body.Fixed(4).u32();
  if (units == 0) return {};
  if (uint64_t(units) * 2 > body.remaining()) {
    body.Take(body.remaining());
    return {};
  }
  const std::string_view bytes = body.Take(size_t(units) * 2);
  return platform::charset::Utf16LeToUtf8(bytes.substr(0, bytes.size() - 2));
}

}  // namespace

namespace {

constexpr uint64_t kUrlMonikerHigh = 0xE0C9EA79F9BACE11ULL, kUrlMonikerLow = 0x8C8200AA004BA90BULL;
constexpr uint64_t kFileMonikerHigh = 0x0303000000000000ULL, kFileMonikerLow = 0xC000000000000046ULL;

uint64_t BigEndian64(platform::binary::Cursor& c) {
  uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v = (v << 8) | c.u8();
  return v;
}

struct LinkText {
  bool isUrl = false;
  std::string description, url, path;
};

// What a hyperlink record names: its description and address, or a file's Unicode path.
LinkText HyperlinkText(Body& body) {
  const uint32_t flags = body.Fixed(4).u32();
  LinkText link;
  std::string &description = link.description, &url = link.url, &path = link.path;
  bool& isUrl = link.isUrl;
  if (flags & 0x14) description = LinkString(body);
  if (flags & 0x80) (void)LinkString(body);  // target frame
  if (flags & 0x01) {
    platform::binary::Cursor id = body.Fixed(16);
    const uint64_t high = BigEndian64(id), low = BigEndian64(id);
    if (high == kUrlMonikerHigh && low == kUrlMonikerLow) {
      isUrl = true;
      const uint32_t length = body.Fixed(4).u32();
      if (length <= body.remaining()) {
        std::string_view bytes = body.Take(length & ~1u);
        size_t units = 0;
        while (units * 2 < bytes.size() && (bytes[units * 2] || bytes[units * 2 + 1])) ++units;
        url = platform::charset::Utf16LeToUtf8(bytes.substr(0, units * 2));
      } else {
        body.Take(body.remaining());
      }
    } else if (high == kFileMonikerHigh && low == kFileMonikerLow) {
      body.Fixed(2);  // up-level count
      const uint32_t shortLength = body.Fixed(4).u32();
      if (shortLength <= body.remaining()) body.Take(shortLength);
      else body.Take(body.remaining());
      body.Fixed(24);
      const uint32_t extra = body.Fixed(4).u32();
      if (extra != 0) {
        const uint32_t bytes = body.Fixed(4).u32();
        body.Fixed(2);
        if (bytes <= body.remaining()) path = platform::charset::Utf16LeToUtf8(body.Take(bytes & ~1u));
      }
    }
  }
  return link;
}

}  // namespace

void WorkBook::parseSheet(WorkSheet& sheet) {
  sheet.parsed = true;
  sheet.book = this;
  // Rows left by a released sheet are all empty: they print nothing unless a record names them.
  std::swap(sheet.rows, spare_.rows);
  std::swap(sheet.named, spare_.named);
  std::swap(sheet.texts, spare_.texts);
  std::swap(sheet.starts, spare_.starts);
  (void)rs_->Seek(sheet.filepos, 0);
  SheetBuilder build(sheet, linkBudget_);
  Record record;
  int depth = 0;  // BOF/EOF nesting: a chart inside the sheet has its own pair
  // The cell of a FORMULA whose text result the next STRING record holds.
  struct PendingFormula {
    bool waiting = false;
    uint16_t row = 0, col = 0;
    void reset() { waiting = false; }
    explicit operator bool() const { return waiting; }
  } formula;
  for (;;) {
    if (errorsXe::Error err = next(record, [&](uint16_t id) { return id == Id::kBof || id == Id::kEof || SheetLevel(id); })) {
      std::fprintf(stderr, "%s\n", err.message().c_str());
      break;
    }
    // Sheets of an undamaged workbook lie apart; sheets that all point at one place would
    // read the stream once each.
    sheetBytes_ += 4u + record.size;
    ++linkBudget_.records;
    if (sheetBytes_ > 2 * rs_->Size() + 65536) {
      if (!overlapReported_) std::fprintf(stderr, "%s\n", "sheets overlap: the rest of the sheets is not read");
      overlapReported_ = true;
      break;
    }
    const uint16_t id = record.id;
    if (id == Id::kBof) {
      ++depth;
      continue;
    }
    if (id == Id::kEof) {
      if (depth <= 1) break;
      --depth;
      continue;
    }
    if (depth > 1) continue;  // an embedded substream's records are not the sheet's
    // A STRING belongs to the FORMULA before it, shared-formula and array records between.
    if (id != Id::kString && id != Id::kSharedFormula && id != Id::kArray && id != Id::kTable && id != Id::kFormula)
      formula.reset();
    Body body(record.body);
    switch (id) {
      case Id::kFormula: {
        formula.reset();
        platform::binary::Cursor c = body.Fixed(20);
        const uint16_t row = c.u16(), col = c.u16(), xf = c.u16();
        platform::binary::Cursor result(c.bytes(8));
        if (result.u16At(6) != 0xFFFF) {
          result.seek(0);
          build.cell(row, col, formats_.Text(Number{result.f64(), false}, xf));
          break;
        }
        switch (result.u8At(0)) {
          case 0:
            formula = PendingFormula{true, row, col};
            break;
          case 1:
            build.cell(row, col, result.u8At(2) ? "TRUE" : "FALSE");
            break;
          case 2:
            build.cell(row, col, ErrorText(result.u8At(2)));
            break;
          default:
            build.cell(row, col, "");
            break;
        }
        break;
      }
      case Id::kString:
        if (formula) {
          const size_t count = body.Fixed(2).u16();
          build.cell(formula.row, formula.col, text(body, count));
          formula.reset();
        }
        break;
      case Id::kMulRk:
      case Id::kMulBlank: {
        const size_t size = record.body.size();
        const size_t width = id == Id::kMulRk ? 6 : 2;
        if (size < 6 || (size - 6) / width == 0) break;  // no entries: nothing to show
        platform::binary::Cursor c(record.body);
        const uint16_t row = c.u16(), first = c.u16();
        const uint16_t last = c.u16At(size - 2);
        if (last < first) break;
        const size_t count = (size - 6) / width;
        std::vector<std::string> texts(count);
        for (size_t k = 0; k < count && id == Id::kMulRk; ++k) {
          const uint16_t xf = c.u16();
          texts[k] = formats_.Text(FromRk(c.u32()), xf);
        }
        build.multi(row, first, last, texts, id == Id::kMulBlank);
        break;
      }
      case Id::kLabelSst: {
        platform::binary::Cursor c = body.Fixed(10);
        const uint16_t row = c.u16(), col = c.u16();
        c.u16();
        const uint32_t index = c.u32();
        build.sharedCell(row, col, index, SharedStringCount());
        break;
      }
      case Id::kHyperlink: {
        platform::binary::Cursor c = body.Fixed(8);
        const uint16_t firstRow = c.u16(), lastRow = c.u16(), firstCol = c.u16(), lastCol = c.u16();
        body.Fixed(20);  // class identifier and stream version
        if (lastCol < firstCol || lastRow < firstRow) break;
        LinkText link = HyperlinkText(body);
        // The address or path follows the cell's text in parentheses; a link to a place in the
        // workbook without a description adds nothing.
        std::string target;
        if (link.isUrl) target = "(" + link.url + ")";
        else if (!link.path.empty()) target = "(" + link.path + ")";
        if (!link.description.empty() || !target.empty())
          build.link(firstRow, lastRow, firstCol, lastCol, link.description, target);
        break;
      }
      case Id::kBlank: {
        platform::binary::Cursor c = body.Fixed(6);
        const uint16_t row = c.u16(), col = c.u16();
        build.cell(row, col, "", true);
        break;
      }
      case Id::kBoolErr: {
        platform::binary::Cursor c = body.Fixed(8);
        const uint16_t row = c.u16(), col = c.u16();
        c.u16();
        const uint8_t value = c.u8(), isError = c.u8();
        build.cell(row, col, isError ? ErrorText(value) : value ? "TRUE" : "FALSE");
        break;
      }
      case Id::kNumber: {
        platform::binary::Cursor c = body.Fixed(14);
        const uint16_t row = c.u16(), col = c.u16(), xf = c.u16();
        build.cell(row, col, formats_.Text(Number{c.f64(), false}, xf));
        break;
      }
      case Id::kRk: {
        platform::binary::Cursor c = body.Fixed(10);
        const uint16_t row = c.u16(), col = c.u16(), xf = c.u16();
        build.cell(row, col, formats_.Text(FromRk(c.u32()), xf));
        break;
      }
      case Id::kLabel:
      case Id::kRString: {
        platform::binary::Cursor c = body.Fixed(8);
        const uint16_t row = c.u16(), col = c.u16();
        c.u16();
        const size_t count = c.u16();
        build.cell(row, col, text(body, count));
        break;
      }
      case Id::kRow: {
        platform::binary::Cursor c = body.Fixed(16);
        const uint16_t index = c.u16(), fcell = c.u16(), lcell = c.u16();
        build.rowInfo(index, fcell, lcell);
        break;
      }
      case Id::kDimensions: {
        // Room for the rows the sheet says it uses, so the row table is not moved as it grows;
        // only room: rows still come into being by their own records.
        const uint32_t rows = biff5_ ? body.Fixed(4).u16At(2) : body.Fixed(8).u32At(4);
        sheet.rows.reserve(std::min<uint32_t>(rows, 65536));
        break;
      }
      default:
        break;
    }
  }
  build.finish();
}

}  // namespace fileText::xls
