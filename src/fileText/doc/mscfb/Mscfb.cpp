/*
 * Reads streams out of a compound binary file through a Source that reads at byte offsets, either
 * a file descriptor behind a read window or bytes in memory. Reader::New runs the header, DIFAT,
 * directory, mini stream and tree steps in that order, each using what the one before stored, and
 * lists every reachable directory entry as a File carrying the index of its parent storage. A File
 * finds its data by following its sector chain in the FAT, or for streams under 4096 bytes in the
 * mini FAT through the mini stream, growing a cached chain only as far as a read needs. Reads are
 * planned as runs of contiguous source bytes before any byte is read, and chains and counts are
 * held to the number of sectors the file holds. Each File points back at its Reader, which must
 * outlive it.
 */
#include "fileText/doc/mscfb/Mscfb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "platform/binary/Cursor.h"
#include "util/Text.h"
#include "util/Unicode.h"

namespace fileText::doc::mscfb {

// Every container error reads "mscfb: " + message + "; " + a number, the value or offset that
// failed the check.
errorsXe::Error MakeError(std::string_view message, int64_t value) {
  return errorsXe::Error::Plain("mscfb: " + std::string(message) + "; " + std::to_string(value));
}

// One shared EOF error; IsEOF matches by message, so any error worded exactly "EOF" counts, while
// MakeError's prefixed errors never do.
const errorsXe::Error& EndOfFile() {
  static const errorsXe::Error eof = errorsXe::Error::Plain("EOF");
  return eof;
}

bool IsEOF(const errorsXe::Error& err) { return err && err.message() == "EOF"; }

namespace {

constexpr uint64_t kSignature = 0xE11AB1A1E011CFD0ULL;
// Streams shorter than this live in the mini stream in 64-byte units, longer ones in whole sectors
// (File::mini).
constexpr uint32_t kMiniCutoff = 4096;
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 128;

errorsXe::Error capacityError(uint64_t capacity) {
  return MakeError("stream larger than the file can hold", static_cast<int64_t>(capacity));
}

// Printable: Unicode general categories L, M, N, P, S, or the space.
bool printable(uint16_t unit) {
  if (unit == 0x20) return true;
  return util::IsLetterMarkNumberPunctuationOrSymbol(unit);
}

std::string utf16Name(const uint16_t* units, size_t count) {
  std::string out;
  util::ForEachUtf16CodePoint(
      count, [&](size_t k) { return units[k]; }, [&](char32_t cp) { util::AppendUtf8(out, cp); });
  return out;
}

}  // namespace

// size_ is set only when the descriptor is valid, fstat succeeds and the file is not empty.
FdSource::FdSource(int fd) : fd_(fd) {
  struct stat st;
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size > 0) size_ = static_cast<uint64_t>(st.st_size);
}

IoResult FdSource::ReadAt(char* buf, size_t len, uint64_t off) {
  // Invalid descriptors and reads over a quarter of the window go straight to pread and leave the
  // window as it is.
  if (fd_ < 0 || len > kWindowBytes / 4) return readDirect(buf, len, off);
  // Written so nothing wraps: off - windowOff_ is taken only once off is at or past the window's
  // start, and the request must end inside the bytes the window holds.
  const bool inside = off >= windowOff_ && off - windowOff_ <= windowLen_ && len <= windowLen_ - (off - windowOff_);
  if (!inside) {
    // A small file needs no full window: filling one costs more than the file's own reads.
    size_t want = kWindowBytes;
    // For a 10,000-byte file, a 512-byte read at 9,000 fills only the 1,000 bytes left; when off
    // is at or past the known size a whole window is asked for.
    if (size_ > off) want = std::max<size_t>(len, static_cast<size_t>(std::min<uint64_t>(kWindowBytes, size_ - off)));
    // Allocated once and never cleared: only the bytes read into it are ever looked at.
    if (!window_) window_.reset(new char[kWindowBytes]);
    // The window is refilled from off itself, so at is 0 after a refill; reaching the end of the
    // file during the fill just leaves a shorter window.
    IoResult fill = readDirect(window_.get(), want, off);
    windowLen_ = fill.n;
    windowOff_ = off;
    // A failure other than the end of the file is the read's own.
    if (fill.err && !IsEOF(fill.err)) {
      windowLen_ = 0;
      return readDirect(buf, len, off);
    }
  }
  IoResult r;
  const uint64_t at = off - windowOff_;
  // The bytes the window holds from at on, at most len; fewer than len means the file ended there,
  // and the count comes back with EOF.
  r.n = std::min<uint64_t>(len, windowLen_ - std::min<uint64_t>(at, windowLen_));
  if (r.n) std::memcpy(buf, window_.get() + at, r.n);
  if (r.n < len) r.err = EndOfFile();
  return r;
}

