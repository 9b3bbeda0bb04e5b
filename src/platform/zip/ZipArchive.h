// ZIP archives: the central directory in stored order and each member's content as a checked
// stream (inflated with zlib). Open an archive once and fetch many members by name without rescanning.
// An Archive is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "errorsXe/Error.h"

namespace platform::zip {

struct Entry {
  std::string name;              // the stored name, raw bytes
  uint16_t flags = 0;            // general-purpose flag word
  uint16_t method = 0;           // compression method
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;  // as declared
  uint32_t crc32 = 0;
  uint32_t externalAttributes = 0;
  uint16_t madeBy = 0;  // "version made by": the creating system in the high byte
  uint64_t localHeaderOffset = 0;
  bool isFolder = false;  // name ends in "/" or the attributes mark a folder
  size_t index = 0;       // position in the central directory
};

// Receives content in chunks; returns false to stop early (no error).
using ChunkSink = std::function<bool(std::string_view chunk)>;

class Archive;

// One member's content read piece by piece at the caller's pace, with the checks of
// Archive::Stream; it holds about 128 KiB whatever the member's size. Made by Archive::OpenMember;
// the archive must outlive it.
class MemberReader {
 public:
  ~MemberReader();
  MemberReader(const MemberReader&) = delete;
  MemberReader& operator=(const MemberReader&) = delete;

  // Appends the next piece (at most 64 KiB) to `out` and sets `done` once the content has ended
  // with the declared length and CRC-32. An error ends the member: output past the declared size
  // is refused before it reaches `out`.
  errorsXe::Error Read(std::string& out, bool& done);

 private:
  friend class Archive;
  struct State;
  explicit MemberReader(std::unique_ptr<State> state);
  errorsXe::Error Finish(bool& done);
  // The room the next piece may need: at most 64 KiB.
  size_t PieceRoom() const;
  // Makes the next piece into `piece` (`room` bytes from PieceRoom); `made` tells how many.
  errorsXe::Error Produce(char* piece, size_t room, size_t& made, bool& done);
  std::unique_ptr<State> state_;
};

class Archive {
 public:
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Opens a ZIP file on disk, reading its central directory once. An archive whose members
  // share bytes, or reach into the directory, is refused with "zip: overlapping entries".
  // Besides the end records and the directory, opening reads the fixed part of each member's
  // local header (those less than a page apart in one read), never a member's data.
  static errorsXe::Error Open(const std::string& path, std::unique_ptr<Archive>& out);
  // Opens an archive held in memory (a member that is itself a container); takes the bytes.
  static errorsXe::Error OpenMemory(std::string bytes, std::unique_ptr<Archive>& out);

  const std::vector<Entry>& entries() const { return entries_; }
  // The archive's own length in bytes: no member's compressed data can be longer.
  uint64_t byteSize() const;
  // The first entry whose name equals `name` under Unicode simple case folding, or null.
  const Entry* Find(std::string_view name) const;

  // Prepares to read a member's content; fails at once when it is declared larger than `limit`
  // bytes, its method is not stored or deflated, or its local header is not there.
  errorsXe::Error OpenMember(const Entry& entry, std::unique_ptr<MemberReader>& out, uint64_t limit = UINT64_MAX);
  // Streams the decompressed content to `sink`. Fails with an error as soon as the output
  // passes the declared size, and at the end when the length or the CRC-32 is wrong.
  errorsXe::Error Stream(const Entry& entry, const ChunkSink& sink);
  // Appends the whole content to `out`; refuses entries declared larger than `limit` bytes.
  // Room for the declared size is reserved once, as far as the compressed size makes it
  // plausible. On failure `out` keeps what was read so far.
  errorsXe::Error ReadAll(const Entry& entry, std::string& out, uint64_t limit);

 private:
  Archive();
  errorsXe::Error ReadDirectory();
  // Refuses an archive whose members share bytes with one another or with the directory.
  errorsXe::Error CheckExtents(uint64_t directoryStart, uint64_t directoryEnd) const;

 public:
  class Source;

 private:
  std::unique_ptr<Source> source_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> byFoldedName_;
};

}  // namespace platform::zip
