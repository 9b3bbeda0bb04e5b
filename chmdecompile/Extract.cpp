#include "Extract.h"

#include <chm_lib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <memory>

namespace chmdecompile {

namespace {

constexpr size_t kChunkBytes = 64 * 1024;
// Directory blocks are a few KiB; the library allocates one of the declared size per read.
constexpr uint64_t kMaxDirectoryBlock = 1 << 20;
// The directory lies near the start; more than this is not looked at before opening.
constexpr size_t kMaxDirectoryBytes = 64 << 20;

// The first bytes of the file, as much as the directory check may need.
std::string HeadOf(const std::string& path) {
  std::string head;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return head;
  char buffer[65536];
  while (head.size() < kMaxDirectoryBytes) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    head.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return head;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct ChmCloser {
  void operator()(chmFile* h) const { chm_close(h); }
};
using ChmHandle = std::unique_ptr<chmFile, ChmCloser>;

bool WriteAll(int fd, const unsigned char* data, size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// Makes (when missing) and enters each folder, never through a link; -1 when one is a file.
Fd OpenFolders(int folderFd, const std::vector<std::string>& parts) {
  Fd current(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (::mkdirat(current.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) return Fd();
    Fd next(::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return Fd();
    current = std::move(next);
  }
  return current;
}

struct Walk {
  chmFile* chm;
  int folderFd;
  const Limits& limits;
  Report& report;
  uint64_t totalBytes = 0;
  size_t seen = 0;
  std::vector<unsigned char> chunk = std::vector<unsigned char>(kChunkBytes);

  // Copies one file's content; false when it could not be read or written whole.
  bool Copy(chmUnitInfo& unit, int fd) {
    uint64_t done = 0;
    while (done < unit.length) {
      const auto want = static_cast<LONGINT64>(std::min<uint64_t>(unit.length - done, chunk.size()));
      const LONGINT64 got = chm_retrieve_object(chm, &unit, chunk.data(), done, want);
      if (got <= 0 || got > want) return false;
      if (!WriteAll(fd, chunk.data(), static_cast<size_t>(got))) return false;
      done += static_cast<uint64_t>(got);
    }
    return true;
  }

  int Visit(chmUnitInfo& unit) {
    // The enumeration itself is capped: a damaged index may list entries without end.
    if (++seen > limits.maxFiles) {
      ++report.skipped;
      return CHM_ENUMERATOR_FAILURE;
    }
    const size_t nameLength = strnlen(unit.path, sizeof unit.path);
    const std::string_view name(unit.path, nameLength);
    // Folder entries, and the container's own bookkeeping ("/#...", "/$...", "::...").
    if (name.empty() || name.back() == '/' || name.rfind("/#", 0) == 0 || name.rfind("/$", 0) == 0 ||
        name.rfind("::", 0) == 0)
      return CHM_ENUMERATOR_CONTINUE;
    std::optional<std::vector<std::string>> parts = SafeComponents(name);
    if (!parts || nameLength >= CHM_MAX_PATHLEN || unit.length > limits.maxFileBytes ||
        unit.length > limits.maxTotalBytes - totalBytes || report.written >= limits.maxFiles) {
      ++report.skipped;
      return CHM_ENUMERATOR_CONTINUE;
    }
    Fd folder = OpenFolders(folderFd, *parts);
    if (folder.get() < 0) {
      ++report.skipped;
      return CHM_ENUMERATOR_CONTINUE;
    }
    Fd file(::openat(folder.get(), parts->back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
      ++report.skipped;
      return CHM_ENUMERATOR_CONTINUE;
    }
    // The budget counts what was declared, so a failed copy cannot be retried past it.
    totalBytes += unit.length;
    if (Copy(unit, file.get())) {
      ++report.written;
    } else {
      // Half a file would read as a whole one: it goes.
      ::unlinkat(folder.get(), parts->back().c_str(), 0);
      ++report.failed;
    }
    return CHM_ENUMERATOR_CONTINUE;
  }

  static int Callback(chmFile*, chmUnitInfo* unit, void* context) { return static_cast<Walk*>(context)->Visit(*unit); }
};

// Little-endian fields of the container's headers, read with bounds checks.
struct Bytes {
  std::string_view data;
  bool Has(uint64_t at, uint64_t n) const { return at <= data.size() && n <= data.size() - at; }
  uint32_t U32(uint64_t at) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
    return v;
  }
  uint64_t U64(uint64_t at) const { return U32(at) | (uint64_t{U32(at + 4)} << 32); }
  // A variable-length number of the listing: seven bits a byte, high bit set on all but the
  // last. False when it runs past `end` or past 64 bits.
  bool EncInt(uint64_t& at, uint64_t end, uint64_t& value) const {
    value = 0;
    for (int n = 0; n < 9 && at < end; ++n) {
      const auto byte = static_cast<unsigned char>(data[at++]);
      value = (value << 7) | (byte & 0x7F);
      if (byte < 0x80) return true;
    }
    return false;
  }
};

// Where a listed unit lies: its section, offset and length.
struct Unit {
  uint64_t section = 0, offset = 0, length = 0;
};

// Names in the directory compare without regard to ASCII case, as the library looks them up.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

constexpr std::string_view kControlData = "::DataSpace/Storage/MSCompressed/ControlData";
constexpr std::string_view kResetTable =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";

}  // namespace

bool DirectoryLooksSound(std::string_view file) {
  const Bytes bytes{file};
  if (!bytes.Has(0, 0x58) || file.substr(0, 4) != "ITSF") return false;
  const uint64_t dirOffset = bytes.U64(0x48);
  if (!bytes.Has(dirOffset, 0x54) || file.substr(dirOffset, 4) != "ITSP") return false;
  const uint64_t headerLength = bytes.U32(dirOffset + 0x08);
  const uint64_t blockLength = bytes.U32(dirOffset + 0x10);
  const int32_t head = static_cast<int32_t>(bytes.U32(dirOffset + 0x20));
  if (blockLength < 0x14 || blockLength > kMaxDirectoryBlock) return false;
  // The block count of the header is not reliable (some compilers write -1): count what is there.
  const uint64_t first = dirOffset + headerLength;
  if (!bytes.Has(first, blockLength)) return false;
  const uint64_t blocks = (file.size() - first) / blockLength;
  // The listing pages form one chain from the head: every page present, none met twice.
  std::vector<bool> visited(blocks);
  for (int64_t page = head; page != -1;) {
    if (page < 0 || static_cast<uint64_t>(page) >= blocks || visited[page]) return false;
    visited[page] = true;
    if (file.substr(first + static_cast<uint64_t>(page) * blockLength, 4) != "PMGL") return false;
    page = static_cast<int32_t>(bytes.U32(first + static_cast<uint64_t>(page) * blockLength + 0x10));
  }
  // Every block is read as the library may reach it: listing pages through the chain, index
  // pages through the lookup from the root. Index pages must lead to pages that exist and never
  // back to themselves; the two units that size the decompressor are taken from any page.
  std::optional<Unit> control, reset;
  std::vector<std::vector<uint64_t>> children(blocks);
  std::vector<bool> isIndex(blocks);
  for (uint64_t page = 0; page < blocks; ++page) {
    const uint64_t at = first + page * blockLength;
    const std::string_view kind = file.substr(at, 4);
    const bool listing = kind == "PMGL";
    if (!listing && kind != "PMGI") continue;
    isIndex[page] = !listing;
    const uint64_t headerLength = listing ? 0x14 : 0x08;
    const uint64_t freeSpace = bytes.U32(at + 4);
    if (freeSpace > blockLength - headerLength) return false;
    for (uint64_t pos = at + headerLength, end = at + blockLength - freeSpace; pos < end;) {
      uint64_t nameLength = 0;
      if (!bytes.EncInt(pos, end, nameLength) || nameLength > end - pos) return false;
      const std::string_view name = file.substr(pos, nameLength);
      pos += nameLength;
      if (!listing) {
        uint64_t child = 0;
        if (!bytes.EncInt(pos, end, child) || child >= blocks) return false;
        children[page].push_back(child);
        continue;
      }
      Unit unit;
      if (!bytes.EncInt(pos, end, unit.section) || !bytes.EncInt(pos, end, unit.offset) ||
          !bytes.EncInt(pos, end, unit.length))
        return false;
      if (SameName(name, kControlData)) {
        if (control) return false;  // which one the lookup finds is not ours to guess
        control = unit;
      }
      if (SameName(name, kResetTable)) {
        if (reset) return false;
        reset = unit;
      }
    }
  }
  // No index page reaches itself again (a colour walk with an explicit stack).
  std::vector<uint8_t> colour(blocks);  // 0 new, 1 on the path, 2 done
  for (uint64_t root = 0; root < blocks; ++root) {
    if (!isIndex[root] || colour[root] != 0) continue;
    std::vector<std::pair<uint64_t, size_t>> path{{root, 0}};
    colour[root] = 1;
    while (!path.empty()) {
      auto& [page, next] = path.back();
      if (next == children[page].size()) {
        colour[page] = 2;
        path.pop_back();
        continue;
      }
      const uint64_t child = children[page][next++];
      if (!isIndex[child]) continue;
      if (colour[child] == 1) return false;
      if (colour[child] == 0) {
        colour[child] = 1;
        path.push_back({child, 0});
      }
    }
  }
  // Content of the uncompressed section starts after the directory (or where a newer header says).
  const uint64_t dataOffset = bytes.U32(0x04) >= 3 ? bytes.U64(0x58) : dirOffset + bytes.U64(0x50);
  auto contentOf = [&](const std::optional<Unit>& unit, uint64_t need, uint64_t& at) {
    if (!unit || unit->section != 0 || unit->length < need || dataOffset > UINT64_MAX - unit->offset) return false;
    at = dataOffset + unit->offset;
    return bytes.Has(at, unit->length);
  };
  uint64_t at = 0;
  // Window and reset sizes whose quotients the library divides by must not come out zero. The
  // library divides by them even when it cannot read them, so listed means readable and valid.
  if (control) {
    if (!contentOf(control, 0x18, at) || file.substr(at + 4, 4) != "LZXC") return false;
    // In 32 bits, wrapping as the library computes them.
    uint32_t resetInterval = bytes.U32(at + 0x0C), windowSize = bytes.U32(at + 0x10);
    const uint32_t windowsPerReset = bytes.U32(at + 0x14);
    if (bytes.U32(at + 0x08) == 2) {
      resetInterval *= 0x8000;
      windowSize *= 0x8000;
    }
    if (windowSize < 2 || static_cast<uint32_t>(resetInterval / (windowSize / 2) * windowsPerReset) == 0) return false;
    // The decompressor is made only for windows of 2^15 to 2^21 bytes (the lowest set bit
    // counts); with any other the library goes on with no decompressor at all.
    const int windowBits = std::countr_zero(windowSize);
    if (windowBits < 15 || windowBits > 21) return false;
  }
  // The block length sizes the library's decompression buffer: zero divides, a huge one is a
  // huge allocation. Blocks are never longer than the largest window.
  if (contentOf(reset, 0x28, at)) {
    const uint64_t blockLength = bytes.U64(at + 0x20);
    if (blockLength == 0 || blockLength > (uint64_t{1} << 21)) return false;
  }
  return true;
}

std::optional<std::vector<std::string>> SafeComponents(std::string_view name) {
  if (name.empty() || name.front() != '/') return std::nullopt;
  name.remove_prefix(1);
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
    const std::string_view part = name.substr(start, i - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return std::nullopt;
    parts.emplace_back(part);
    start = i + 1;
  }
  return parts;
}

ExtractStatus Extract(const std::string& chmPath, int folderFd, const Limits& limits, Report& report) {
  if (!DirectoryLooksSound(HeadOf(chmPath))) return kNotOpened;
  ChmHandle chm(chm_open(chmPath.c_str()));
  if (!chm) return kNotOpened;
  Walk walk{chm.get(), folderFd, limits, report};
  const int listed = chm_enumerate(chm.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, &Walk::Callback, &walk);
  if (!listed || report.skipped != 0 || report.failed != 0) return kDamaged;
  return kExtracted;
}

}  // namespace chmdecompile
