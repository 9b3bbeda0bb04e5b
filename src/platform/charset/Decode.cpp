// Decoders to UTF-8. Single-byte encodings and GBK go through 16-bit tables built from ICU
// once; the other multi-byte encodings stream through an ICU converter.
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/charset/Charset.h"

namespace platform::charset {
namespace {

using E = Encoding;

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    char bytes[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 2);
  } else if (cp < 0x10000) {
    char bytes[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 3);
  } else {
    char bytes[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                     static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 4);
  }
}

// The ICU converter behind an encoding; null for those decoded by hand.
const char* IcuName(Encoding encoding) {
  switch (encoding) {
    case E::kIbm866: return "ibm-866_P100-1995";
    case E::kIso8859_2: return "iso-8859-2";
    case E::kIso8859_3: return "iso-8859-3";
    case E::kIso8859_4: return "iso-8859-4";
    case E::kIso8859_5: return "iso-8859-5";
    case E::kIso8859_6: return "iso-8859-6";
    case E::kIso8859_7: return "iso-8859-7";
    case E::kIso8859_8:
    case E::kIso8859_8I: return "iso-8859-8";
    case E::kIso8859_10: return "iso-8859-10";
    case E::kIso8859_13: return "iso-8859-13";
    case E::kIso8859_14: return "iso-8859-14";
    case E::kIso8859_15: return "iso-8859-15";
    case E::kKoi8R: return "koi8-r";
    case E::kKoi8U: return "koi8-u";
    case E::kMacintosh: return "macintosh";
    case E::kXMacCyrillic: return "x-mac-cyrillic";
    case E::kWindows874: return "windows-874-2000";
    case E::kWindows1250: return "windows-1250";
    case E::kWindows1251: return "windows-1251";
    case E::kWindows1252: return "windows-1252";
    case E::kWindows1253: return "windows-1253";
    case E::kWindows1254: return "windows-1254";
    case E::kWindows1255: return "windows-1255";
    case E::kWindows1256: return "windows-1256";
    case E::kWindows1257: return "windows-1257";
    case E::kWindows1258: return "windows-1258";
    case E::kIbm437: return "ibm-437_P100-1995";
    case E::kIbm850: return "ibm-850_P100-1995";
    case E::kIbm852: return "ibm-852_P100-1995";
    case E::kIbm860: return "ibm-860_P100-1995";
    case E::kIbm862: return "ibm-862_P100-1995";
    case E::kIbm863: return "ibm-863_P100-1995";
    case E::kIbm865: return "ibm-865_P100-1995";
    case E::kGbk:
    case E::kGb18030: return "gb18030";
    case E::kBig5: return "ibm-1375_P100-2008";
    case E::kEucJp: return "euc-jp-2007";
    case E::kIso2022Jp: return "ISO_2022,locale=ja,version=0";
    case E::kShiftJis: return "ibm-943_P15A-2003";
    case E::kEucKr: return "windows-949-2000";
    default: return nullptr;
  }
}

bool IsWindowsCodePage(Encoding encoding) {
  return encoding == E::kWindows874 || (encoding >= E::kWindows1250 && encoding <= E::kWindows1258);
}

