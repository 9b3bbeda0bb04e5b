// Character sets beyond UTF-8: the WHATWG label table, the HTML encoding determination and
// decoders to UTF-8 for the encodings of the Encoding Standard and the DOS and Windows code
// pages that the readers meet. Every function is thread-safe and keeps no per-call state;
// the tables are compiled in. Malformed input is never an error: it decodes to U+FFFD.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/CText.h"

namespace platform::charset {

class Utf8Out;

// The encodings of the Encoding Standard, in its order, then code pages outside it.
enum class Encoding : uint8_t {
  kUtf8,
  kIbm866,
  kIso8859_2,
  kIso8859_3,
  kIso8859_4,
  kIso8859_5,
  kIso8859_6,
  kIso8859_7,
  kIso8859_8,
  kIso8859_8I,
  kIso8859_10,
  kIso8859_13,
  kIso8859_14,
  kIso8859_15,
  kIso8859_16,
  kKoi8R,
  kKoi8U,
  kMacintosh,
  kWindows874,
  kWindows1250,
  kWindows1251,
  kWindows1252,
  kWindows1253,
  kWindows1254,
  kWindows1255,
  kWindows1256,
  kWindows1257,
  kWindows1258,
  kXMacCyrillic,
  kGbk,
  kGb18030,
  kBig5,
  kEucJp,
  kIso2022Jp,
  kShiftJis,
  kEucKr,
  kReplacement,
  kUtf16Be,
  kUtf16Le,
  kXUserDefined,
  // DOS code pages that no label names; reached through FromCodePage only.
  kIbm437,
  kIbm850,
  kIbm852,
  kIbm860,
  kIbm862,
  kIbm863,
  kIbm865,
};

// The encoding a label names: ASCII white space around the label is ignored and letters
// compare without regard to ASCII case. Unknown labels give nullopt.
std::optional<Encoding> LookupLabel(std::string_view label);

// The encoding's name in lower case ("utf-8", "windows-1252", "gbk", "shift_jis", "ibm437").
std::string_view Name(Encoding encoding);

// The encoding of a Windows code page number (437, 850, ..., 936, 1250 to 1258, 65001, ...).
std::optional<Encoding> FromCodePage(int codePage);

// Decodes the whole input to UTF-8. UTF-8 is passed through unchanged (callers take such
// bytes as they are); every other encoding replaces what it cannot map with U+FFFD.
std::string Decode(Encoding encoding, std::string_view bytes);

// Decodes input that arrives in chunks: a sequence cut at the end of one chunk is completed
// by the next, and Finish turns whatever is still incomplete into U+FFFD. Decoding a whole
// input in one Feed gives the same text as Decode. One thread at a time.
class Decoder {
 public:
  explicit Decoder(Encoding encoding);
  ~Decoder();
  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;

  // Appends the UTF-8 of `bytes` to `text`.
  void Feed(std::string_view bytes, std::string& text);
  void Feed(std::string_view bytes, util::CText& text);
  // Ends the input; the decoder may then start over with a new one.
  void Finish(std::string& text);
  void Finish(util::CText& text);
  // At most this many bytes of text come from `inputBytes` bytes.
  size_t OutputBound(size_t inputBytes) const;

 private:
  void feed(std::string_view bytes, Utf8Out& out);
  void finish(Utf8Out& out);

  struct State;
  std::unique_ptr<State> state_;
};

// How DetermineHtmlEncoding reached its answer.
enum class Source : uint8_t {
  kByteOrderMark,  // bomLength bytes of mark at the head
  kMeta,           // a meta element in the first 1024 bytes declared it
  kUtf8Test,       // the head is valid UTF-8 with at least one non-ASCII byte
  kDefault,        // nothing else applied: windows-1252
};

struct Determination {
  Encoding encoding = Encoding::kWindows1252;
  Source source = Source::kDefault;
  uint8_t bomLength = 0;
  // Only with kDefault: the first 1024 bytes, without a non-ASCII last character, held no
  // byte of 0x80 or more, so they say nothing about the rest of the input.
  bool headIsAscii = false;
};

// The HTML standard's determination with no content type: a byte order mark, then the meta
// prescan of the first 1024 bytes, then the UTF-8 test of those bytes (a non-ASCII last
// character, complete or cut off, is left out), then windows-1252. Reads at most 1024
// bytes of `head`.
Determination DetermineHtmlEncoding(std::string_view head);

// Only the byte-order-mark step: EF BB BF, FE FF, FF FE.
std::optional<Determination> SniffByteOrderMark(std::string_view head);

// Only the prescan of the first 1024 bytes for a meta element's character set; a UTF-16
// label turns into UTF-8 and x-user-defined into windows-1252, as the standard says.
std::optional<Encoding> PrescanMeta(std::string_view head);

// The byte rule of GBK (Windows code page 936): bytes below 0x80 stay, 0x80 is the euro
// sign, a lead byte 0x81-0xFE with a trail 0x40-0x7E or 0x80-0xFE is one character (U+FFFD
// when the table has none); a lead without such a trail, 0xFF and a lead at the very end
// give U+FFFD for that one byte and decoding goes on with the next.
std::string GbkToUtf8(std::string_view bytes);

// Little-endian 16-bit units to UTF-8: a unit FEFF and NUL units stay, a surrogate that is
// not part of a high-low pair becomes U+FFFD, and a last byte without its partner becomes
// U+FFFD. The same as Decode(kUtf16Le, bytes).
std::string Utf16LeToUtf8(std::string_view bytes);

// True when the bytes are valid UTF-8 throughout.
bool IsValidUtf8(std::string_view bytes);

}  // namespace platform::charset
