#include "platform/zip/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "errorsXe/Fault.h"
#include "platform/batchread/BatchReads.h"
#include "platform/binary/Cursor.h"
#include "util/Files.h"
#include "util/Memory.h"
#include "util/Text.h"

namespace platform::zip {

// Random access to the archive's bytes: a file read with pread, or bytes in memory.
class Archive::Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly n bytes at `offset`; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, char* out, size_t n) const = 0;
  // Reads as ReadAt does when the bytes are at hand; when they would first have to come from
  // the disk, asks for them in the background and returns false, for a ReadAt later.
  virtual bool ReadAtIfReady(uint64_t offset, char* out, size_t n) const { return ReadAt(offset, out, n); }
  // Reads each piece not yet read, marking those read in whole. The ones that would wait for
  // the disk are all asked for before any is read, so they arrive side by side rather than one
  // after another.
  virtual void ReadPieces(std::span<batchread::Piece> pieces) const {
    for (batchread::Piece& piece : pieces)
      if (!piece.read) piece.read = ReadAtIfReady(piece.offset, piece.out, piece.length);
    for (batchread::Piece& piece : pieces)
      if (!piece.read) piece.read = ReadAt(piece.offset, piece.out, piece.length);
  }
};

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kEnd64Signature = 0x06064B50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064B50;
constexpr size_t kEndLength = 22;
constexpr size_t kEnd64LocatorLength = 20;
constexpr size_t kEnd64Length = 56;
constexpr size_t kMaxCommentLength = 0xFFFF;

errorsXe::Error NotAZip() { return errorsXe::Error::Plain("zip: not a valid zip file"); }
errorsXe::Error Overlapping() { return errorsXe::Error::Plain("zip: overlapping entries"); }

// Below this many pieces, setting up a batch costs more than it saves.
constexpr size_t kBatchedPieces = 32;

class FileSource : public Archive::Source {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  uint64_t size() const override { return size_; }
  bool ReadAt(uint64_t offset, char* out, size_t n) const override {
    if (offset > size_ || n > size_ - offset) return false;
    while (n > 0) {
      ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      out += got;
      n -= static_cast<size_t>(got);
      offset += static_cast<uint64_t>(got);
    }
    return true;
  }
  bool ReadAtIfReady(uint64_t offset, char* out, size_t n) const override {
    if (!readsWithoutWait_) return ReadAt(offset, out, n);
    if (offset > size_ || n > size_ - offset) return false;
    iovec piece{out, n};
    ssize_t got;
    do got = ::preadv2(fd_, &piece, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(n)) return true;
    if (got < 0 && errno == EOPNOTSUPP) {  // a file system without such reads (tmpfs)
      readsWithoutWait_ = false;
      return ReadAt(offset, out, n);
    }
    ::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(n), POSIX_FADV_WILLNEED);
    return false;
  }
  void ReadPieces(std::span<batchread::Piece> pieces) const override {
    // Many pieces go to the kernel as one batch; what that leaves unread (or all, where batches
    // are not offered) is read as any source reads.
    if (pieces.size() >= kBatchedPieces) batchread::ReadPieces(fd_, pieces);
    Source::ReadPieces(pieces);
  }

 private:
  int fd_;
  uint64_t size_;
  mutable bool readsWithoutWait_ = true;
};

class MemorySource : public Archive::Source {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, char* out, size_t n) const override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    std::memcpy(out, bytes_.data() + offset, n);
    return true;
  }

 private:
  std::string bytes_;
};

// The folder mark of the external attributes, read as the creating system wrote them: a Unix
// mode in the high half, or the MS-DOS attribute byte.
bool FolderAttribute(uint16_t madeBy, uint32_t external) {
  switch (madeBy >> 8) {
    case 3:   // Unix
    case 19:  // macOS
      return ((external >> 16) & 0170000) == 0040000;
    case 0:   // MS-DOS
    case 11:  // NTFS
    case 14:  // VFAT
      return (external & 0x10) != 0;
    default:
      return false;
  }
}