// A failed open leaves fd -1, so every read fails with "invalid argument" instead of the
// constructor failing.
FileSource::FileSource(const std::string& path) : FdSource(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

FileSource::~FileSource() {
  if (fd() >= 0) ::close(fd());
}

IoResult FdSource::readDirect(char* buf, size_t len, uint64_t off) {
  IoResult r;
  if (fd_ < 0) {
    r.err = errorsXe::Error::Plain("invalid argument");
    return r;
  }
  while (r.n < len) {
    // pread takes a signed offset, so a position past INT64_MAX is treated as the end of the file.
    if (off + r.n > static_cast<uint64_t>(INT64_MAX)) {
      r.err = EndOfFile();
      return r;
    }
    ssize_t got = ::pread(fd_, buf + r.n, len - r.n, static_cast<off_t>(off + r.n));
    // Interrupted reads are retried; on any other failure or at the end of the file the bytes read
    // so far stay counted in r.n.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      r.err = errorsXe::Error::Plain(std::strerror(errno));
      return r;
    }
    if (got == 0) {
      r.err = EndOfFile();
      return r;
    }
    r.n += static_cast<size_t>(got);
  }
  return r;
}

// Copies what the bytes hold from off on; a read reaching past them returns that count with EOF,
// and an off at or past the end gives 0 and EOF.
IoResult MemorySource::ReadAt(char* buf, size_t len, uint64_t off) {
  IoResult r;
  if (off < bytes_.size()) {
    r.n = std::min<uint64_t>(len, bytes_.size() - off);
    std::memcpy(buf, bytes_.data() + off, r.n);
  }
  if (r.n < len) r.err = EndOfFile();
  return r;
}

// ---- Reader -----------------------------------------------------------------------------

Reader::Opened Reader::New(Source& source) {
  // Each step reads what the one before stored: the sector size, then the FAT sector list, then
  // the directory, whose first entry roots the mini stream, then the tree. The first failure ends
  // it and no reader is returned.
  Opened out;
  std::unique_ptr<Reader> r(new Reader(source));
  r->buf_.assign(kHeaderSize, '\0');
  errorsXe::Error err = r->setHeader();
  // The header is read with a 512-byte buffer; 4096-byte sectors need it grown before any sector
  // is read whole.
  if (!err && r->buf_.size() < r->sectorSize_) r->buf_.assign(r->sectorSize_, '\0');
  if (!err) err = r->setDifats();
  if (!err) err = r->setDirEntries();
  if (!err) err = r->setMiniStream();
  if (!err) err = r->traverse();
  if (err) {
    out.err = std::move(err);
    return out;
  }
  out.reader = std::move(r);
  return out;
}

errorsXe::Error Reader::readAt(uint64_t off, size_t len) {
  // Every read lands in the shared buf_, and a short read fails here since the source reports it
  // as EOF.
  if (len > buf_.size()) return MakeError("read length greater than read buffer", static_cast<int64_t>(len));
  IoResult r = ra_.ReadAt(buf_.data(), len, off);
  if (r.err) return MakeError(r.err.message(), static_cast<int64_t>(off));
  return {};
}

// Sectors after the header's slot, a partial last one counted: 5220 bytes with 512-byte sectors
// give ceil(4708 / 512) = 10; a file no larger than one sector has none.
uint64_t Reader::fileSectors() const {
  uint64_t size = ra_.Size();
  if (size <= sectorSize_) return 0;
  return (size - sectorSize_ + sectorSize_ - 1) / sectorSize_;
}

