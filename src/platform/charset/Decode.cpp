// Decoders to UTF-8. Single-byte encodings and the GBK byte rule go through 16-bit tables
// built from ICU once; the multi-byte encodings of the label table follow the Encoding
// Standard over its index data (MultiByte.cpp).
#include <unicode/ucnv.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/charset/Charset.h"
#include "platform/charset/MultiByte.h"
#include "platform/charset/Utf8Out.h"

namespace platform::charset {
namespace {

using E = Encoding;

// Every output character is at most three bytes per input byte, four for four.
size_t Utf8Bound(size_t inputBytes) { return inputBytes * 3 + 4; }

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
    // ICU fills windows-874's unassigned positions with private-use characters.
    if (encoding == E::kWindows874 && table[b] >= 0xE000 && table[b] <= 0xF8FF) table[b] = 0xFFFD;
  }
  // Where ICU's tables differ from the code pages as Windows decodes them.
  switch (encoding) {
    case E::kWindows1253:
      table[0xAA] = 0xFFFD;
      break;
    case E::kIbm437:
    case E::kIbm860:
    case E::kIbm862:
    case E::kIbm863:
    case E::kIbm865:
      table[0xE6] = 0x00B5;  // micro sign, not Greek mu
      break;
    case E::kIbm852:
      table[0xAA] = 0x00AC;
      break;
    case E::kKoi8U:
      table[0xAE] = 0x045E;  // the label table's KOI8-U includes the Belarusian letters
      table[0xBE] = 0x040E;
      break;
    default:
      break;
  }
  return table;
}

bool IsSingleByte(Encoding encoding) {
  switch (encoding) {
    case E::kUtf8:
    case E::kReplacement:
    case E::kUtf16Be:
    case E::kUtf16Le:
    case E::kXUserDefined: return false;
    default: return !IsMultiByte(encoding);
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

// UTF-16 units to UTF-8; a surrogate outside a high-low pair becomes U+FFFD. A high
// surrogate waiting for its partner is kept in `pendingHigh` between chunks.
class Utf16Writer {
 public:
  Utf16Writer(Utf8Out& out, char16_t& pendingHigh) : out_(out), pendingHigh_(pendingHigh) {}
  void Unit(char16_t u) {
    if (pendingHigh_) {
      char16_t high = pendingHigh_;
      pendingHigh_ = 0;
      if (u >= 0xDC00 && u <= 0xDFFF) {
        out_.Put(0x10000 + ((static_cast<char32_t>(high - 0xD800) << 10) | (u - 0xDC00)));
        return;
      }
      out_.Put(0xFFFD);
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      pendingHigh_ = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      out_.Put(0xFFFD);
    } else {
      out_.Put(u);
    }
  }
  void Finish() {
    if (pendingHigh_) out_.Put(0xFFFD);
    pendingHigh_ = 0;
  }

 private:
  Utf8Out& out_;
  char16_t& pendingHigh_;
};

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

struct Decoder::State {
  Encoding encoding;
  const ByteTable* table = nullptr;  // single-byte encodings
  std::optional<MultiByteDecoder> multiByte;
  char16_t pendingHigh = 0;  // UTF-16
  int carry = -1;            // a UTF-16 byte waiting for its partner
  bool sawInput = false;     // replacement
};

Decoder::Decoder(Encoding encoding) : state_(std::make_unique<State>()) {
  state_->encoding = encoding;
  if (encoding == E::kUtf8 || encoding == E::kUtf16Be || encoding == E::kUtf16Le ||
      encoding == E::kReplacement || encoding == E::kXUserDefined)
    return;
  if (IsSingleByte(encoding)) {
    state_->table = &TableFor(encoding);
    return;
  }
  if (IsMultiByte(encoding)) state_->multiByte.emplace(encoding);
}

Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

void Decoder::Feed(std::string_view bytes, std::string& text) {
  State& st = *state_;
  if (bytes.empty()) return;
  switch (st.encoding) {
    case E::kUtf8:
      text.append(bytes);
      return;
    case E::kReplacement:
      // The whole input is one U+FFFD.
      if (!st.sawInput) text += "\xEF\xBF\xBD";
      st.sawInput = true;
      return;
    default:
      break;
  }
  Utf8Out out(text, 0);
  if (st.table) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      size_t run = AsciiRun(p, left);
      out.PutRun(p, run);
      p += run;
      left -= run;
      if (left == 0) break;
      out.Put((*st.table)[static_cast<unsigned char>(*p)]);
      ++p;
      --left;
    }
    return;
  }
  if (st.encoding == E::kXUserDefined) {
    for (char c : bytes) {
      unsigned char b = static_cast<unsigned char>(c);
      out.Put(b < 0x80 ? char32_t{b} : char32_t{0xF780} + (b - 0x80));
    }
    return;
  }
  if (st.encoding == E::kUtf16Be || st.encoding == E::kUtf16Le) {
    const bool big = st.encoding == E::kUtf16Be;
    Utf16Writer writer(out, st.pendingHigh);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    size_t i = 0;
    if (st.carry >= 0) {
      unsigned char first = static_cast<unsigned char>(st.carry);
      writer.Unit(static_cast<char16_t>(big ? (first << 8 | p[0]) : (p[0] << 8 | first)));
      st.carry = -1;
      i = 1;
    }
    for (; i + 1 < n; i += 2)
      writer.Unit(static_cast<char16_t>(big ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i])));
    if (i < n) st.carry = p[i];
    return;
  }
  if (st.multiByte) st.multiByte->Feed(bytes, out);
}

void Decoder::Finish(std::string& text) {
  State& st = *state_;
  Utf8Out out(text, 0);
  if (st.multiByte) st.multiByte->Finish(out);
  Utf16Writer writer(out, st.pendingHigh);
  writer.Finish();
  if (st.carry >= 0) out.Put(0xFFFD);
  st.carry = -1;
  st.sawInput = false;
}

size_t Decoder::OutputBound(size_t inputBytes) const {
  return state_->encoding == E::kUtf8 ? inputBytes : Utf8Bound(inputBytes);
}

std::string Decode(Encoding encoding, std::string_view bytes) {
  Decoder decoder(encoding);
  std::string text;
  text.reserve(decoder.OutputBound(bytes.size()));
  decoder.Feed(bytes, text);
  decoder.Finish(text);
  return text;
}

std::string GbkToUtf8(std::string_view bytes) {
  const std::vector<char16_t>& table = GbkTable();
  std::string text;
  {
    Utf8Out out(text, Utf8Bound(bytes.size()));
    const char* p = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
      size_t run = AsciiRun(p + i, n - i);
      out.PutRun(p + i, run);
      i += run;
      if (i >= n) break;
      unsigned char b = static_cast<unsigned char>(p[i]);
      if (b == 0x80) {
        out.Put(0x20AC);
        ++i;
      } else if (b == 0xFF || i + 1 >= n) {
        out.Put(0xFFFD);
        ++i;
      } else {
        unsigned char t = static_cast<unsigned char>(p[i + 1]);
        if (t < 0x40 || t == 0x7F || t == 0xFF) {
          out.Put(0xFFFD);
          ++i;
        } else {
          out.Put(table[(b - 0x81) * kGbkTrails + (t - 0x40)]);
          i += 2;
        }
      }
    }
  }
  return text;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
  return Decode(E::kUtf16Le, bytes);
}

}  // namespace platform::charset
