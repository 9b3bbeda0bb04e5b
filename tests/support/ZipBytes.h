// ZIP archives built in a test, byte by byte, with the layouts real writers use (stored and
// deflated members, data descriptors, zip64 records, bytes before the first member) and a hook
// that changes what the directory says of each member.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

struct ZipMember {
  std::string name;
  std::string content;
  bool deflated = false;
  bool descriptor = false;           // sizes and CRC-32 in a data descriptor after the data
  bool descriptorSignature = true;   // the descriptor starts with its optional signature
  bool zip64 = false;                // sizes and offset in zip64 extra fields
  std::string localExtra = {};       // more extra fields, in the local header only
};

// What the directory says of one member; the hook of ZipLayout may change it.
struct ZipRecord {
  uint64_t localHeaderOffset = 0;
  uint64_t compressedSize = 0;
};

struct ZipLayout {
  std::vector<ZipMember> members;
  std::string prefix;            // bytes before the first member (a self-extracting program)
  bool offsetsFromPrefix = true;  // offsets count the prefix, as a writer that adjusts them does
  std::string gap;               // bytes between one member and the next
  std::string comment;           // the archive's comment
  std::vector<size_t> order;     // the members in the directory's order; empty: as stored
  std::function<void(std::vector<ZipRecord>&)> directory;  // changes the records before writing
};

// The archive's bytes, each member's content, where each local header starts, and where the
// directory starts.
struct ZipBytes {
  std::string bytes;
  std::vector<std::string> contents;
  std::vector<uint64_t> localHeaders;
  uint64_t directoryOffset = 0;
};

namespace zipbytes {

inline void Le(std::string& out, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

inline std::string RawDeflate(const std::string& plain) { return Deflate(plain, -MAX_WBITS, 8); }

}  // namespace zipbytes

inline ZipBytes BuildZip(const ZipLayout& layout) {
  using zipbytes::Le;
  ZipBytes built;
  std::string& zip = built.bytes;
  zip = layout.prefix;
  const uint64_t base = layout.offsetsFromPrefix ? 0 : layout.prefix.size();
  struct Written {
    uint32_t crc;
    uint64_t size;
  };
  std::vector<Written> written;
  std::vector<ZipRecord> records;
  for (const ZipMember& m : layout.members) {
    if (!written.empty()) zip += layout.gap;
    const std::string data = m.deflated ? zipbytes::RawDeflate(m.content) : m.content;
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.content.data()), static_cast<uInt>(m.content.size())));
    const uint64_t at = zip.size();
    built.localHeaders.push_back(at);
    built.contents.push_back(m.content);
    records.push_back({at - base, data.size()});
    written.push_back({crc, m.content.size()});
    std::string extra;
    if (m.zip64) {
      Le(extra, 1, 2);
      Le(extra, 16, 2);
      Le(extra, m.descriptor ? 0 : m.content.size(), 8);
      Le(extra, m.descriptor ? 0 : data.size(), 8);
    }
    extra += m.localExtra;
    Le(zip, 0x04034B50, 4);
    Le(zip, m.zip64 ? 45 : 20, 2);
    Le(zip, m.descriptor ? 8 : 0, 2);
    Le(zip, m.deflated ? 8 : 0, 2);
    Le(zip, 0, 4);  // time and date
    Le(zip, m.descriptor ? 0 : crc, 4);
    Le(zip, m.zip64 ? 0xFFFFFFFF : m.descriptor ? 0 : data.size(), 4);
    Le(zip, m.zip64 ? 0xFFFFFFFF : m.descriptor ? 0 : m.content.size(), 4);
    Le(zip, m.name.size(), 2);
    Le(zip, extra.size(), 2);
    zip += m.name + extra + data;
    if (m.descriptor) {
      if (m.descriptorSignature) Le(zip, 0x08074B50, 4);
      Le(zip, crc, 4);
      Le(zip, data.size(), m.zip64 ? 8 : 4);
      Le(zip, m.content.size(), m.zip64 ? 8 : 4);
    }
  }
  if (layout.directory) layout.directory(records);

  built.directoryOffset = zip.size();
  bool anyZip64 = false;
  std::vector<size_t> order = layout.order;
  for (size_t i = 0; order.size() < layout.members.size(); ++i) order.push_back(i);
  for (const size_t i : order) {
    const ZipMember& m = layout.members[i];
    anyZip64 = anyZip64 || m.zip64;
    std::string extra;
    if (m.zip64) {
      Le(extra, 1, 2);
      Le(extra, 24, 2);
      Le(extra, written[i].size, 8);
      Le(extra, records[i].compressedSize, 8);
      Le(extra, records[i].localHeaderOffset, 8);
    }
    Le(zip, 0x02014B50, 4);
    Le(zip, (3 << 8) | (m.zip64 ? 45 : 20), 2);
    Le(zip, m.zip64 ? 45 : 20, 2);
    Le(zip, m.descriptor ? 8 : 0, 2);
    Le(zip, m.deflated ? 8 : 0, 2);
    Le(zip, 0, 4);
    Le(zip, written[i].crc, 4);
    Le(zip, m.zip64 ? 0xFFFFFFFF : records[i].compressedSize, 4);
    Le(zip, m.zip64 ? 0xFFFFFFFF : written[i].size, 4);
    Le(zip, m.name.size(), 2);
    Le(zip, extra.size(), 2);
    Le(zip, 0, 2);  // comment
    Le(zip, 0, 2);  // disk
    Le(zip, 0, 2);  // internal attributes
    Le(zip, (m.name.empty() || m.name.back() != '/' ? 0100644u : 040755u) << 16, 4);
    Le(zip, m.zip64 ? 0xFFFFFFFF : records[i].localHeaderOffset, 4);
    zip += m.name + extra;
  }
  const uint64_t directorySize = zip.size() - built.directoryOffset;
  const uint64_t directoryOffset = built.directoryOffset - base;
  const uint64_t count = layout.members.size();
  if (anyZip64) {
    const uint64_t end64 = zip.size() - base;
    Le(zip, 0x06064B50, 4);
    Le(zip, 44, 8);
    Le(zip, 45, 2);
    Le(zip, 45, 2);
    Le(zip, 0, 4);
    Le(zip, 0, 4);
    Le(zip, count, 8);
    Le(zip, count, 8);
    Le(zip, directorySize, 8);
    Le(zip, directoryOffset, 8);
    Le(zip, 0x07064B50, 4);
    Le(zip, 0, 4);
    Le(zip, end64, 8);
    Le(zip, 1, 4);
  }
  Le(zip, 0x06054B50, 4);
  Le(zip, 0, 4);
  Le(zip, anyZip64 ? 0xFFFF : count, 2);
  Le(zip, anyZip64 ? 0xFFFF : count, 2);
  Le(zip, anyZip64 ? 0xFFFFFFFF : directorySize, 4);
  Le(zip, anyZip64 ? 0xFFFFFFFF : directoryOffset, 4);
  Le(zip, layout.comment.size(), 2);
  zip += layout.comment;
  return built;
}

}  // namespace testsupport
