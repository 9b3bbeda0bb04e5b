// Builds small compound files for tests. Plan() lays out every sector (FAT, directory, mini
// FAT, mini stream, stream data) into a Cfb whose header, FAT and directory fields can be
// overwritten before Bytes() serializes it, so a test shows the one field it breaks.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cfbtest {

// Special FAT values. kEnd closes a chain, kFree marks an unused FAT slot or a missing directory
// link, and kFatMark marks a sector that holds the FAT itself.
inline constexpr uint32_t kEnd = 0xFFFFFFFE;
inline constexpr uint32_t kFree = 0xFFFFFFFF;
inline constexpr uint32_t kFatMark = 0xFFFFFFFD;

// Writes little-endian at off without a bounds check: the caller must have sized s to cover off +
// 2. The same rule holds for the 32- and 64-bit writers below.
inline void PutU16(std::string& s, size_t off, uint16_t v) {
  s[off] = static_cast<char>(v & 0xFF);
  s[off + 1] = static_cast<char>(v >> 8);
}
inline void PutU32(std::string& s, size_t off, uint32_t v) {
  for (int k = 0; k < 4; ++k) s[off + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}
inline void PutU64(std::string& s, size_t off, uint64_t v) {
  for (int k = 0; k < 8; ++k) s[off + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}
// Builds the value from the highest byte down, so bytes 01 02 03 04 at off give 0x04030201.
inline uint32_t GetU32(const std::string& s, size_t off) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(s[off + k]);
  return v;
}

// One directory entry before layout. name is widened byte by byte to UTF-16 unless rawName is
// non-empty. kFree in left, right or child means no link.
struct Node {
  std::string name;  // ASCII, or raw UTF-16 units through rawName
  std::u16string rawName;
  uint8_t type = 2;  // 2 stream, 1 storage, 5 root
  uint32_t left = kFree, right = kFree, child = kFree;
  std::string data;
  bool regular = false;  // keep in regular sectors even when small
};

// A fully planned file whose bytes can still be edited. Sector k is written right after the header
// sector, so it starts at byte (k + 1) * sectorSize once Bytes() runs.
struct Cfb {
  uint32_t sectorSize = 512;
  std::string header;                // 512 bytes
  std::vector<std::string> sectors;  // sector k is sectors[k]
  std::vector<uint32_t> fatSectors;  // in FAT order
  uint32_t dirStart = 0;
  uint32_t entriesPerSector = 4;
  std::vector<uint32_t> streamStart;  // per node: first sector or mini sector
  std::vector<uint32_t> dirChain;

  // Each FAT sector holds sectorSize / 4 entries. With 512-byte sectors (128 entries), sector
  // 130's entry is in fatSectors[1] at byte 8.
  uint32_t Fat(uint32_t s) const {
    const uint32_t e = sectorSize / 4;
    return GetU32(sectors[fatSectors[s / e]], (s % e) * 4);
  }
  void SetFat(uint32_t s, uint32_t next) {
    const uint32_t e = sectorSize / 4;
    PutU32(sectors[fatSectors[s / e]], (s % e) * 4, next);
  }
  // The 128 bytes of directory entry i, in place.
  std::string& EntrySector(uint32_t i) { return sectors[dirChain.at(i / entriesPerSector)]; }
  // Entries are 128 bytes each. With 512-byte sectors, entry 5 is the second slot, at byte 128 of
  // dirChain[1].
  size_t EntryOffset(uint32_t i) const { return (i % entriesPerSector) * 128; }
  // These setters write into planned sector bytes, so a test can break one directory field after
  // Plan(). dirChain.at throws for an entry beyond the directory's sectors.
  void SetEntryU32(uint32_t i, size_t field, uint32_t v) { PutU32(EntrySector(i), EntryOffset(i) + field, v); }
  void SetEntryU64(uint32_t i, size_t field, uint64_t v) { PutU64(EntrySector(i), EntryOffset(i) + field, v); }
  void SetEntryU16(uint32_t i, size_t field, uint16_t v) { PutU16(EntrySector(i), EntryOffset(i) + field, v); }

  // The 512-byte header is padded with zeros to a whole sector, which for 4096-byte sectors fills
  // the rest of the first sector.
  std::string Bytes() const {
    std::string out = header;
    out.resize(sectorSize, '\0');
    for (const std::string& s : sectors) out += s;
    return out;
  }
};

// shift is the sector size exponent (9 gives 512 bytes, 12 gives 4096), and major goes into the
// header unchanged. Node 0 is always the root, so later indexes are directory entry numbers.
class Builder {
 public:
  explicit Builder(int shift = 9, uint16_t major = 3) : shift_(shift), major_(major) {
    Node root;
    root.name = "Root Entry";
    root.type = 5;
    nodes_.push_back(root);
  }

  // Tests edit nodes here, for example links or raw names, before calling Plan().
  std::vector<Node>& nodes() { return nodes_; }

  // A stream directly under the root, linked as the right sibling of the previous one.
  uint32_t AddStream(const std::string& name, const std::string& data, bool regular = false) {
    Node n;
    n.name = name;
    n.data = data;
    n.regular = regular;
    return Link(0, n);
  }
  // A child of `parent` (the root or a storage), linked after its last child.
  uint32_t Link(uint32_t parent, Node n) {
    // The new node's index in nodes_ is also its directory entry number.
    const uint32_t index = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(n);
    // The first child hangs from the parent's child link. Every later one is appended to the right
    // link of the last sibling, giving a right-leaning chain.
    if (nodes_[parent].child == kFree) {
      nodes_[parent].child = index;
    } else {
      uint32_t k = nodes_[parent].child;
      while (nodes_[k].right != kFree) k = nodes_[k].right;
      nodes_[k].right = index;
    }
    return index;
  }

  // Sectors are assigned in a fixed order: FAT, then directory, mini FAT, mini stream, and finally
  // each large stream's data in node order.
  Cfb Plan() const {
    Cfb c;
    c.sectorSize = 1u << shift_;
    const uint32_t ss = c.sectorSize, e = ss / 4;
    c.entriesPerSector = ss / 128;
    // Mini stream and mini FAT.
    std::string mini;
    std::vector<uint32_t> miniFat;
    c.streamStart.assign(nodes_.size(), kEnd);
    for (size_t i = 1; i < nodes_.size(); ++i) {
      const Node& n = nodes_[i];
      // Only non-empty, non-regular streams below 4096 bytes go into the mini stream. The same
      // cutoff is written to the header at byte 56. Empty streams keep kEnd as their start.
      if (n.type != 2 || n.regular || n.data.size() >= 4096 || n.data.empty()) continue;
      // Example: with 128 bytes of mini stream already used, a 100-byte stream gets first = 2 and
      // count = 2. Its mini FAT entries are 3 then kEnd, and the mini stream is padded to 256
      // bytes.
      const uint32_t first = static_cast<uint32_t>(mini.size() / 64);
      const uint32_t count = static_cast<uint32_t>((n.data.size() + 63) / 64);
      for (uint32_t k = 0; k < count; ++k) miniFat.push_back(k + 1 < count ? first + k + 1 : kEnd);
      mini += n.data;
      mini.resize((first + count) * 64, '\0');
      c.streamStart[i] = first;
    }
    auto sectorsFor = [ss](size_t bytes) { return static_cast<uint32_t>((bytes + ss - 1) / ss); };
    // Example: five nodes take 640 bytes, which is two 512-byte directory sectors.
    const uint32_t dirSectors = std::max<uint32_t>(1, sectorsFor(nodes_.size() * 128));
    const uint32_t miniFatSectors = sectorsFor(miniFat.size() * 4);
    const uint32_t miniStreamSectors = sectorsFor(mini.size());
    uint32_t dataSectors = 0;
    for (size_t i = 1; i < nodes_.size(); ++i) {
      const Node& n = nodes_[i];
      if (n.type == 2 && (n.regular || n.data.size() >= 4096)) dataSectors += sectorsFor(n.data.size());
    }
    const uint32_t others = dirSectors + miniFatSectors + miniStreamSectors + dataSectors;
    // The FAT must also map its own sectors, so numFat grows until it covers all of them. With 300
    // other sectors and 128 entries per FAT sector, numFat goes 1, 2, 3 and stops at 3.
    uint32_t numFat = 1;
    while ((numFat + others + e - 1) / e > numFat) ++numFat;
    // The header holds at most 109 FAT sector numbers (from byte 76), and no further list of FAT
    // sectors is built.
    if (numFat > 109) throw std::runtime_error("test file too large");
    const uint32_t total = numFat + others;
    c.sectors.assign(total, std::string(ss, '\0'));
    std::vector<uint32_t> fat(static_cast<size_t>(numFat) * e, kFree);
    uint32_t next = 0;
    // Allocates count consecutive sectors from next, each linked to the following one. A count of
    // zero consumes nothing and returns kEnd.
    auto chain = [&](uint32_t count) {
      const uint32_t first = next;
      for (uint32_t k = 0; k < count; ++k) fat[first + k] = k + 1 < count ? first + k + 1 : kEnd;
      next += count;
      return count ? first : kEnd;
    };
    for (uint32_t k = 0; k < numFat; ++k) {
      c.fatSectors.push_back(next);
      fat[next++] = kFatMark;
    }
    c.dirStart = chain(dirSectors);
    for (uint32_t k = 0; k < dirSectors; ++k) c.dirChain.push_back(c.dirStart + k);
    const uint32_t miniFatStart = chain(miniFatSectors);
    const uint32_t miniStreamStart = chain(miniStreamSectors);
    // Entries past the last used one in the final mini FAT sector are set to kFree rather than
    // left as zero.
    for (size_t k = 0; k < miniFat.size(); ++k) PutU32(c.sectors[miniFatStart + k / e], (k % e) * 4, miniFat[k]);
    for (size_t k = miniFat.size(); k < static_cast<size_t>(miniFatSectors) * e; ++k)
      PutU32(c.sectors[miniFatStart + k / e], (k % e) * 4, kFree);
    for (size_t k = 0; k < mini.size(); ++k) c.sectors[miniStreamStart + k / ss][k % ss] = mini[k];
    for (size_t i = 1; i < nodes_.size(); ++i) {
      const Node& n = nodes_[i];
      if (!(n.type == 2 && (n.regular || n.data.size() >= 4096))) continue;
      const uint32_t first = chain(sectorsFor(n.data.size()));
      for (size_t k = 0; k < n.data.size(); ++k) c.sectors[first + k / ss][k % ss] = n.data[k];
      c.streamStart[i] = first;
    }
    // The FAT is written last, after every chain has been allocated.
    for (uint32_t k = 0; k < numFat; ++k)
      for (uint32_t j = 0; j < e; ++j) PutU32(c.sectors[c.fatSectors[k]], j * 4, fat[k * e + j]);
    // Directory: every slot, unused ones empty with no links.
    const uint32_t slots = dirSectors * c.entriesPerSector;
    // Every slot first gets kFree links, so unused slots past the last node read as empty entries
    // with no links.
    for (uint32_t i = 0; i < slots; ++i) {
      std::string& sec = c.sectors[c.dirStart + i / c.entriesPerSector];
      const size_t base = (i % c.entriesPerSector) * 128;
      PutU32(sec, base + 68, kFree);
      PutU32(sec, base + 72, kFree);
      PutU32(sec, base + 76, kFree);
      if (i >= nodes_.size()) continue;
      const Node& n = nodes_[i];
      std::u16string units = n.rawName;
      if (units.empty())
        for (char ch : n.name) units.push_back(static_cast<unsigned char>(ch));
      // Names are cut to 32 units. The length field counts the units plus a terminator, in bytes,
      // capped at 64: "Root Entry" gives 22.
      for (size_t k = 0; k < units.size() && k < 32; ++k) PutU16(sec, base + 2 * k, units[k]);
      PutU16(sec, base + 64, static_cast<uint16_t>(std::min<size_t>(units.size() + 1, 32) * 2));
      sec[base + 66] = static_cast<char>(n.type);
      sec[base + 67] = 1;
      PutU32(sec, base + 68, n.left);
      PutU32(sec, base + 72, n.right);
      PutU32(sec, base + 76, n.child);
      // The root's start and size describe the mini stream. Streams get their own start and size,
      // and storages leave both fields zero.
      if (i == 0) {
        PutU32(sec, base + 116, miniStreamSectors ? miniStreamStart : kEnd);
        PutU64(sec, base + 120, mini.size());
      } else if (n.type == 2) {
        PutU32(sec, base + 116, n.data.empty() ? kEnd : c.streamStart[i]);
        PutU64(sec, base + 120, n.data.size());
      }
    }
    // The header is built from scratch and holds the signature, version, byte order, sector and
    // mini sector shifts, FAT count, directory start, mini cutoff, mini FAT location and the first
    // 109 FAT sector numbers.
    c.header.assign(512, '\0');
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int k = 0; k < 8; ++k) c.header[k] = static_cast<char>(sig[k]);
    PutU16(c.header, 24, 0x3E);
    PutU16(c.header, 26, major_);
    PutU16(c.header, 28, 0xFFFE);
    PutU16(c.header, 30, static_cast<uint16_t>(shift_));
    PutU16(c.header, 32, 6);
    // The directory sector count is written only for 4096-byte sectors and stays zero for 512-byte
    // ones.
    PutU32(c.header, 40, shift_ == 12 ? dirSectors : 0);
    PutU32(c.header, 44, numFat);
    PutU32(c.header, 48, c.dirStart);
    PutU32(c.header, 56, 4096);
    PutU32(c.header, 60, miniFatSectors ? miniFatStart : kEnd);
    PutU32(c.header, 64, miniFatSectors);
    // No extra FAT location sectors are made, so their start is kEnd and their count zero.
    PutU32(c.header, 68, kEnd);
    PutU32(c.header, 72, 0);
    for (uint32_t k = 0; k < 109; ++k) PutU32(c.header, 76 + 4 * k, k < numFat ? c.fatSectors[k] : kFree);
    return c;
  }

  // Plan followed by Bytes with nothing altered, for tests that need a sound file.
  std::string Build() const { return Plan().Bytes(); }

 private:
  int shift_;
  uint16_t major_;
  std::vector<Node> nodes_;
};

}  // namespace cfbtest
