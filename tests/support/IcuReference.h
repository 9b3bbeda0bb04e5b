// ICU's answers for the character data the library carries as generated tables: the
// single-byte code pages (with the library's corrections where ICU's tables differ from the
// code pages as Windows decodes them) and the GBK pairs. scripts/gen_unicode_tables.cpp writes
// the tables from these functions; the tests compare the committed tables with them, so a
// change of ICU shows as a failing test rather than as silently different text.
// Only the generator and the tests link ICU; the library does not.
#pragma once

#include <unicode/ucnv.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/charset/ByteTables.h"
#include "platform/charset/Charset.h"

namespace icuref {

using platform::charset::Encoding;

struct SingleByteEncoding {
  Encoding encoding;
  const char* enumerator;  // the name in Charset.h, for generated code
  const char* icuName;     // null: not in the system's ICU data
};

// Every single-byte encoding the library decodes through a table.
inline constexpr SingleByteEncoding kSingleByteEncodings[] = {
    {Encoding::kIbm866, "kIbm866", "ibm-866_P100-1995"},
    {Encoding::kIso8859_2, "kIso8859_2", "iso-8859-2"},
    {Encoding::kIso8859_3, "kIso8859_3", "iso-8859-3"},
    {Encoding::kIso8859_4, "kIso8859_4", "iso-8859-4"},
    {Encoding::kIso8859_5, "kIso8859_5", "iso-8859-5"},
    {Encoding::kIso8859_6, "kIso8859_6", "iso-8859-6"},
    {Encoding::kIso8859_7, "kIso8859_7", "iso-8859-7"},
    {Encoding::kIso8859_8, "kIso8859_8", "iso-8859-8"},
    {Encoding::kIso8859_8I, "kIso8859_8I", "iso-8859-8"},
    {Encoding::kIso8859_10, "kIso8859_10", "iso-8859-10"},
    {Encoding::kIso8859_13, "kIso8859_13", "iso-8859-13"},
    {Encoding::kIso8859_14, "kIso8859_14", "iso-8859-14"},
    {Encoding::kIso8859_15, "kIso8859_15", "iso-8859-15"},
    {Encoding::kIso8859_16, "kIso8859_16", nullptr},
    {Encoding::kKoi8R, "kKoi8R", "koi8-r"},
    {Encoding::kKoi8U, "kKoi8U", "koi8-u"},
    {Encoding::kMacintosh, "kMacintosh", "macintosh"},
    {Encoding::kWindows874, "kWindows874", "windows-874-2000"},
    {Encoding::kWindows1250, "kWindows1250", "windows-1250"},
    {Encoding::kWindows1251, "kWindows1251", "windows-1251"},
    {Encoding::kWindows1252, "kWindows1252", "windows-1252"},
    {Encoding::kWindows1253, "kWindows1253", "windows-1253"},
    {Encoding::kWindows1254, "kWindows1254", "windows-1254"},
    {Encoding::kWindows1255, "kWindows1255", "windows-1255"},
    {Encoding::kWindows1256, "kWindows1256", "windows-1256"},
    {Encoding::kWindows1257, "kWindows1257", "windows-1257"},
    {Encoding::kWindows1258, "kWindows1258", "windows-1258"},
    {Encoding::kXMacCyrillic, "kXMacCyrillic", "x-mac-cyrillic"},
    {Encoding::kIbm437, "kIbm437", "ibm-437_P100-1995"},
    {Encoding::kIbm850, "kIbm850", "ibm-850_P100-1995"},
    {Encoding::kIbm852, "kIbm852", "ibm-852_P100-1995"},
    {Encoding::kIbm860, "kIbm860", "ibm-860_P100-1995"},
    {Encoding::kIbm862, "kIbm862", "ibm-862_P100-1995"},
    {Encoding::kIbm863, "kIbm863", "ibm-863_P100-1995"},
    {Encoding::kIbm865, "kIbm865", "ibm-865_P100-1995"},
};

// ISO-8859-16 from 0xA0 on; the ICU data shipped by the system lacks it.
inline constexpr char16_t kIso8859_16High[96] = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at a byte sequence it cannot map; null when ICU has no such converter.
inline Converter OpenStrict(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter conv(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  return conv;
}

// The one character that `bytes` decode to, or U+FFFD when the converter has none.
inline char16_t DecodeOne(UConverter* conv, const char* bytes, size_t length) {
  ucnv_reset(conv);
  UChar out[4];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(conv, out, 4, bytes, static_cast<int32_t>(length), &status);
  if (U_FAILURE(status) || n != 1) return 0xFFFD;
  return out[0];
}

inline bool IsWindowsCodePage(Encoding encoding) {
  return encoding == Encoding::kWindows874 ||
         (encoding >= Encoding::kWindows1250 && encoding <= Encoding::kWindows1258);
}

// The characters of bytes 0x80 to 0xFF.
using HighHalf = std::array<char16_t, 128>;

inline HighHalf ByteTable(const SingleByteEncoding& sb) {
  HighHalf table;
  if (sb.encoding == Encoding::kIso8859_16) {
    for (int b = 0x80; b < 0xA0; ++b) table[b - 0x80] = static_cast<char16_t>(b);
    for (int b = 0xA0; b < 0x100; ++b) table[b - 0x80] = kIso8859_16High[b - 0xA0];
    return table;
  }
  Converter conv = OpenStrict(sb.icuName);
  for (int b = 0x80; b < 0x100; ++b) {
    char byte = static_cast<char>(b);
    char16_t& c = table[b - 0x80];
    c = conv ? DecodeOne(conv.get(), &byte, 1) : char16_t{0xFFFD};
    // The Windows code pages leave a few C1 positions unassigned; they read as the control
    // of the same value, as in the label table's standard.
    if (c == 0xFFFD && b < 0xA0 && IsWindowsCodePage(sb.encoding)) c = static_cast<char16_t>(b);
    // ICU fills windows-874's unassigned positions with private-use characters.
    if (sb.encoding == Encoding::kWindows874 && c >= 0xE000 && c <= 0xF8FF) c = 0xFFFD;
  }
  // Where ICU's tables differ from the code pages as Windows decodes them.
  switch (sb.encoding) {
    case Encoding::kWindows1253:
      table[0xAA - 0x80] = 0xFFFD;
      break;
    case Encoding::kIbm437:
    case Encoding::kIbm860:
    case Encoding::kIbm862:
    case Encoding::kIbm863:
    case Encoding::kIbm865:
      table[0xE6 - 0x80] = 0x00B5;  // micro sign, not Greek mu
      break;
    case Encoding::kIbm852:
      table[0xAA - 0x80] = 0x00AC;
      break;
    case Encoding::kKoi8U:
      table[0xAE - 0x80] = 0x045E;  // the label table's KOI8-U includes the Belarusian letters
      table[0xBE - 0x80] = 0x040E;
      break;
    default:
      break;
  }
  return table;
}

// GBK pairs, laid out as the library's table is.
inline std::vector<char16_t> GbkTable() {
  using platform::charset::bytes::kGbkLeads;
  using platform::charset::bytes::kGbkTrails;
  std::vector<char16_t> t(kGbkLeads * kGbkTrails, 0xFFFD);
  Converter conv = OpenStrict("windows-936-2000");
  if (!conv) return t;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      t[(lead - 0x81) * kGbkTrails + (trail - 0x40)] = DecodeOne(conv.get(), pair, 2);
    }
  }
  return t;
}

}  // namespace icuref