constexpr size_t kLocalHeaderLength = 30;

// Where the member's data begins, after the local header in `local`, its name and extra
// field; false when `local` is no local header.
bool DataStart(const Entry& entry, std::string_view local, uint64_t& start) {
  binary::Cursor header(local);
  if (header.u32() != kLocalSignature) return false;
  start = entry.localHeaderOffset + kLocalHeaderLength + header.u16At(26) + header.u16At(28);
  return true;
}

bool DataStart(const Archive::Source& source, const Entry& entry, uint64_t& start) {
  char local[kLocalHeaderLength];
  if (!source.ReadAt(entry.localHeaderOffset, local, sizeof local)) return false;
  return DataStart(entry, std::string_view(local, sizeof local), start);
}

// Local headers that lie close together are read at once: a header joins the read of the one
// before it when it starts at most a page further on, where the page cache holds the bytes
// between them in any case and one read costs less than two. An archive of small members then
// costs a few reads in all, and one of large members no more than each header's fixed part.
constexpr uint64_t kHeaderJoinBytes = 4096;
// The most one read of local headers takes in.
constexpr uint64_t kHeaderReadBytes = 64 * 1024;

bool HeaderThere(uint64_t offset, uint64_t size) {
  return offset <= size && size - offset >= kLocalHeaderLength;
}

// The reads of local headers go in batches of at most this many, taking in at most as many
// bytes as one read may, so a batch needs no more memory than the longest read.
constexpr size_t kBatchRuns = 1024;
constexpr size_t kBatchBytes = kHeaderReadBytes;

// A data start no local header gave.
constexpr uint64_t kNoHeader = UINT64_MAX;

// Where the data of each entry of `byOffset` (in ascending order of offsets) begins, from its
// local header; kNoHeader where the header is not there. The reads of a batch go to the source
// together (see Source::ReadPieces).
std::vector<uint64_t> DataStarts(const Archive::Source& source, const std::vector<const Entry*>& byOffset) {
  struct Run {
    size_t first, last;  // the entries whose headers one read takes in
  };
  const auto from = [&byOffset](const Run& run) { return byOffset[run.first]->localHeaderOffset; };
  const auto length = [&](const Run& run) {
    return static_cast<size_t>(byOffset[run.last - 1]->localHeaderOffset + kLocalHeaderLength - from(run));
  };
  std::vector<uint64_t> starts(byOffset.size(), kNoHeader);
  const auto take = [&](const Run& run, std::string_view bytes) {
    const binary::Cursor headers(bytes);
    for (size_t i = run.first; i < run.last; ++i) {
      const Entry& entry = *byOffset[i];
      const size_t at = static_cast<size_t>(entry.localHeaderOffset - from(run));
      uint64_t start = 0;
      if (DataStart(entry, headers.bytesAt(at, kLocalHeaderLength), start)) starts[i] = start;
    }
  };
  const uint64_t size = source.size();
  // One batch: its runs, and a piece for each in `bytes`, reserved whole so that the pieces'
  // places stay put while the batch grows.
  std::vector<Run> runs;
  std::vector<batchread::Piece> pieces;
  std::string bytes;
  bytes.reserve(kBatchBytes);
  const auto readBatch = [&] {
    source.ReadPieces(pieces);
    for (size_t i = 0; i < runs.size(); ++i)
      if (pieces[i].read) take(runs[i], std::string_view(pieces[i].out, pieces[i].length));
    runs.clear();
    pieces.clear();
    bytes.clear();
  };
  for (size_t first = 0; first < byOffset.size();) {
    if (!HeaderThere(byOffset[first]->localHeaderOffset, size)) break;  // nor is any header after it
    Run run{first, first + 1};
    for (; run.last < byOffset.size(); ++run.last) {
      const uint64_t offset = byOffset[run.last]->localHeaderOffset;
      if (offset - byOffset[run.last - 1]->localHeaderOffset > kHeaderJoinBytes || !HeaderThere(offset, size) ||
          offset - from(run) > kHeaderReadBytes - kLocalHeaderLength)
        break;
    }
    const size_t n = length(run);
    if (bytes.size() + n > kBatchBytes || runs.size() == kBatchRuns) readBatch();
    pieces.push_back({from(run), bytes.data() + bytes.size(), n});
    bytes.resize(bytes.size() + n);
    runs.push_back(run);
    first = run.last;
  }
  readBatch();
  return starts;
}

}  // namespace