errorsXe::Error Reader::setHeader() {
  if (auto err = readAt(0, kHeaderSize)) return err;
  platform::binary::Cursor c(buf_);
  uint64_t signature = platform::binary::Cursor(c.bytesAt(0, 8)).u64();
  if (signature != kSignature) return MakeError("bad signature", static_cast<int64_t>(signature));
  header_.majorVersion = c.u16At(26);
  header_.sectorShift = c.u16At(30);
  // Only 512- and 4096-byte sectors are accepted; a FAT sector holds one 32-bit entry per 4 bytes,
  // 128 or 1024.
  if (header_.sectorShift != 9 && header_.sectorShift != 12)
    return MakeError("illegal sector size", header_.sectorShift);
  sectorSize_ = 1u << header_.sectorShift;
  entriesPerSector_ = sectorSize_ / 4;
  const uint64_t e = entriesPerSector_;
  header_.numFatSectors = c.u32At(44);
  header_.directorySectorLoc = c.u32At(48);
  header_.miniFatSectorLoc = c.u32At(60);
  header_.numMiniFatSectors = c.u32At(64);
  header_.difatSectorLoc = c.u32At(68);
  header_.numDifatSectors = c.u32At(72);
  const uint64_t numDifat = header_.numDifatSectors, numFat = header_.numFatSectors;
  // The DIFAT entries, 109 in the header plus e - 1 per DIFAT sector, may not outrun the FAT
  // sectors by a whole DIFAT sector: with e = 128, one DIFAT sector needs at least 109 FAT
  // sectors, since 127 + 109 > numFat + 127 otherwise.
  if (numDifat != 0 && numDifat * (e - 1) + 109 > numFat + e - 1)
    return MakeError("num DIFATs exceeds FAT sectors", header_.numDifatSectors);
  if (header_.numMiniFatSectors != 0 && header_.numMiniFatSectors > numFat * (sectorSize_ / 64))
    return MakeError("num mini FATs exceeds FAT sectors", header_.numFatSectors);
  // Counts that size lists must fit in the file before anything is sized from them.
  if (numDifat > fileSectors()) return MakeError("num DIFATs exceeds file sectors", header_.numDifatSectors);
  if (header_.numMiniFatSectors > fileSectors())
    return MakeError("num mini FATs exceeds file sectors", header_.numMiniFatSectors);
  // The header's own 109 FAT sector locations from byte 76, unused ones kept as the values the
  // file holds.
  header_.difats.reserve(109);
  for (size_t k = 0; k < 109; ++k) header_.difats.push_back(c.u32At(76 + 4 * k));
  return {};
}

errorsXe::Error Reader::setDifats() {
  if (header_.numDifatSectors == 0) return {};
  const uint32_t e = entriesPerSector_;
  // Bounded, since numDifatSectors was checked against the file's sector count.
  header_.difats.reserve(109 + static_cast<size_t>(header_.numDifatSectors) * (e - 1));
  uint32_t s = header_.difatSectorLoc;
  // Each DIFAT sector adds e - 1 FAT sector locations and names the next DIFAT sector in its last
  // entry; the loop runs by the header's count, not to an end marker, so a looping chain only
  // repeats entries.
  for (uint32_t k = 0; k < header_.numDifatSectors; ++k) {
    if (auto err = readAt((static_cast<uint64_t>(s) + 1) * sectorSize_, sectorSize_))
      return MakeError("error setting DIFAT(" + err.message() + ")", s);
    platform::binary::Cursor c(std::string_view(buf_).substr(0, sectorSize_));
    for (uint32_t j = 0; j + 1 < e; ++j) header_.difats.push_back(c.u32At(4 * j));
    s = c.u32At(4 * (e - 1));
  }
  return {};
}

