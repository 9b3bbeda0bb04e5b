// The workbook reader's own compound-file access: Open checks the header and builds the two
// allocation tables, ListDir lists every used directory entry, OpenFile gives a stream that
// reads sequentially with absolute seeks.
//
// Bounds: every chain is indexed once and bounded by the sectors the file holds (a revisited
// sector is a damaged chain); a stream never reads past its declared size nor past what its
// chain holds; the tables grow only by sectors that exist in the file.
//
// Ownership and threads: an Ole and its streams belong to one task; the Ole refers to the
// source, which the caller keeps open while streams are read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "errorsXe/Error.h"
#include "fileText/doc/mscfb/Mscfb.h"

namespace fileText::xls::ole2 {

using doc::mscfb::IoResult;
using doc::mscfb::Source;

inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFreeSector = 0xFFFFFFFF;

// The plain "not an excel file" error of a file that is no compound file.
errorsXe::Error NotExcelFile();

// One used directory entry.
struct File {
  std::string nameBytes;  // the 64 raw bytes of the UTF-16LE name
  uint16_t Bsize = 0;     // name length in bytes, terminating zero included
  uint8_t Type = 0;       // 1 storage, 2 stream, 5 root
  uint32_t Left = kFreeSector, Right = kFreeSector, Child = kFreeSector;
  uint32_t Sstart = 0;
  uint32_t Size = 0;
  uint32_t index = 0;  // its number in the directory
};

struct NameResult {
  std::string name;
  errorsXe::Error err;
};
// The entry's name as UTF-8; an error when Bsize is outside 2 to 67.
NameResult Name(const File& file);

// Sequential reading of one stream. Read delivers at most the stream's size; the end of the
// stream is doc::mscfb::IsEOF.
class StreamReader {
 public:
  IoResult Read(char* buf, size_t len);
  struct SeekResult {
    int64_t pos = 0;
    errorsXe::Error err;
  };
  // origin 0: from the start; 1: from the position. Past the end: the end, with EOF.
  SeekResult Seek(int64_t offset, int origin);
  // Reads at `off` without moving the position; the same bounds as Read.
  IoResult ReadAt(char* buf, size_t len, uint64_t off);
  uint64_t Size() const { return size_; }
  uint64_t Position() const { return pos_; }

 private:
  friend class Ole;
  Source* file_ = nullptr;
  std::shared_ptr<StreamReader> mini_;  // the mini stream a short stream reads from
  std::vector<uint32_t> chain_;
  uint32_t unit_ = 512;
  uint32_t fileSector_ = 512;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  errorsXe::Error chainErr_;  // why the chain ends before the declared size
};

class Ole {
 public:
  struct Opened {
    std::unique_ptr<Ole> ole;
    errorsXe::Error err;
  };
  // Reads and checks the header (signature, byte order, sector shift 9 or 12) and builds
  // the allocation tables.
  static Opened Open(Source& source);

  struct Listing {
    std::vector<File> files;
    errorsXe::Error err;
  };
  // Every used entry in directory order; empty slots are skipped.
  Listing ListDir();

  struct Stream {
    std::unique_ptr<StreamReader> reader;
    errorsXe::Error err;
  };
  // A stream of `Sectorcutoff` bytes or more reads from the sectors, a smaller one from the
  // root entry's mini stream.
  Stream OpenFile(const File& entry, const File& root);

  uint32_t sectorSize() const { return sectorSize_; }

 private:
  explicit Ole(Source& source) : source_(source) {}
  errorsXe::Error buildTables(const std::string& header);
  // Appends the 32-bit values of one sector (zeros past the end of the file) to `table`.
  errorsXe::Error appendSector(uint32_t sector, std::vector<uint32_t>& table, size_t values);
  struct Chain {
    std::vector<uint32_t> sectors;
    errorsXe::Error err;
  };
  // The chain from `start` through `table`, at most `maxLinks` sectors long.
  static Chain follow(const std::vector<uint32_t>& table, uint32_t start, uint64_t maxLinks);
  std::unique_ptr<StreamReader> fileStream(uint32_t start, uint64_t size);

  Source& source_;
  uint32_t sectorSize_ = 512;
  uint64_t fileSectors_ = 0;
  uint32_t dirStart_ = kEndOfChain;
  uint32_t cutoff_ = 4096;
  std::vector<uint32_t> secId_, ssecId_;
};

}  // namespace fileText::xls::ole2