Archive::Archive() = default;
Archive::~Archive() = default;

errorsXe::Error Archive::Open(const std::string& path, std::unique_ptr<Archive>& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errorsXe::Error::Plain(util::SystemMessage("open", path, errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return errorsXe::Error::Plain(util::SystemMessage("stat", path, err));
  }
  std::unique_ptr<Archive> archive(new Archive());
  archive->source_ = std::make_unique<FileSource>(fd, S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0);
  if (auto err = archive->ReadDirectory()) return err;
  out = std::move(archive);
  return {};
}

errorsXe::Error Archive::OpenMemory(std::string bytes, std::unique_ptr<Archive>& out) {
  std::unique_ptr<Archive> archive(new Archive());
  archive->source_ = std::make_unique<MemorySource>(std::move(bytes));
  if (auto err = archive->ReadDirectory()) return err;
  out = std::move(archive);
  return {};
}

errorsXe::Error Archive::ReadDirectory() {
  const uint64_t size = source_->size();
  if (size < kEndLength) return NotAZip();

  // The end record lies within the last 22 + 65535 bytes; the last one whose comment fits wins.
  const size_t tailLength = static_cast<size_t>(std::min<uint64_t>(size, kEndLength + kMaxCommentLength));
  std::string tail(tailLength, '\0');
  if (!source_->ReadAt(size - tailLength, tail.data(), tailLength)) return NotAZip();
  const binary::Cursor tailCursor(tail);
  size_t endPos = std::string::npos;
  for (size_t p = tailLength - kEndLength + 1; p-- > 0;) {
    if (tailCursor.u32At(p) != kEndSignature) continue;
    if (p + kEndLength + tailCursor.u16At(p + 20) <= tailLength) {
      endPos = p;
      break;
    }
  }
  if (endPos == std::string::npos) return NotAZip();
  const uint64_t endOffset = size - tailLength + endPos;

  uint64_t count = tailCursor.u16At(endPos + 10);
  uint64_t dirSize = tailCursor.u32At(endPos + 12);
  uint64_t dirOffset = tailCursor.u32At(endPos + 16);
  bool wideCount = false;

  // A zip64 locator just before the end record points at the zip64 end record.
  if (endOffset >= kEnd64LocatorLength) {
    char loc[kEnd64LocatorLength];
    if (source_->ReadAt(endOffset - kEnd64LocatorLength, loc, sizeof loc)) {
      binary::Cursor c(std::string_view(loc, sizeof loc));
      if (c.u32() == kEnd64LocatorSignature) {
        c.skip(4);
        uint64_t end64Offset = c.u64();
        char rec[kEnd64Length];
        if (!source_->ReadAt(end64Offset, rec, sizeof rec)) return NotAZip();
        binary::Cursor r(std::string_view(rec, sizeof rec));
        if (r.u32() != kEnd64Signature) return NotAZip();
        r.skip(8 + 2 + 2 + 4 + 4 + 8);
        count = r.u64();
        dirSize = r.u64();
        dirOffset = r.u64();
        wideCount = true;
      }
    }
  }
  if (dirOffset > endOffset || dirSize > endOffset - dirOffset) return NotAZip();
  if (count > dirSize / 46 && !(count == 0 && dirSize == 0)) return NotAZip();

  std::string dir(static_cast<size_t>(dirSize), '\0');
  if (!source_->ReadAt(dirOffset, dir.data(), dir.size())) return NotAZip();
  try {
    binary::Cursor c(dir);
    while (c.remaining() >= 4 && binary::Cursor(dir).u32At(c.pos()) == kCentralSignature) {
      c.skip(4);
      Entry e;
      e.madeBy = c.u16();
      c.skip(2);  // version needed
      e.flags = c.u16();
      e.method = c.u16();
      c.skip(4);  // time and date
      e.crc32 = c.u32();
      e.compressedSize = c.u32();
      e.uncompressedSize = c.u32();
      const uint16_t nameLength = c.u16();
      const uint16_t extraLength = c.u16();
      const uint16_t commentLength = c.u16();
      c.skip(4);  // disk, internal attributes
      e.externalAttributes = c.u32();
      e.localHeaderOffset = c.u32();
      e.name = std::string(c.bytes(nameLength));
      binary::Cursor extra = c.sub(extraLength);
      c.skip(commentLength);
      // Zip64 sizes and offset, each present only when its short field is saturated.
      while (extra.remaining() >= 4) {
        const uint16_t id = extra.u16();
        const uint16_t length = extra.u16();
        if (length > extra.remaining()) break;  // a torn last field is ignored
        binary::Cursor field = extra.sub(length);
        if (id != 1) continue;
        if (e.uncompressedSize == 0xFFFFFFFF) e.uncompressedSize = field.u64();
        if (e.compressedSize == 0xFFFFFFFF) e.compressedSize = field.u64();
        if (e.localHeaderOffset == 0xFFFFFFFF) e.localHeaderOffset = field.u64();
      }
      e.isFolder = (!e.name.empty() && e.name.back() == '/') || FolderAttribute(e.madeBy, e.externalAttributes);
      e.index = entries_.size();
      byFoldedName_.emplace(util::FoldCase(e.name), e.index);  // the first of equal names stays
      entries_.push_back(std::move(e));
    }
  } catch (const errorsXe::RuntimeFault&) {
    return NotAZip();
  }
  // The count of the end record holds only the low 16 bits in a classic archive.
  const uint64_t found = entries_.size();
  if (wideCount ? found != count : (found & 0xFFFF) != count) return NotAZip();
  return CheckExtents(dirOffset, endOffset + kEndLength);
}

// Each member spans its local header, name, extra field and compressed data. Members that
// share bytes, or one that reaches into the directory and end records, would have the same
// bytes converted once for each of them (a few kilobytes standing for gigabytes of text):
// such an archive is refused before any member is read. A member whose local header is not
// there is left out, since it can never be read; so is a data descriptor, which is never read
// and whose length cannot be told without guessing.
errorsXe::Error Archive::CheckExtents(uint64_t directoryStart, uint64_t directoryEnd) const {
  std::vector<const Entry*> byOffset;
  byOffset.reserve(entries_.size());
  for (const Entry& entry : entries_) byOffset.push_back(&entry);
  const auto earlier = [](const Entry* a, const Entry* b) { return a->localHeaderOffset < b->localHeaderOffset; };
  // Writers list the directory in the order of the members, which then need no sorting.
  if (!std::is_sorted(byOffset.begin(), byOffset.end(), earlier)) std::sort(byOffset.begin(), byOffset.end(), earlier);
  // Taken in the order of where they start, the directory's among them, each span must start
  // where all before it have ended.
  uint64_t reached = 0;
  const auto fits = [&reached](uint64_t start, uint64_t end) {
    if (start < reached) return false;
    reached = std::max(reached, end);
    return true;
  };
  bool directoryTaken = false;
  const std::vector<uint64_t> starts = DataStarts(*source_, byOffset);
  for (size_t i = 0; i < byOffset.size(); ++i) {
    if (starts[i] == kNoHeader) continue;
    const Entry& entry = *byOffset[i];
    if (!directoryTaken && directoryStart <= entry.localHeaderOffset) {
      directoryTaken = true;
      if (!fits(directoryStart, directoryEnd)) return Overlapping();
    }
    const uint64_t end = entry.compressedSize > UINT64_MAX - starts[i] ? UINT64_MAX : starts[i] + entry.compressedSize;
    if (!fits(entry.localHeaderOffset, end)) return Overlapping();
  }
  if (!directoryTaken && !fits(directoryStart, directoryEnd)) return Overlapping();
  return {};
}

uint64_t Archive::byteSize() const { return source_->size(); }

const Entry* Archive::Find(std::string_view name) const {
  auto it = byFoldedName_.find(util::FoldCase(name));
  return it == byFoldedName_.end() ? nullptr : &entries_[it->second];
}

struct MemberReader::State {
  const Archive::Source& source;
  const Entry& entry;
  z_stream z{};
  bool inflating = false;
  bool streamEnded = false;
  bool finished = false;
  uint64_t offset = 0, left = 0, total = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::vector<char> in;

  State(const Archive::Source& s, const Entry& e) : source(s), entry(e) {}
  ~State() {
    if (inflating) inflateEnd(&z);
  }

  // Checks a piece of output just made; output past the declared size is refused.
  errorsXe::Error Deliver(const char* piece, size_t n) {
    total += n;
    if (total > entry.uncompressedSize) return NotAZip();
    crc = crc32(crc, reinterpret_cast<const Bytef*>(piece), static_cast<uInt>(n));
    return {};
  }
};

constexpr size_t kPieceBytes = 64 * 1024;

MemberReader::MemberReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
MemberReader::~MemberReader() = default;

errorsXe::Error Archive::OpenMember(const Entry& entry, std::unique_ptr<MemberReader>& out, uint64_t limit) {
  if (entry.uncompressedSize > limit)
    return errorsXe::Error::Plain("zip: entry " + entry.name + " is larger than " + std::to_string(limit) + " bytes");
  if (entry.index >= entries_.size()) return errorsXe::Error::Plain("zip: no such entry");
  if (entry.method != 0 && entry.method != 8) return errorsXe::Error::Plain("zip: unsupported compression algorithm");

  // The local header only tells where the data begins; sizes come from the directory.
  uint64_t start = 0;
  if (!DataStart(*source_, entry, start)) return NotAZip();

  auto state = std::make_unique<MemberReader::State>(*source_, entry);
  state->offset = start;
  state->left = entry.compressedSize;
  state->streamEnded = entry.method == 0;
  if (entry.method == 8) {
    if (inflateInit2(&state->z, -MAX_WBITS) != Z_OK) return errorsXe::Error::Plain("flate: out of memory");
    state->inflating = true;
  }
  out.reset(new MemberReader(std::move(state)));
  return {};
}

errorsXe::Error MemberReader::Finish(bool& done) {
  State& s = *state_;
  if (!s.streamEnded || s.total != s.entry.uncompressedSize) return errorsXe::Error::Plain("unexpected EOF");
  if (static_cast<uint32_t>(s.crc) != s.entry.crc32) return errorsXe::Error::Plain("zip: checksum error");
  s.finished = true;
  done = true;
  return {};
}

size_t MemberReader::PieceRoom() const {
  const State& s = *state_;
  if (s.entry.method == 0) return static_cast<size_t>(std::min<uint64_t>(s.left, kPieceBytes));
  // Room for what the directory says is left, and one byte more to notice a member that
  // inflates past it; a small member then costs no full piece of memory.
  const uint64_t declaredLeft = s.entry.uncompressedSize - std::min(s.total, s.entry.uncompressedSize);
  return declaredLeft < kPieceBytes ? static_cast<size_t>(declaredLeft) + 1 : kPieceBytes;
}

errorsXe::Error MemberReader::Produce(char* piece, size_t room, size_t& made, bool& done) {
  State& s = *state_;
  made = 0;
  done = s.finished;
  if (s.finished) return {};
  if (s.entry.method == 0) {
    if (s.left == 0) return Finish(done);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(s.left, room));
    if (!s.source.ReadAt(s.offset, piece, n)) return errorsXe::Error::Plain("unexpected EOF");
    s.offset += n;
    s.left -= n;
    if (auto err = s.Deliver(piece, n)) return err;
    made = n;
    return {};
  }
  for (;;) {
    // Bytes after the end of the deflate stream are never read.
    if (s.z.avail_in == 0 && s.streamEnded) return Finish(done);
    // With every compressed byte given, inflate is still asked: a long run at the end of a
    // member can hold more output than one piece, owed after the last input byte is taken.
    if (s.z.avail_in == 0 && s.left > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(s.left, kPieceBytes));
      if (s.in.size() < n) s.in.resize(n);
      if (!s.source.ReadAt(s.offset, s.in.data(), n)) return errorsXe::Error::Plain("unexpected EOF");
      s.offset += n;
      s.left -= n;
      s.z.next_in = reinterpret_cast<Bytef*>(s.in.data());
      s.z.avail_in = static_cast<uInt>(n);
    }
    s.z.next_out = reinterpret_cast<Bytef*>(piece);
    s.z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&s.z, Z_NO_FLUSH);
    const size_t n = room - s.z.avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      return errorsXe::Error::Plain("flate: corrupt input before offset " + std::to_string(s.z.total_in));
    if (auto err = s.Deliver(piece, n)) return err;
    made = n;
    if (rc == Z_STREAM_END) {
      s.streamEnded = true;
      s.z.avail_in = 0;
      s.left = 0;
      if (n == 0) return Finish(done);
      return {};
    }
    // Without progress the input left is of no use: fetch more, or, when there is none, the
    // stream was cut short and ends there.
    if (rc == Z_BUF_ERROR) {
      s.z.avail_in = 0;
      if (s.left == 0 && n == 0) return Finish(done);
    }
    if (n > 0) return {};
  }
}