// The sector after s in its chain: entry s % e of FAT sector s / e, found through the DIFAT list,
// or through the mini FAT list for mini chains. With e = 128 and s = 300, it is entry 44, byte
// 176, of the third listed sector.
Reader::Next Reader::findNext(uint32_t s, bool mini) {
  Next out;
  const uint32_t e = entriesPerSector_;
  const std::vector<uint32_t>& table = mini ? header_.miniFatLocs : header_.difats;
  const uint32_t k = s / e;
  if (k >= table.size()) {
    out.err = MakeError(mini ? "minisector index is outside miniFAT range" : "FAT index is outside DIFAT range", k);
    return out;
  }
  const uint64_t sectorOff = (static_cast<uint64_t>(table[k]) + 1) * sectorSize_;
  const uint64_t off = sectorOff + static_cast<uint64_t>(s % e) * 4;
  // One table sector is cached, keyed by its file sector, so FAT and mini FAT lookups share it; a
  // failed fill leaves it invalid, and the next call tries the read again.
  if (!cacheValid_ || cachedTableSector_ != table[k]) {
    tableCache_.resize(sectorSize_);
    IoResult whole = ra_.ReadAt(tableCache_.data(), sectorSize_, sectorOff);
    cacheValid_ = !whole.err;
    cachedTableSector_ = table[k];
  }
  if (cacheValid_) {
    out.sector = platform::binary::Cursor(tableCache_).u32At((s % e) * 4);
    return out;
  }
  // The whole sector is not there (a truncated file): the one entry may still be.
  if (auto err = readAt(off, 4)) {
    out.err = MakeError("bad read finding next sector (" + err.message() + ")", static_cast<int64_t>(off));
    return out;
  }
  out.sector = platform::binary::Cursor(std::string_view(buf_).substr(0, 4)).u32At(0);
  return out;
}

// Reads the directory chain into direntries_ in the order entries appear, 4 entries of 128 bytes
// per 512-byte sector or 32 per 4096-byte one.
errorsXe::Error Reader::setDirEntries() {
  const uint64_t limit = fileSectors();
  uint64_t sectorsRead = 0;
  std::unordered_set<uint32_t> revisited;
  uint32_t s = header_.directorySectorLoc;
  while (s != kEndOfChain) {
    // A chain of distinct sectors cannot be longer than the file; more means it loops.
    if (++sectorsRead > limit) return MakeError("directory entries sector cycle", s);
    if (auto err = readAt((static_cast<uint64_t>(s) + 1) * sectorSize_, sectorSize_))
      return MakeError("directory entries read error (" + err.message() + ")",
                       static_cast<int64_t>((static_cast<uint64_t>(s) + 1) * sectorSize_));
    platform::binary::Cursor sector(std::string_view(buf_).substr(0, sectorSize_));
    for (size_t slot = 0; slot < sectorSize_ / kEntrySize; ++slot) {
      platform::binary::Cursor c = sector.sub(kEntrySize);
      DirEntry d;
      DirectoryEntryFields& f = d.fields;
      uint16_t raw[32];
      for (size_t k = 0; k < 32; ++k) raw[k] = c.u16At(2 * k);
      f.nameLength = c.u16At(64);
      f.objectType = c.u8At(66);
      f.color = c.u8At(67);
      f.leftSibID = c.u32At(68);
      f.rightSibID = c.u32At(72);
      f.childID = c.u32At(76);
      f.clsid.DataA = c.u32At(80);
      f.clsid.DataB = c.u16At(84);
      f.clsid.DataC = c.u16At(86);
      for (size_t k = 0; k < 8; ++k) f.clsid.DataD[k] = c.u8At(88 + k);
      f.stateBits = c.u32At(96);
      f.create = {c.u32At(100), c.u32At(104)};
      f.modify = {c.u32At(108), c.u32At(112)};
      f.startingSectorLoc = c.u32At(116);
      f.streamSize = platform::binary::Cursor(c.bytesAt(120, 8)).u64();
      // nameLength counts bytes including the terminating unit; 4 to 64 bytes make a name, so
      // "WordDocument" has 26 and count is 12 units. A leading unit that is not printable is kept
      // in initial and left out of the name.
      if (f.nameLength >= 4 && f.nameLength <= 64) {
        d.initial = raw[0];
        size_t count = f.nameLength / 2 - 1;
        size_t first = printable(raw[0]) ? 0 : 1;
        d.name = utf16Name(raw + first, count - first);
      }
      // Only streams (type 2) get a size; below major version 4 only the low 32 bits of the size
      // field count.
      if (f.objectType == 2)
        d.size = header_.majorVersion < 4 ? static_cast<int64_t>(f.streamSize & 0xFFFFFFFFULL)
                                          : static_cast<int64_t>(f.streamSize);
      direntries_.push_back(std::move(d));
    }
    Next n = findNext(s, false);
    if (n.err) return MakeError("directory entries error finding sector (" + n.err.message() + ")", 0);
    // Forward steps are always taken; a step back is taken once per target sector, and a step to s
    // itself or back to a sector already stepped back to is a cycle. The sector count above bounds
    // everything else.
    if (n.sector > s) {
      s = n.sector;
    } else if (n.sector < s && revisited.insert(n.sector).second) {
      s = n.sector;
    } else {
      return MakeError("directory entries sector cycle", n.sector);
    }
  }
  // An empty list means the chain began at the end marker; setMiniStream reads entry 0 and relies
  // on this check.
  if (direntries_.empty()) return MakeError("directory has no entries", header_.directorySectorLoc);
  return {};
}