// ISO-8859-16 from 0xA0 on; the ICU data shipped by the system lacks it.
constexpr char16_t kIso8859_16High[96] = {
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

Converter OpenStrict(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter conv(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  return conv;
}

// The one character that `bytes` decode to, or U+FFFD when the converter has none.
char16_t DecodeOne(UConverter* conv, const char* bytes, size_t length) {
  ucnv_reset(conv);
  UChar out[4];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(conv, out, 4, bytes, static_cast<int32_t>(length), &status);
  if (U_FAILURE(status) || n != 1) return 0xFFFD;
  return out[0];
}

using ByteTable = std::array<char16_t, 256>;

ByteTable BuildByteTable(Encoding encoding) {
  ByteTable table;
  for (int b = 0; b < 0x80; ++b) table[b] = static_cast<char16_t>(b);
  if (encoding == E::kIso8859_16) {
    for (int b = 0x80; b < 0xA0; ++b) table[b] = static_cast<char16_t>(b);
    for (int b = 0xA0; b < 0x100; ++b) table[b] = kIso8859_16High[b - 0xA0];
    return table;
  }
  Converter conv = OpenStrict(IcuName(encoding));
  for (int b = 0x80; b < 0x100; ++b) {
    char byte = static_cast<char>(b);
    table[b] = conv ? DecodeOne(conv.get(), &byte, 1) : char16_t{0xFFFD};
    // The Windows code pages leave a few C1 positions unassigned; they read as the control
    // of the same value, as in the label table's standard.
    if (table[b] == 0xFFFD && b < 0xA0 && IsWindowsCodePage(encoding)) table[b] = static_cast<char16_t>(b);
  }
  return table;
}

bool IsSingleByte(Encoding encoding) {
  switch (encoding) {
    case E::kUtf8:
    case E::kGbk:
    case E::kGb18030:
    case E::kBig5:
    case E::kEucJp:
    case E::kIso2022Jp:
    case E::kShiftJis:
    case E::kEucKr:
    case E::kReplacement:
    case E::kUtf16Be:
    case E::kUtf16Le:
    case E::kXUserDefined: return false;
    default: return true;
  }
}

constexpr size_t kEncodingCount = static_cast<size_t>(E::kIbm865) + 1;

const ByteTable& TableFor(Encoding encoding) {
  static std::array<std::once_flag, kEncodingCount> once;
  static std::array<ByteTable, kEncodingCount> tables;
  size_t index = static_cast<size_t>(encoding);
  std::call_once(once[index], [&] { tables[index] = BuildByteTable(encoding); });
  return tables[index];
}

std::string DecodeSingleByte(Encoding encoding, std::string_view bytes) {
  const ByteTable& table = TableFor(encoding);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out += c;
    else
      AppendUtf8(out, table[b]);
  }
  return out;
}

// UTF-16 units to UTF-8; a surrogate outside a high-low pair becomes U+FFFD.
class Utf16Writer {
 public:
  explicit Utf16Writer(std::string& out) : out_(out) {}
  void Unit(char16_t u) {
    if (pendingHigh_) {
      char16_t high = pendingHigh_;
      pendingHigh_ = 0;
      if (u >= 0xDC00 && u <= 0xDFFF) {
        AppendUtf8(out_, 0x10000 + ((static_cast<char32_t>(high - 0xD800) << 10) | (u - 0xDC00)));
        return;
      }
      AppendUtf8(out_, 0xFFFD);
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      pendingHigh_ = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      AppendUtf8(out_, 0xFFFD);
    } else {
      AppendUtf8(out_, u);
    }
  }
  void Finish() {
    if (pendingHigh_) AppendUtf8(out_, 0xFFFD);
    pendingHigh_ = 0;
  }

 private:
  std::string& out_;
  char16_t pendingHigh_ = 0;
};

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  Utf16Writer writer(out);
  size_t even = bytes.size() & ~size_t{1};
  for (size_t i = 0; i < even; i += 2) {
    unsigned char a = static_cast<unsigned char>(bytes[i]);
    unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
    writer.Unit(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
  }
  writer.Finish();
  if (even != bytes.size()) AppendUtf8(out, 0xFFFD);
  return out;
}

std::string DecodeWithIcu(Encoding encoding, std::string_view bytes) {
  std::string out;
  UErrorCode status = U_ZERO_ERROR;
  Converter conv(ucnv_open(IcuName(encoding), &status));
  if (U_FAILURE(status)) {
    // Without the converter nothing can be read; say so once rather than drop the text.
    if (!bytes.empty()) AppendUtf8(out, 0xFFFD);
    return out;
  }
  ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
  out.reserve(bytes.size() + bytes.size() / 2);
  Utf16Writer writer(out);
  UChar buffer[4096];
  const char* source = bytes.data();
  const char* sourceEnd = bytes.data() + bytes.size();
  for (;;) {
    UChar* target = buffer;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(conv.get(), &target, buffer + 4096, &source, sourceEnd, nullptr, true, &status);
    for (UChar* u = buffer; u < target; ++u) writer.Unit(*u);
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
  }
  writer.Finish();
  return out;
}

// GBK pairs, indexed by (lead - 0x81) * 191 + (trail - 0x40); 0x7F stays unused.
constexpr size_t kGbkTrails = 0xFF - 0x40;

const std::vector<char16_t>& GbkTable() {
  static const std::vector<char16_t> table = [] {
    std::vector<char16_t> t(126 * kGbkTrails, 0xFFFD);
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
  }();
  return table;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (n - i < len) return false;
    unsigned char second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::string Decode(Encoding encoding, std::string_view bytes) {
  switch (encoding) {
    case E::kUtf8: return std::string(bytes);
    case E::kUtf16Be: return DecodeUtf16(bytes, true);
    case E::kUtf16Le: return DecodeUtf16(bytes, false);
    case E::kReplacement: return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
    case E::kXUserDefined: {
      std::string out;
      out.reserve(bytes.size() * 2);
      for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80)
          out += c;
        else
          AppendUtf8(out, 0xF780 + (b - 0x80));
      }
      return out;
    }
    default: break;
  }
  if (IsSingleByte(encoding)) return DecodeSingleByte(encoding, bytes);
  return DecodeWithIcu(encoding, bytes);
}

std::string GbkToUtf8(std::string_view bytes) {
  const std::vector<char16_t>& table = GbkTable();
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (b == 0x80) {
      AppendUtf8(out, 0x20AC);
      ++i;
    } else if (b == 0xFF || i + 1 >= n) {
      AppendUtf8(out, 0xFFFD);
      ++i;
    } else {
      unsigned char t = static_cast<unsigned char>(bytes[i + 1]);
      if (t < 0x40 || t == 0x7F || t == 0xFF) {
        AppendUtf8(out, 0xFFFD);
        ++i;
      } else {
        AppendUtf8(out, table[(b - 0x81) * kGbkTrails + (t - 0x40)]);
        i += 2;
      }
    }
  }
  return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
  return DecodeUtf16(bytes, false);
}

}  // namespace platform::charset
