// Builds BIFF8 and BIFF5 workbook streams record by record and wraps them in a compound file,
// so a test shows the records it is about and nothing else.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fileText/doc/CfbBuilder.h"

namespace xlstest {

inline std::string U8(uint8_t v) { return std::string(1, static_cast<char>(v)); }
inline std::string U16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
inline std::string F64(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}
inline std::string Rec(uint16_t id, const std::string& body) { return U16(id) + U16(static_cast<uint16_t>(body.size())) + body; }

// A BIFF8 string body without its count: option byte 0 and Latin-1 bytes.
inline std::string Chars8(const std::string& latin1) { return U8(0) + latin1; }

// BIFF8 BOFs are 16 bytes, but older BIFF8 writers store only the first 8 (`shortForm`).
inline std::string Bof(uint16_t type, bool biff5 = false, bool shortForm = false) {
  if (biff5) return Rec(0x0809, U16(0x0500) + U16(type) + U16(0) + U16(0));
  if (shortForm) return Rec(0x0809, U16(0x0600) + U16(type) + U16(0) + U16(1997));
  return Rec(0x0809, U16(0x0600) + U16(type) + U16(0) + U16(1997) + U32(0) + U32(6));
}
inline std::string Eof() { return Rec(0x000A, ""); }

inline std::string NumberRec(uint16_t row, uint16_t col, uint16_t xf, double v) {
  return Rec(0x0203, U16(row) + U16(col) + U16(xf) + F64(v));
}
inline std::string Rk(uint16_t row, uint16_t col, uint16_t xf, uint32_t rk) {
  return Rec(0x027E, U16(row) + U16(col) + U16(xf) + U32(rk));
}
inline std::string LabelSst(uint16_t row, uint16_t col, uint32_t index) {
  return Rec(0x00FD, U16(row) + U16(col) + U16(0) + U32(index));
}
inline std::string Label(uint16_t row, uint16_t col, const std::string& latin1, bool biff5 = false) {
  return Rec(0x0204, U16(row) + U16(col) + U16(0) + U16(static_cast<uint16_t>(latin1.size())) +
                         (biff5 ? latin1 : Chars8(latin1)));
}
inline std::string RowRec(uint16_t row, uint16_t first, uint16_t last) {
  return Rec(0x0208, U16(row) + U16(first) + U16(last) + U16(255) + U16(0) + U16(0) + U32(0x100));
}
inline std::string Xf(uint16_t format) { return Rec(0x00E0, U16(0) + U16(format) + std::string(16, '\0')); }
inline std::string Format(uint16_t index, const std::string& text) {
  return Rec(0x041E, U16(index) + U16(static_cast<uint16_t>(text.size())) + Chars8(text));
}
// The same with 16-bit characters: the count is of UTF-16 units.
inline std::string FormatWide(uint16_t index, const std::u16string& text) {
  std::string body = U16(index) + U16(static_cast<uint16_t>(text.size())) + U8(1);
  for (char16_t u : text) body += U16(u);
  return Rec(0x041E, body);
}
inline std::string Blank(uint16_t row, uint16_t col) { return Rec(0x0201, U16(row) + U16(col) + U16(0)); }
// A MULBLANK of one XF per column from `first` to `last`.
inline std::string MulBlank(uint16_t row, uint16_t first, uint16_t last) {
  return Rec(0x00BE, U16(row) + U16(first) + std::string(2 * (last - first + 1), '\0') + U16(last));
}
// An SST record of ASCII strings.
inline std::string Sst(const std::vector<std::string>& strings) {
  std::string body = U32(static_cast<uint32_t>(strings.size())) + U32(static_cast<uint32_t>(strings.size()));
  for (const std::string& s : strings) body += U16(static_cast<uint16_t>(s.size())) + Chars8(s);
  return Rec(0x00FC, body);
}
// A FORMULA whose 8 result bytes are given.
inline std::string Formula(uint16_t row, uint16_t col, uint16_t xf, const std::string& result) {
  return Rec(0x0006, U16(row) + U16(col) + U16(xf) + result + U16(0) + U32(0) + U16(3) + "\x1e\x01\x00");
}
inline std::string SpecialResult(uint8_t type, uint8_t value) {
  return U8(type) + U8(0) + U8(value) + U8(0) + U16(0) + U16(0xFFFF);
}
inline std::string StringRec(const std::string& latin1, bool biff5 = false) {
  return Rec(0x0207, U16(static_cast<uint16_t>(latin1.size())) + (biff5 ? latin1 : Chars8(latin1)));
}

struct Sheet {
  std::string name;
  std::string records;  // between the sheet's BOF and EOF
  uint8_t type = 0;     // BOUNDSHEET type: 0 worksheet, 2 chart
  uint8_t visibility = 0;
};

// BOF, the global records, one BOUNDSHEET per sheet, EOF, then each sheet's substream.
inline std::string Stream(const std::string& globals, const std::vector<Sheet>& sheets, bool biff5 = false,
                          bool shortBof = false) {
  auto boundsheet = [&](const Sheet& s, uint32_t pos) {
    std::string body = U32(pos) + U8(s.visibility) + U8(s.type) + U8(static_cast<uint8_t>(s.name.size()));
    body += biff5 ? s.name : Chars8(s.name);
    return Rec(0x0085, body);
  };
  std::string head = Bof(5, biff5, shortBof) + globals;
  size_t size = head.size() + Eof().size();
  for (const Sheet& s : sheets) size += boundsheet(s, 0).size();
  std::string out = head;
  size_t pos = size;
  for (const Sheet& s : sheets) {
    out += boundsheet(s, static_cast<uint32_t>(pos));
    pos += Bof(0x10, biff5, shortBof).size() + s.records.size() + Eof().size();
  }
  out += Eof();
  for (const Sheet& s : sheets) out += Bof(0x10, biff5, shortBof) + s.records + Eof();
  return out;
}

// A compound file holding the stream under `name`.
inline std::string File(const std::string& stream, const std::string& name = "Workbook") {
  cfbtest::Builder b;
  b.AddStream(name, stream);
  return b.Build();
}

}  // namespace xlstest