// Without a mini stream, miniFatLocs and miniStreamLocs stay empty, so a mini File has Capacity 0
// and any read of one with data fails.
errorsXe::Error Reader::setMiniStream() {
  const DirEntry& root = direntries_[0];
  if (root.fields.startingSectorLoc == kEndOfChain || header_.miniFatSectorLoc == kEndOfChain ||
      header_.numMiniFatSectors == 0)
    return {};
  uint32_t s = header_.miniFatSectorLoc;
  header_.miniFatLocs.reserve(header_.numMiniFatSectors);
  header_.miniFatLocs.push_back(s);
  // The mini FAT's sectors form a chain in the regular FAT, followed for exactly numMiniFatSectors
  // steps.
  for (uint32_t k = 1; k < header_.numMiniFatSectors; ++k) {
    Next n = findNext(s, false);
    if (n.err) return MakeError("setting mini stream (" + n.err.message() + ")", s);
    s = n.sector;
    header_.miniFatLocs.push_back(s);
  }
  const uint64_t limit = fileSectors();
  s = root.fields.startingSectorLoc;
  // The mini stream is the root entry's own chain in the regular FAT; it may not hold more sectors
  // than the file.
  while (s != kEndOfChain) {
    if (header_.miniStreamLocs.size() >= limit)
      return MakeError("mini stream chain longer than the file", static_cast<int64_t>(limit));
    header_.miniStreamLocs.push_back(s);
    Next n = findNext(s, false);
    if (n.err) return MakeError("setting mini stream (" + n.err.message() + ")", 0);
    s = n.sector;
  }
  return {};
}

// Lists each entry reachable from the root through its sibling tree in order: left siblings, the
// entry, its children, then right siblings. A File's Parent is the files_ index of the storage
// whose child tree holds it.
errorsXe::Error Reader::traverse() {
  // An explicit stack in place of recursion: any depth up to the number of entries works.
  struct Frame {
    uint32_t k;
    int64_t parent;
    int stage;
  };
  std::vector<Frame> stack{{0, -1, 0}};
  uint64_t counter = 0;
  errorsXe::Error recorded;
  const uint64_t count = direntries_.size();
  while (!stack.empty()) {
    // f is never used after a push_back below, which may move the frames; each push is followed by
    // continue.
    Frame& f = stack.back();
    const uint32_t k = f.k;
    const int64_t parent = f.parent;
    if (f.stage == 0) {
      // More visits than entries means an entry is reached twice; the error is recorded and the
      // frame dropped, so the walk still ends and New then fails.
      if (++counter > count) {
        recorded = MakeError("traversal counter overflow", k);
        stack.pop_back();
        continue;
      }
      if (k >= count) {
        recorded = MakeError("illegal traversal index", k);
        stack.pop_back();
        continue;
      }
      f.stage = 1;
      if (direntries_[k].fields.leftSibID != kNoStream) {
        stack.push_back({direntries_[k].fields.leftSibID, parent, 0});
        continue;
      }
    }
    if (f.stage == 1) {
      const DirEntry& d = direntries_[k];
      File file;
      file.r_ = this;
      file.fields_ = d.fields;
      file.Name = d.name;
      file.Initial = d.initial;
      file.Size = d.size;
      file.Parent = parent;
      files_.push_back(std::move(file));
      f.stage = 2;
      if (d.fields.childID != kNoStream) {
        // The root's children take the root's own parent, -1, which is how root-level streams are
        // told apart; other children point at the File just added.
        int64_t inner = k == 0 ? parent : static_cast<int64_t>(files_.size()) - 1;
        stack.push_back({d.fields.childID, inner, 0});
        continue;
      }
    }
    const uint32_t right = direntries_[k].fields.rightSibID;
    stack.pop_back();
    if (right != kNoStream) stack.push_back({right, parent, 0});
  }
  return recorded;
}

