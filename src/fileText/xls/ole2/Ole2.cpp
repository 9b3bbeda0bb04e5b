/*
 * Gives the workbook reader its own access to a compound file. Open checks the 512-byte header,
 * then buildTables fills secId_ from the header's table slots and the extension chain, and fills
 * ssecId_ from the chain that secId_ gives it. ListDir reads the directory as a stream over its
 * chain. OpenFile returns a StreamReader over file sectors, or over the root entry's mini stream
 * for short streams. A StreamReader maps each offset through its chain and reads at most one
 * sector per step.
 */
#include "fileText/xls/ole2/Ole2.h"

#include <algorithm>
#include <cstring>

#include "platform/binary/Cursor.h"
#include "platform/charset/Charset.h"

namespace fileText::xls::ole2 {

namespace {

// Compared with the first eight header bytes, read by the cursor as one 64-bit value.
constexpr uint64_t kSignature = 0xE11AB1A1E011CFD0ULL;
constexpr uint32_t kMiniSector = 64;
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 128;
// The header holds this many table sector numbers from offset 76; 76 + 4 * 109 = 512, so they fill
// the header to its end.
constexpr size_t kHeaderTableEntries = 109;

errorsXe::Error Damaged(const char* what, uint64_t value) {
  return errorsXe::Error::Plain(std::string("ole2: ") + what + "; " + std::to_string(value));
}

}  // namespace

errorsXe::Error NotExcelFile() { return errorsXe::Error::Plain("not an excel file"); }

NameResult Name(const File& file) {
  NameResult r;
  if (file.Bsize < 2 || file.Bsize > 67) {
    r.err = Damaged("entry name length out of range", file.Bsize);
    return r;
  }
  // Bsize counts the terminating zero, so Bsize 18 gives 8 UTF-16 units (16 bytes); the min keeps
  // the substring inside the raw name bytes.
  const size_t units = std::min<size_t>(file.Bsize / 2 - 1, file.nameBytes.size() / 2);
  r.name = platform::charset::Utf16LeToUtf8(std::string_view(file.nameBytes).substr(0, units * 2));
  return r;
}

IoResult StreamReader::ReadAt(char* buf, size_t len, uint64_t off) {
  IoResult r;
  while (r.n < len) {
    const uint64_t at = off + r.n;
    if (at >= size_) {
      // Past the chain's end a damaged chain reports itself; at the declared size, the end.
      r.err = chainErr_ && at >= uint64_t(chain_.size()) * unit_ ? chainErr_ : doc::mscfb::EndOfFile();
      return r;
    }
    // For example, with unit_ 512 and at 1300, index is 2 and inSector is 276, so this piece is at
    // most 236 bytes.
    const uint64_t index = at / unit_;
    const uint32_t inSector = static_cast<uint32_t>(at % unit_);
    const size_t piece = static_cast<size_t>(std::min<uint64_t>({len - r.n, unit_ - inSector, size_ - at}));
    // chain_[index] is in range because fileStream and OpenFile cap size_ at chain_.size() *
    // unit_, and the loop stops at size_.
    const uint32_t sector = chain_[index];
    IoResult got;
    if (mini_) {
      // Mini sector s starts at s * 64 in the mini stream, which resolves it through its own
      // chain.
      got = mini_->ReadAt(buf + r.n, piece, uint64_t(sector) * unit_ + inSector);
    } else {
      // The header fills the first sector-sized slot, so sector s starts at (s + 1) * fileSector_;
      // with 512-byte sectors, sector 0 is at byte 512.
      got = file_->ReadAt(buf + r.n, piece, (uint64_t(sector) + 1) * fileSector_ + inSector);
    }
    // Bytes read before an error still count, so the caller sees how far the read got.
    r.n += got.n;
    if (got.err) {
      r.err = got.err;
      return r;
    }
  }
  return r;
}

IoResult StreamReader::Read(char* buf, size_t len) {
  IoResult r = ReadAt(buf, len, pos_);
  // The position advances by the bytes delivered, also when the read ends in an error.
  pos_ += r.n;
  return r;
}

StreamReader::SeekResult StreamReader::Seek(int64_t offset, int origin) {
  SeekResult r;
  int64_t target = offset;
  // Any non-zero origin counts from the position. A positive offset past the remaining bytes is
  // set to size_ before the addition, so the sum cannot overflow; size_ then takes the end-of-file
  // branch.
  if (origin != 0) {
    if (offset > 0 && static_cast<uint64_t>(offset) > size_ - pos_) target = static_cast<int64_t>(size_);
    else target = static_cast<int64_t>(pos_) + offset;
  }
  if (target < 0) {
    r.pos = static_cast<int64_t>(pos_);
    r.err = Damaged("negative position", 0);
    return r;
  }
  // A target exactly at size_ also reports end of file and leaves the position at the end.
  if (static_cast<uint64_t>(target) >= size_) {
    pos_ = size_;
    r.pos = static_cast<int64_t>(pos_);
    r.err = doc::mscfb::EndOfFile();
    return r;
  }
  pos_ = static_cast<uint64_t>(target);
  r.pos = target;
  return r;
}

Ole::Opened Ole::Open(Source& source) {
  Opened opened;
  std::string header(kHeaderSize, '\0');
  (void)source.ReadAt(header.data(), header.size(), 0);  // missing bytes stay zero
  platform::binary::Cursor c(header);
  // Shift 9 gives 512-byte sectors and shift 12 gives 4096-byte sectors; offset 28 must hold the
  // byte-order mark 0xFFFE.
  const uint16_t shift = c.u16At(30);
  if (c.u64() != kSignature || c.u16At(28) != 0xFFFE || (shift != 9 && shift != 12)) {
    opened.err = NotExcelFile();
    return opened;
  }
  std::unique_ptr<Ole> ole(new Ole(source));
  ole->sectorSize_ = 1u << shift;
  const uint64_t size = source.Size();
  // Counts the sectors after the header slot and rounds a partial last sector up: a 2000-byte file
  // with 512-byte sectors gives (1488 + 511) / 512 = 3.
  ole->fileSectors_ = size <= ole->sectorSize_ ? 0 : (size - ole->sectorSize_ + ole->sectorSize_ - 1) / ole->sectorSize_;
  if (errorsXe::Error err = ole->buildTables(header)) {
    opened.err = err;
    return opened;
  }
  opened.ole = std::move(ole);
  return opened;
}

errorsXe::Error Ole::appendSector(uint32_t sector, std::vector<uint32_t>& table, size_t values) {
  std::string bytes(sectorSize_, '\0');
  // A sector past the file, or the unread part of a short read, stays zero.
  if (sector < fileSectors_) {
    IoResult got = source_.ReadAt(bytes.data(), bytes.size(), (uint64_t(sector) + 1) * sectorSize_);
    if (got.err && !doc::mscfb::IsEOF(got.err)) return got.err;
  }
  platform::binary::Cursor c(bytes);
  for (size_t k = 0; k < values; ++k) table.push_back(c.u32());
  return {};
}

errorsXe::Error Ole::buildTables(const std::string& header) {
  platform::binary::Cursor c(header);
  const uint32_t cfat = c.u32At(44);
  dirStart_ = c.u32At(48);
  cutoff_ = c.u32At(56);
  const uint32_t sfatStart = c.u32At(60);
  const uint32_t csfat = c.u32At(64);
  const uint32_t difStart = c.u32At(68);
  const uint32_t perSector = sectorSize_ / 4;
  // The table never needs more sectors than it takes to describe every sector of the file;
  // beyond that a header or extension chain names sectors for nothing.
  const uint64_t maxTableSectors = (fileSectors_ + perSector - 1) / perSector;
  uint64_t tableSectors = 0;
  auto addTableSector = [&](uint32_t sector) -> errorsXe::Error {
    // Table sectors beyond the bound are dropped silently, not treated as damage.
    if (tableSectors >= maxTableSectors) return {};
    ++tableSectors;
    return appendSector(sector, secId_, perSector);
  };
  // cfat may claim more sectors than the header has slots; the slots past 109 come from the
  // extension chain.
  for (uint32_t k = 0; k < std::min<uint32_t>(cfat, kHeaderTableEntries); ++k)
    if (errorsXe::Error err = addTableSector(c.u32At(76 + 4 * k))) return err;
  // The extension chain: each sector names perSector - 1 table sectors and then the next one.
  std::vector<bool> seen(fileSectors_, false);
  for (uint32_t s = difStart; s != kEndOfChain && s != kFreeSector;) {
    // seen is sized by fileSectors_, so the range check must come first.
    if (s >= fileSectors_ || seen[s]) return Damaged("damaged extension chain", s);
    seen[s] = true;
    std::vector<uint32_t> names;
    if (errorsXe::Error err = appendSector(s, names, perSector)) return err;
    // The last value is the link to the next extension sector, not a table sector.
    for (uint32_t k = 0; k + 1 < perSector; ++k)
      if (names[k] != kFreeSector)
        if (errorsXe::Error err = addTableSector(names[k])) return err;
    s = names[perSector - 1];
  }
  if (sfatStart != kEndOfChain) {
    // At most csfat links. Sectors found before a damaged link are still appended, and then the
    // error is returned.
    Chain chain = follow(secId_, sfatStart, csfat);
    for (uint32_t s : chain.sectors)
      if (errorsXe::Error err = appendSector(s, ssecId_, perSector)) return err;
    if (chain.err) return chain.err;
  }
  return {};
}

Ole::Chain Ole::follow(const std::vector<uint32_t>& table, uint32_t start, uint64_t maxLinks) {
  Chain chain;
  std::vector<bool> seen;
  // maxLinks stops a chain once it holds the sectors its size needs. seen is allocated only at the
  // first valid sector, so a chain that starts at the end marker costs nothing.
  for (uint32_t s = start; s != kEndOfChain && chain.sectors.size() < maxLinks;) {
    if (s >= table.size()) {
      chain.err = Damaged("sector outside the allocation table", s);
      break;
    }
    if (seen.empty()) seen.assign(table.size(), false);
    if (seen[s]) {
      chain.err = Damaged("sector chain runs in a circle", s);
      break;
    }
    seen[s] = true;
    chain.sectors.push_back(s);
    s = table[s];
  }
  return chain;
}

std::unique_ptr<StreamReader> Ole::fileStream(uint32_t start, uint64_t size) {
  auto reader = std::make_unique<StreamReader>();
  reader->file_ = &source_;
  reader->unit_ = sectorSize_;
  reader->fileSector_ = sectorSize_;
  Chain chain = follow(secId_, start, (size + sectorSize_ - 1) / sectorSize_);
  reader->chain_ = std::move(chain.sectors);
  reader->chainErr_ = chain.err;
  // The size is cut to what the chain holds; chainErr_ records why the chain stopped early, and
  // ReadAt reports it past that point.
  reader->size_ = std::min<uint64_t>(size, uint64_t(reader->chain_.size()) * sectorSize_);
  return reader;
}

Ole::Listing Ole::ListDir() {
  Listing listing;
  // The directory's size is what its chain holds.
  std::unique_ptr<StreamReader> dir = fileStream(dirStart_, uint64_t(secId_.size()) * sectorSize_);
  std::string entry(kEntrySize, '\0');
  for (uint32_t index = 0;; ++index) {
    IoResult got = dir->Read(entry.data(), entry.size());
    if (got.err) {
      // The chain ending at an entry boundary is the directory's end.
      if (!doc::mscfb::IsEOF(got.err)) listing.err = got.err;
      else if (got.n != 0) listing.err = Damaged("directory entry cut short", index);
      break;
    }
    platform::binary::Cursor c(entry);
    File f;
    f.Type = c.u8At(66);
    if (f.Type == 0) continue;  // an unused slot; later slots may still be used
    f.nameBytes.assign(c.bytesAt(0, 64));
    f.Bsize = c.u16At(64);
    f.Left = c.u32At(68);
    f.Right = c.u32At(72);
    f.Child = c.u32At(76);
    f.Sstart = c.u32At(116);
    f.Size = c.u32At(120);
    f.index = index;
    listing.files.push_back(std::move(f));
  }
  return listing;
}

Ole::Stream Ole::OpenFile(const File& entry, const File& root) {
  Stream stream;
  // cutoff_ comes from header offset 56. Streams at or above it read file sectors directly.
  if (entry.Size >= cutoff_) {
    stream.reader = fileStream(entry.Sstart, entry.Size);
    return stream;
  }
  // The mini stream follows the root entry's chain and is sized to the short-sector table's count
  // times 64. Each short stream opened builds its own mini stream reader.
  auto mini = std::shared_ptr<StreamReader>(fileStream(root.Sstart, uint64_t(ssecId_.size()) * kMiniSector));
  auto reader = std::make_unique<StreamReader>();
  reader->mini_ = mini;
  reader->unit_ = kMiniSector;
  // Short-stream chains go through ssecId_ and are capped at the mini sectors that Size needs.
  Chain chain = follow(ssecId_, entry.Sstart, (uint64_t(entry.Size) + kMiniSector - 1) / kMiniSector);
  reader->chain_ = std::move(chain.sectors);
  reader->chainErr_ = chain.err;
  reader->size_ = std::min<uint64_t>(entry.Size, uint64_t(reader->chain_.size()) * kMiniSector);
  stream.reader = std::move(reader);
  return stream;
}

}  // namespace fileText::xls::ole2