errorsXe::Error MemberReader::Read(std::string& out, bool& done) {
  const size_t from = out.size();
  const size_t room = PieceRoom();
  out.resize(from + room);
  size_t made = 0;
  errorsXe::Error err = Produce(out.data() + from, room, made, done);
  out.resize(from + made);
  return err;
}

errorsXe::Error Archive::Stream(const Entry& entry, const ChunkSink& sink) {
  std::unique_ptr<MemberReader> reader;
  if (auto err = OpenMember(entry, reader)) return err;
  std::string piece;
  for (bool done = false; !done;) {
    piece.clear();
    if (auto err = reader->Read(piece, done)) return err;
    if (!piece.empty() && !sink(piece)) return {};
  }
  return {};
}

errorsXe::Error Archive::ReadAll(const Entry& entry, std::string& out, uint64_t limit) {
  std::unique_ptr<MemberReader> reader;
  if (auto err = OpenMember(entry, reader, limit)) return err;
  // The declared size is reserved once, as far as the compressed bytes can hold it (deflate
  // expands at most about 1032:1, and the compressed size is believed only as far as the
  // archive's own bytes go). Pieces are made in a buffer of their own and appended, so the
  // content is neither zero-filled nor moved as it grows.
  const uint64_t compressed = std::min(entry.compressedSize, byteSize());
  const uint64_t plausible = compressed * 1040 + kPieceBytes;
  out.reserve(out.size() + static_cast<size_t>(std::min(entry.uncompressedSize, plausible)));
  util::AdviseHugePages(out.data(), out.capacity());
  std::unique_ptr<char[]> piece(new char[kPieceBytes]);
  for (bool done = false; !done;) {
    size_t made = 0;
    if (auto err = reader->Produce(piece.get(), reader->PieceRoom(), made, done)) return err;
    out.append(piece.get(), made);
  }
  return {};
}

}  // namespace platform::zip