// Compares code point by code point after simple uppercasing, and both names must end together:
// "worddocument" matches "WordDocument", "WordDoc" does not.
bool EntryNameIs(std::string_view entryName, std::string_view name) {
  // Units outside the basic plane are surrogates to the format and never change case.
  auto upper = [](char32_t cp) { return cp > 0xFFFF ? cp : util::SimpleUpper(cp); };
  size_t i = 0, j = 0;
  while (i < entryName.size() && j < name.size())
    if (upper(util::NextCodePoint(entryName, i)) != upper(util::NextCodePoint(name, j))) return false;
  return i == entryName.size() && j == name.size();
}

// Names of the storages above f, outermost first, without f's own name. The root's name never
// appears, as its children carry -1, and the loop ends because a Parent is always an index below
// the entry's own.
std::vector<std::string> Reader::Path(const File& f) const {
  std::vector<std::string> path;
  for (int64_t p = f.Parent; p >= 0 && static_cast<size_t>(p) < files_.size(); p = files_[p].Parent)
    path.push_back(files_[p].Name);
  std::reverse(path.begin(), path.end());
  return path;
}

// The source offset of sector u, or of minisector u as 64-byte slot u % q of mini stream sector u
// / q. With 512-byte sectors q is 8, and minisector 19 lies at byte 192 of the third mini stream
// sector.
Reader::Offset Reader::unitOffset(uint32_t u, bool mini) const {
  Offset out;
  if (!mini) {
    out.off = (static_cast<uint64_t>(u) + 1) * sectorSize_;
    return out;
  }
  const uint32_t q = sectorSize_ / 64;
  const uint32_t j = u / q;
  if (j >= header_.miniStreamLocs.size()) {
    out.err = MakeError("minisector number is outside minisector range", j);
    return out;
  }
  out.off = (static_cast<uint64_t>(header_.miniStreamLocs[j]) + 1) * sectorSize_ + static_cast<uint64_t>(u % q) * 64;
  return out;
}

// ---- File -------------------------------------------------------------------------------

errorsXe::Error File::underlyingError(const errorsXe::Error& err, uint64_t at) {
  return MakeError("underlying reader fail (" + err.message() + ")", static_cast<int64_t>(at));
}

// A Size of zero or below counts as mini too.
bool File::mini() const { return Size < kMiniCutoff; }

uint64_t File::unit() const { return mini() ? 64 : r_->sectorSize_; }

// The most bytes a chain can reach, every sector of the mini stream or of the file; chain growth
// and reads are held to it.
uint64_t File::Capacity() const {
  if (mini()) return static_cast<uint64_t>(r_->header_.miniStreamLocs.size()) * r_->sectorSize_;
  return r_->fileSectors() * r_->sectorSize_;
}

// chain_ grows only as far as index asks, one table lookup per step; a failed lookup is kept in
// chainErr_ and returned by every later call that must grow. With 10 file sectors of 512 bytes,
// maxIndex is 10 and the chain holds at most 11 entries.
File::Link File::chain(uint64_t index) {
  if (chain_.empty()) chain_.push_back(fields_.startingSectorLoc);
  // One entry past the last unit the file holds: reads look one step ahead after a full unit.
  const uint64_t maxIndex = Capacity() / unit();
  while (chain_.size() <= index) {
    if (chainErr_) return {0, chainErr_};
    if (chain_.size() > maxIndex) return {0, capacityError(Capacity())};
    Reader::Next n = r_->findNext(chain_.back(), mini());
    if (n.err) {
      chainErr_ = n.err;
      return {0, chainErr_};
    }
    chain_.push_back(n.sector);
  }
  return {chain_[index], {}};
}

