#include "platform/zip/ZipArchive.h"

#include <minizip/unzip.h>

#include <cstdio>
#include <cstring>

#include "util/Text.h"

namespace platform::zip {

// minizip reads through these callbacks for an archive held in memory.
struct Archive::MemoryStream {
  const char* data = nullptr;
  uint64_t size = 0;
  uint64_t pos = 0;

  static voidpf ZCALLBACK OpenFn(voidpf opaque, const void*, int) { return opaque; }
  static uLong ZCALLBACK ReadFn(voidpf, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<MemoryStream*>(stream);
    uint64_t left = s->pos < s->size ? s->size - s->pos : 0;
    uLong n = static_cast<uLong>(size < left ? size : left);
    if (n) std::memcpy(buf, s->data + s->pos, n);
    s->pos += n;
    return n;
  }
  static uLong ZCALLBACK WriteFn(voidpf, voidpf, const void*, uLong) { return 0; }
  static ZPOS64_T ZCALLBACK TellFn(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->pos; }
  static long ZCALLBACK SeekFn(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<MemoryStream*>(stream);
    uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? s->pos : s->size;
    if (offset > UINT64_MAX - base || base + offset > s->size) return -1;
    s->pos = base + offset;
    return 0;
  }
  static int ZCALLBACK CloseFn(voidpf, voidpf) { return 0; }
  static int ZCALLBACK ErrorFn(voidpf, voidpf) { return 0; }
};

namespace {
errorsXe::Error NotAZip() { return errorsXe::Error::Plain("zip: not a valid zip file"); }
}  // namespace

Archive::~Archive() {
  if (handle_) unzClose(static_cast<unzFile>(handle_));
}

errorsXe::Error Archive::Open(const std::string& path, std::unique_ptr<Archive>& out) {
  std::unique_ptr<Archive> archive(new Archive());
  FILE* probe = std::fopen(path.c_str(), "rb");
  if (!probe) return errorsXe::Error::Plain("open " + path + ": " + std::strerror(errno));
  std::fclose(probe);
  archive->handle_ = unzOpen64(path.c_str());
  if (!archive->handle_) return NotAZip();
  if (auto err = archive->ReadDirectory()) return err;
  out = std::move(archive);
  return {};
}

errorsXe::Error Archive::OpenMemory(std::string bytes, std::unique_ptr<Archive>& out) {
  std::unique_ptr<Archive> archive(new Archive());
  archive->memory_ = std::move(bytes);
  archive->stream_ = std::make_unique<MemoryStream>();
  archive->stream_->data = archive->memory_.data();
  archive->stream_->size = archive->memory_.size();
  zlib_filefunc64_def funcs{};
  funcs.zopen64_file = &MemoryStream::OpenFn;
  funcs.zread_file = &MemoryStream::ReadFn;
  funcs.zwrite_file = &MemoryStream::WriteFn;
  funcs.ztell64_file = &MemoryStream::TellFn;
  funcs.zseek64_file = &MemoryStream::SeekFn;
  funcs.zclose_file = &MemoryStream::CloseFn;
  funcs.zerror_file = &MemoryStream::ErrorFn;
  funcs.opaque = archive->stream_.get();
  archive->handle_ = unzOpen2_64("memory", &funcs);
  if (!archive->handle_) return NotAZip();
  if (auto err = archive->ReadDirectory()) return err;
  out = std::move(archive);
  return {};
}

errorsXe::Error Archive::ReadDirectory() {
  auto* uf = static_cast<unzFile>(handle_);
  int rc = unzGoToFirstFile(uf);
  if (rc == UNZ_END_OF_LIST_OF_FILE) return {};
  std::vector<char> name;
  while (rc == UNZ_OK) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return NotAZip();
    name.assign(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(uf, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
      return NotAZip();
    unz64_file_pos pos{};
    unzGetFilePos64(uf, &pos);
    Entry e;
    e.name.assign(name.data(), info.size_filename);
    e.flags = static_cast<uint16_t>(info.flag);
    e.method = static_cast<uint16_t>(info.compression_method);
    e.compressedSize = info.compressed_size;
    e.uncompressedSize = info.uncompressed_size;
    e.crc32 = static_cast<uint32_t>(info.crc);
    e.externalAttributes = static_cast<uint32_t>(info.external_fa);
    e.isFolder = (!e.name.empty() && e.name.back() == '/') || (info.external_fa & 0x10) != 0;
    e.index = entries_.size();
    byFoldedName_.emplace(util::FoldCase(e.name), e.index);  // the first of equal names stays
    positions_.push_back(pos.pos_in_zip_directory);
    offsets_.push_back(pos.num_of_file);
    entries_.push_back(std::move(e));
    rc = unzGoToNextFile(uf);
  }
  if (rc != UNZ_END_OF_LIST_OF_FILE) return NotAZip();
  return {};
}

const Entry* Archive::Find(std::string_view name) const {
  auto it = byFoldedName_.find(util::FoldCase(name));
  return it == byFoldedName_.end() ? nullptr : &entries_[it->second];
}

errorsXe::Error Archive::Stream(const Entry& entry, const ChunkSink& sink) {
  auto* uf = static_cast<unzFile>(handle_);
  if (entry.index >= entries_.size()) return errorsXe::Error::Plain("zip: no such entry");
  unz64_file_pos pos{positions_[entry.index], offsets_[entry.index]};
  if (unzGoToFilePos64(uf, &pos) != UNZ_OK) return NotAZip();
  if (entry.method != 0 && entry.method != 8) return errorsXe::Error::Plain("zip: unsupported compression algorithm");
  if (unzOpenCurrentFile(uf) != UNZ_OK) return errorsXe::Error::Plain("zip: not a valid zip file");
  struct CloseGuard {
    unzFile f;
    bool open = true;
    int Close() {
      open = false;
      return unzCloseCurrentFile(f);
    }
    ~CloseGuard() {
      if (open) unzCloseCurrentFile(f);
    }
  } guard{uf};

  std::vector<char> buffer(64 * 1024);
  uint64_t total = 0;
  for (;;) {
    int n = unzReadCurrentFile(uf, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) return errorsXe::Error::Plain(n == UNZ_CRCERROR ? "zip: checksum error" : "flate: corrupt input");
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > entry.uncompressedSize) return errorsXe::Error::Plain("zip: entry longer than its declared size");
    if (!sink(std::string_view(buffer.data(), static_cast<size_t>(n)))) return {};
  }
  if (total != entry.uncompressedSize) return errorsXe::Error::Plain("unexpected EOF");
  if (guard.Close() == UNZ_CRCERROR) return errorsXe::Error::Plain("zip: checksum error");
  return {};
}

errorsXe::Error Archive::ReadAll(const Entry& entry, std::string& out, uint64_t limit) {
  if (entry.uncompressedSize > limit)
    return errorsXe::Error::Plain("zip: entry " + entry.name + " is larger than " + std::to_string(limit) + " bytes");
  return Stream(entry, [&out](std::string_view chunk) {
    out.append(chunk);
    return true;
  });
}

}  // namespace platform::zip
