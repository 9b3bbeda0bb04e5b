// Read-only access to OLE2 compound files (major versions 3 and 4). New checks the header,
// builds the sector tables, reads the directory and lists every entry reachable from the root
// in traversal order; a stream entry is then read through its File with Read, ReadAt and Seek.
//
// Errors read "mscfb: " + message + "; " + decimal value. The end of a stream is the plain
// error "EOF" (IsEOF), as for the source.
//
// Bounds: nothing the file declares drives memory or time beyond what the file holds. Every
// stream is bounded by Capacity() (the bytes its kind of storage can hold in this file); a
// read past it fails, and callers check min(Size, Capacity()) before sizing a buffer.
//
// Ownership and threads: a Reader and its Files belong to one task. The Reader keeps a
// reference to the source, which the caller keeps open while Files are read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errorsXe/Error.h"

namespace fileText::doc::mscfb {

inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kNoStream = 0xFFFFFFFF;

// The "mscfb: msg; value" error.
errorsXe::Error MakeError(std::string_view message, int64_t value);
// The end-of-file value shared by sources and streams.
const errorsXe::Error& EndOfFile();
bool IsEOF(const errorsXe::Error& err);

struct IoResult {
  size_t n = 0;
  errorsXe::Error err;
};

// A source that reads at an offset. ReadAt reports an error whenever it fills less than the
// whole buffer ("EOF" at the end).
class Source {
 public:
  virtual ~Source() = default;
  virtual IoResult ReadAt(char* buf, size_t len, uint64_t off) = 0;
  // Bytes in the source; bounds every count the file declares.
  virtual uint64_t Size() const = 0;
};

// Positioned reads of an open file descriptor (not owned). A descriptor below 0 stands for a
// file that could not be opened: every read fails with "invalid argument". Small reads are
// served from a read-ahead window, so many small pieces in file order cost few system calls.
class FdSource : public Source {
 public:
  explicit FdSource(int fd);
  IoResult ReadAt(char* buf, size_t len, uint64_t off) override;
  uint64_t Size() const override { return size_; }

 protected:
  int fd() const { return fd_; }

 private:
  IoResult readDirect(char* buf, size_t len, uint64_t off);
  static constexpr size_t kWindowBytes = 256 * 1024;

  int fd_;
  uint64_t size_ = 0;
  std::unique_ptr<char[]> window_;  // kWindowBytes once used; windowLen_ of them hold file bytes
  size_t windowLen_ = 0;
  uint64_t windowOff_ = 0;
};

// A file opened by path for reading and closed with the source. A file that cannot be opened
// is read as a source whose every read fails ("invalid argument").
class FileSource : public FdSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
};

// Bytes in memory (not owned).
class MemorySource : public Source {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  IoResult ReadAt(char* buf, size_t len, uint64_t off) override;
  uint64_t Size() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
};

struct Guid {
  uint32_t DataA = 0;
  uint16_t DataB = 0, DataC = 0;
  uint8_t DataD[8] = {};
};

struct FileTime {
  uint32_t Low = 0, High = 0;
};

struct DirectoryEntryFields {
  uint16_t nameLength = 0;
  uint8_t objectType = 0;
  uint8_t color = 0;
  uint32_t leftSibID = kNoStream, rightSibID = kNoStream, childID = kNoStream;
  Guid clsid;
  uint32_t stateBits = 0;
  FileTime create, modify;
  uint32_t startingSectorLoc = 0;
  uint64_t streamSize = 0;
};

class Reader;

// Whether the decoded entry name `entryName` is `name`, compared as the format compares entry
// names: each UTF-16 unit upper-cased by simple case mapping, so "worddocument" is
// "WordDocument".
bool EntryNameIs(std::string_view entryName, std::string_view name);

// One reachable directory entry with its own read position.
class File {
 public:
  std::string Name;     // decoded UTF-8 name
  uint16_t Initial = 0;  // first UTF-16 unit of the raw name
  int64_t Size = 0;     // stream size as declared; 0 for storages
  // Index in Reader::Files() of the enclosing storage; -1 directly under the root.
  int64_t Parent = -1;

  // Whether this entry is called `name` (EntryNameIs).
  bool NameIs(std::string_view name) const { return EntryNameIs(Name, name); }