// Turns the n bytes from i_ into source byte ranges, merging units that lie back to back. With
// 512-byte units, i_ 700 and n 1000: 324 bytes from byte 188 of unit 1, all 512 of unit 2, then
// 164 of unit 3.
errorsXe::Error File::planRuns(uint64_t n, std::vector<Run>& runs) {
  runs.clear();
  const uint64_t u = unit();
  uint64_t idx = static_cast<uint64_t>(i_) / u;
  const uint64_t rem = static_cast<uint64_t>(i_) % u;
  auto addRun = [&runs](uint64_t off, uint64_t len) {
    if (!runs.empty() && runs.back().off + runs.back().len == off)
      runs.back().len += len;
    else
      runs.push_back({off, len});
  };
  const bool isMini = mini();
  uint64_t covered = 0;
  bool done = false;
  Link cur;
  if (rem > 0) {
    cur = chain(idx);
    if (cur.err) return cur.err;
    Reader::Offset o = r_->unitOffset(cur.sector, isMini);
    if (o.err) return o.err;
    addRun(o.off + rem, std::min(u - rem, n));
    // The request ends inside the first unit, so no further chain step is needed.
    if (n < u - rem) {
      done = true;
    } else {
      cur = chain(++idx);
      if (cur.err) return cur.err;
      covered = u - rem;
      if (covered == n)
        done = true;
      else if (cur.sector == kEndOfChain)
        return MakeError("unexpected early end of chain", kEndOfChain);
    }
  } else if (n > 0) {
    cur = chain(idx);
    if (cur.err) return cur.err;
  }
  while (!done && covered < n) {
    const uint64_t left = n - covered;
    Reader::Offset o = r_->unitOffset(cur.sector, isMini);
    if (o.err) return o.err;
    if (left < u) {
      addRun(o.off, left);
      break;
    }
    addRun(o.off, u);
    cur = chain(++idx);
    if (cur.err) return cur.err;
    // An exact fit stops after looking up the next unit, which is never read.
    if (left == u) break;
    covered += u;
  }
  // Checked after the runs so that the chain's own faults are reported first.
  if (static_cast<uint64_t>(i_) + n > Capacity()) return capacityError(Capacity());
  return {};
}

IoResult File::Read(char* buf, size_t len) {
  IoResult out;
  // Reads from i_ up to Size, moving i_ by the bytes read; a request past Size returns what was
  // there with EOF.
  if (Size <= 0 || i_ >= Size) {
    out.err = EndOfFile();
    return out;
  }
  const uint64_t n = std::min<uint64_t>(len, static_cast<uint64_t>(Size - i_));
  std::vector<Run> runs;
  if (auto err = planRuns(n, runs)) {
    out.err = std::move(err);
    return out;
  }
  size_t at = 0;
  for (const Run& run : runs) {
    IoResult got = r_->ra_.ReadAt(buf + at, run.len, run.off);
    // i_ moves only past the bytes read, and the error carries where this run began in the read,
    // not where it failed.
    if (got.err) {
      i_ += static_cast<int64_t>(at + got.n);
      out.n = at + got.n;
      out.err = underlyingError(got.err, at);
      return out;
    }
    at += run.len;
  }
  i_ += static_cast<int64_t>(n);
  out.n = n;
  if (n < len) out.err = EndOfFile();
  return out;
}

// Hands the range to sink in order, in pieces of at most 64 KiB, without moving i_. The whole
// range must lie inside Size and Capacity, and the chain is planned through Seek and planRuns
// first, so a broken chain fails before sink is called.
errorsXe::Error File::ReadPiecesAt(int64_t off, uint64_t len, const std::function<void(std::string_view)>& sink) {
  if (auto err = CheckReadAt(off, len)) return err;
  const int64_t saved = i_;
  SeekResult s = Seek(off, 0);
  std::vector<Run> runs;
  errorsXe::Error err = s.err ? s.err : planRuns(len, runs);
  i_ = saved;
  if (err) return err;
  // Pieces small enough for the source's read window, so a stream costs few system calls
  // and no buffer of its own size.
  constexpr uint64_t kPieceBytes = 64 * 1024;
  // One buffer serves every piece, so a view given to sink is valid only during that call.
  std::unique_ptr<char[]> piece(new char[static_cast<size_t>(std::min(len, kPieceBytes)) + 1]);
  uint64_t at = 0;  // where the run begins in the range, as a whole read reports it
  for (const Run& run : runs) {
    for (uint64_t done = 0; done < run.len;) {
      const size_t n = static_cast<size_t>(std::min(run.len - done, kPieceBytes));
      IoResult got = r_->ra_.ReadAt(piece.get(), n, run.off + done);
      if (got.err) return underlyingError(got.err, at);
      sink(std::string_view(piece.get(), n));
      done += n;
    }
    at += run.len;
  }
  return {};
}