  // Reads from the position; returns the bytes with EOF when the stream ends first.
  IoResult Read(char* buf, size_t len);
  // Reads at `off`, leaving the position as it was.
  IoResult ReadAt(char* buf, size_t len, int64_t off);
  // Hands the `len` bytes at `off` to `sink` in order, in pieces of at most 64 KiB, leaving the
  // position as it was: a large range costs no buffer of its size. Fails as CheckReadAt and
  // then ReadAt of the whole range would, before any piece when the chain or the range is at
  // fault; the pieces handed over before a failed read are not taken back.
  errorsXe::Error ReadPiecesAt(int64_t off, uint64_t len, const std::function<void(std::string_view)>& sink);
  struct SeekResult {
    int64_t pos = 0;
    errorsXe::Error err;
  };
  // whence 0: from the start, 1: from the position, 2: back from the end.
  SeekResult Seek(int64_t offset, int whence);
  int64_t Position() const { return i_; }

  // Bytes this stream's storage can hold in the file (regular sectors, or the mini stream).
  uint64_t Capacity() const;
  // What ReadAt(len bytes at off) would fail with before any data is read, or success:
  // the seek errors, EOF past Size, or the capacity error. Lets callers refuse a size before
  // allocating for it.
  errorsXe::Error CheckReadAt(int64_t off, uint64_t len) const;

  const DirectoryEntryFields& Entry() const { return fields_; }

 private:
  friend class Reader;
  struct Link {
    uint32_t sector = 0;
    errorsXe::Error err;
  };
  struct Run {
    uint64_t off, len;  // in the source
  };
  bool mini() const;
  uint64_t unit() const;
  // The source ranges that hold the `n` bytes from the position, after the chain's checks.
  errorsXe::Error planRuns(uint64_t n, std::vector<Run>& runs);
  static errorsXe::Error underlyingError(const errorsXe::Error& err, uint64_t at);
  // The unit-th sector of the chain, indexed once; an error from the step that reached it.
  Link chain(uint64_t index);
  errorsXe::Error walk(int64_t from, int64_t m);

  Reader* r_ = nullptr;
  DirectoryEntryFields fields_;
  int64_t i_ = 0;
  std::vector<uint32_t> chain_;  // chain_[k] = k-th sector; grows on demand
  errorsXe::Error chainErr_;     // why the chain stops after chain_.back()
};

class Reader {
 public:
  struct Opened {
    std::unique_ptr<Reader> reader;
    errorsXe::Error err;
  };
  static Opened New(Source& source);

  std::vector<File>& Files() { return files_; }
  const std::vector<File>& Files() const { return files_; }
  // Names of the storages enclosing a file, outermost first, the root not included.
  std::vector<std::string> Path(const File& f) const;
  uint32_t sectorSize() const { return sectorSize_; }

 private:
  friend class File;
  explicit Reader(Source& source) : ra_(source) {}

  errorsXe::Error readAt(uint64_t off, size_t len);
  errorsXe::Error setHeader();
  errorsXe::Error setDifats();
  errorsXe::Error setDirEntries();
  errorsXe::Error setMiniStream();
  errorsXe::Error traverse();
  struct Next {
    uint32_t sector = 0;
    errorsXe::Error err;
  };
  Next findNext(uint32_t s, bool mini);
  struct Offset {
    uint64_t off = 0;
    errorsXe::Error err;
  };
  Offset unitOffset(uint32_t u, bool mini) const;
  uint64_t fileSectors() const;

  Source& ra_;
  std::string buf_;
  uint32_t sectorSize_ = 512;
  uint32_t entriesPerSector_ = 128;
  struct Header {
    uint16_t majorVersion = 0;
    uint16_t sectorShift = 0;
    uint32_t numFatSectors = 0, directorySectorLoc = 0, miniFatSectorLoc = 0, numMiniFatSectors = 0;
    uint32_t difatSectorLoc = 0, numDifatSectors = 0;
    std::vector<uint32_t> difats, miniFatLocs, miniStreamLocs;
  } header_;
  struct DirEntry {
    DirectoryEntryFields fields;
    std::string name;
    uint16_t initial = 0;
    int64_t size = 0;
  };
  std::vector<DirEntry> direntries_;
  std::vector<File> files_;
  // The last table sector read whole, so chain steps in one table sector cost one read.
  uint32_t cachedTableSector_ = kNoStream;
  bool cacheValid_ = false;
  std::string tableCache_;
};

}  // namespace fileText::doc::mscfb