// Follows the chain from byte from over m more bytes without reading data, so a seek meets the
// same chain errors a read would. With 512-byte units, from 100 and m 2000: 412 bytes end unit 0,
// then 3 whole units reach chain index 4.
errorsXe::Error File::walk(int64_t from, int64_t m) {
  const uint64_t u = unit();
  uint64_t idx = static_cast<uint64_t>(from) / u;
  const uint64_t rem = static_cast<uint64_t>(from) % u;
  const uint64_t mm = static_cast<uint64_t>(m);
  uint64_t covered = 0;
  if (rem > 0) {
    if (mm < u - rem) return {};
    Link cur = chain(++idx);
    if (cur.err) return cur.err;
    covered = u - rem;
    if (covered == mm) return {};
    if (cur.sector == kEndOfChain) return MakeError("unexpected early end of chain", kEndOfChain);
  }
  // The whole units left are one jump along the indexed chain; the index stops at the first
  // failed step, so the error is the one a step-by-step walk meets.
  const uint64_t steps = (mm - covered) / u;
  if (steps > 0) {
    Link cur = chain(idx + steps);
    if (cur.err) return cur.err;
  }
  return {};
}

File::SeekResult File::Seek(int64_t offset, int whence) {
  // 128-bit arithmetic keeps i_ + offset and Size - offset from overflowing; error messages clamp
  // the target to 64 bits.
  __int128 target;
  switch (whence) {
    case 0:
      target = offset;
      break;
    case 1:
      target = static_cast<__int128>(i_) + offset;
      break;
    case 2:
      target = static_cast<__int128>(Size) - offset;
      break;
    default:
      return {0, MakeError("invalid whence", whence)};
  }
  if (target < 0)
    return {i_, MakeError("can't seek before start of File", target < INT64_MIN ? INT64_MIN : static_cast<int64_t>(target))};
  // Only positions below Size can be sought, so seeking to Size itself fails.
  if (target >= Size)
    return {i_, MakeError("can't seek past File length", target > INT64_MAX ? INT64_MAX : static_cast<int64_t>(target))};
  const int64_t t = static_cast<int64_t>(target);
  if (t == i_) return {i_, {}};
  // i_ moves before the walk, so a failed forward seek still leaves i_ at the target.
  if (t > i_) {
    const int64_t from = i_;
    i_ = t;
    return {i_, walk(from, t - from)};
  }
  const uint64_t rem = static_cast<uint64_t>(i_) % unit();
  // t is in i_'s unit when it is at most rem bytes back, so no walk is needed: with 512-byte
  // units, i_ 1100 (rem 76) and t 1050. Otherwise the chain is walked again from the start.
  if (rem >= static_cast<uint64_t>(i_ - t)) {
    i_ = t;
    return {i_, {}};
  }
  i_ = t;
  return {i_, walk(0, t)};
}

// Reads at off and puts i_ back whether the read works or not; a failed seek returns no bytes.
IoResult File::ReadAt(char* buf, size_t len, int64_t off) {
  const int64_t saved = i_;
  SeekResult s = Seek(off, 0);
  if (s.err) {
    i_ = saved;
    return {0, s.err};
  }
  IoResult r = Read(buf, len);
  i_ = saved;
  return r;
}

// Checks a range without reading: off must be inside Size, the part up to Size inside Capacity,
// and a range running past Size gives EOF.
errorsXe::Error File::CheckReadAt(int64_t off, uint64_t len) const {
  if (off < 0) return MakeError("can't seek before start of File", off);
  if (off >= Size) return MakeError("can't seek past File length", off);
  const uint64_t n = std::min<uint64_t>(len, static_cast<uint64_t>(Size - off));
  if (static_cast<uint64_t>(off) + n > Capacity()) return capacityError(Capacity());
  if (n < len) return EndOfFile();
  return {};
}

}  // namespace fileText::doc::mscfb
