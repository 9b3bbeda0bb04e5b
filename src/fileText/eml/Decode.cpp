/*
 * Decoders for mail bytes: the base64 and quoted-printable transfer encodings, encoded words in
 * header values, and conversion of a declared character set to UTF-8. DecodeHeader finds each
 * encoded word with WordAt, undoes its B or Q encoding with Base64Decode or QuotedPrintableDecode
 * (underscores as blanks), then hands the bytes and the cleaned charset name to decoderUTF8. No
 * function keeps state between calls; the only shared data is the constant base64 table built at
 * compile time. Errors travel in BytesResult next to the bytes decoded before the failure rather
 * than replacing them.
 */
#include "fileText/eml/Decode.h"

#include <cstdint>
#include <cstdio>

#include "fileText/TextReader.h"
#include "fileText/eml/Multipart.h"
#include "platform/charset/Charset.h"
#include "util/Text.h"

namespace fileText::eml {
namespace {

namespace cs = platform::charset;

// 0-63 for the standard alphabet, -1 for every other byte.
struct Base64Table {
  int8_t value[256];
  // The array is value-initialised before the loops so that every element already has a value
  // while the table is built as a constant.
  constexpr Base64Table() : value() {
    for (int c = 0; c < 256; ++c) value[c] = -1;
    for (int c = 0; c < 26; ++c) {
      value['A' + c] = static_cast<int8_t>(c);
      value['a' + c] = static_cast<int8_t>(26 + c);
    }
    for (int c = 0; c < 10; ++c) value['0' + c] = static_cast<int8_t>(52 + c);
    value[static_cast<unsigned char>('+')] = 62;
    value[static_cast<unsigned char>('/')] = 63;
  }
};
constexpr Base64Table kBase64;

// Taking an unsigned char keeps bytes of 0x80 and above in range 128-255 of the table, where they
// read as -1.
int Base64Value(unsigned char c) { return kBase64.value[c]; }

// The label a text names: the value of a "charset=" parameter when it has one, else the text
// before its first ";", without quotes and surrounding blanks.
std::string LabelOf(std::string_view text) {
  // The label starts 8 bytes after the match, the length of "charset="; for `text/plain;
  // charset="gbk"` this gives `"gbk"`, which stdCharset turns into gbk.
  size_t at = FindNoCase(text, "charset=");
  std::string_view label = text;
  if (at != std::string_view::npos) label = text.substr(at + 8);
  size_t end = label.find(';');
  if (end != std::string_view::npos) label = label.substr(0, end);
  return stdCharset(label);
}

struct EncodedWord {
  std::string_view charset, encoding, text;
  // Lets DecodeHeader step over the whole word, "?=" included, in one move.
  size_t length = 0;  // bytes from "=?" to "?=" included
};

// An encoded word starting at `at`: "=?" charset "?" B|Q "?" text "?=", the text without "?"
// or white space. Every scan stops at the next "?", so trying each "=?" of a value stays linear.
bool WordAt(std::string_view value, size_t at, EncodedWord& word) {
  if (value.compare(at, 2, "=?") != 0) return false;
  size_t charsetEnd = value.find('?', at + 2);
  // There must be room for the encoding letter, its "?" and at least the closing "?" after the
  // charset.
  if (charsetEnd == std::string_view::npos || charsetEnd + 3 >= value.size()) return false;
  const char letter = value[charsetEnd + 1];
  if (value[charsetEnd + 2] != '?') return false;
  if (letter != 'B' && letter != 'b' && letter != 'Q' && letter != 'q') return false;
  size_t textStart = charsetEnd + 3;
  size_t end = value.find('?', textStart);
  // A "?" not followed by "=" ends the attempt: the text may not contain a "?" of its own.
  if (end == std::string_view::npos || end + 1 >= value.size() || value[end + 1] != '=') return false;
  std::string_view charset = value.substr(at + 2, charsetEnd - at - 2);
  std::string_view text = value.substr(textStart, end - textStart);
  if (charset.find_first_of(" \t\r\n") != std::string_view::npos) return false;
  if (text.find_first_of(" \t\r\n") != std::string_view::npos) return false;
  // The encoding is kept as the one letter, in the case it was written; length runs from `at` to
  // just past the closing "=".
  word = {charset, value.substr(charsetEnd + 1, 1), text, end + 2 - at};
  return true;
}

bool PassesAsIs(unsigned char c, bool underscoreIsBlank) {
  // "=" is always escaped, and "_" too in encoded words, so both leave a run for the byte-by-byte
  // handling.
  if (c == '=' || (c == '_' && underscoreIsBlank)) return false;
  // Line feeds never reach here, because QuotedPrintableDecode splits lines at them; DEL (0x7F)
  // and the other controls fall through to the error.
  return c == '\t' || c == '\r' || c >= 0x80 || (c >= 0x20 && c < 0x7F);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void Diagnose(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

BytesResult Base64Decode(std::string_view text) {
  BytesResult result;
  // Three bytes per four characters plus room for a final partial group; 10 characters reserve 9
  // bytes.
  result.bytes.reserve(text.size() / 4 * 3 + 3);
  unsigned quad[4];
  int have = 0, pad = 0;
  // Read as unsigned so bytes of 0x80 and above index the table at 128-255, not at negative
  // places.
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size(); ++i) {
    // Whole groups of four alphabet characters, the bulk of every body, in one step.
    while (have == 0 && pad == 0 && i + 4 <= text.size()) {
      const int a = kBase64.value[in[i]], b = kBase64.value[in[i + 1]], c = kBase64.value[in[i + 2]],
                d = kBase64.value[in[i + 3]];
      // Any -1 in the four makes the OR negative, so one test catches every character outside the
      // alphabet.
      if ((a | b | c | d) < 0) break;
      // Four 6-bit values make 24 bits: values 1, 2, 3, 4 give 0x0420C4, the bytes 0x04, 0x20,
      // 0xC4.
      const unsigned v = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
      const char bytes[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
      result.bytes.append(bytes, 3);
      i += 4;
    }
    // The fast loop may consume the input to its very end.
    if (i >= text.size()) break;
    const unsigned char c = in[i];
    // Line breaks are skipped anywhere, even between padding characters; a blank is not and is an
    // error.
    if (c == '\r' || c == '\n') continue;
    // The group was closed by padding, so any character other than CR or LF after it is data past
    // the end.
    if (pad > 0 && have == 4) {
      // Data after the closing "=" characters.
      result.err = errorsXe::Error::Plain("illegal base64 data at input byte " + std::to_string(i));
      return result;
    }
    if (c == '=') {
      // One or no data character carries fewer than 8 bits, so "=" may only fill the third or
      // fourth place.
      if (have < 2) {
        result.err = errorsXe::Error::Plain("illegal base64 data at input byte " + std::to_string(i));
        return result;
      }
      quad[have++] = 0;
      ++pad;
      if (have == 4) {
        unsigned v = quad[0] << 18 | quad[1] << 12 | quad[2] << 6 | quad[3];
        result.bytes.push_back(static_cast<char>(v >> 16));
        // Two data characters and two "=" carry 12 bits, one byte; three and one "=" carry 18
        // bits, two bytes.
        if (pad == 1) result.bytes.push_back(static_cast<char>(v >> 8));
      }
      continue;
    }
    const int value = Base64Value(c);
    // A data character after an "=" is illegal, as in "ab=c".
    if (value < 0 || pad > 0) {
      result.err = errorsXe::Error::Plain("illegal base64 data at input byte " + std::to_string(i));
      return result;
    }
    quad[have++] = static_cast<unsigned>(value);
    if (have == 4) {
      unsigned v = quad[0] << 18 | quad[1] << 12 | quad[2] << 6 | quad[3];
      result.bytes.push_back(static_cast<char>(v >> 16));
      result.bytes.push_back(static_cast<char>(v >> 8));
      result.bytes.push_back(static_cast<char>(v));
      have = 0;
    }
  }
  // A group cut short without its padding fails at the end of input; "abcdef" keeps the 3 bytes of
  // "abcd" and reports the error.
  if (have != 0 && !(pad > 0 && have == 4)) {
    result.err = errorsXe::Error::Plain("illegal base64 data at input byte " + std::to_string(text.size()));
  }
  return result;
}

BytesResult QuotedPrintableDecode(std::string_view text, bool underscoreIsBlank) {
  BytesResult result;
  result.bytes.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    const bool hasLf = lf != std::string_view::npos;
    // The last line may have no line feed; it then runs to the end of the text.
    std::string_view whole = text.substr(pos, hasLf ? lf - pos : std::string_view::npos);
    pos = hasLf ? lf + 1 : text.size();
    // Remembers whether the line ended in CRLF so that the same ending is written back.
    const bool hasCr = !whole.empty() && whole.back() == '\r';
    std::string_view line = whole;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    // Blanks are stripped first, so "=" followed by trailing blanks still joins the lines.
    bool softBreak = !line.empty() && line.back() == '=';
    if (softBreak) line.remove_suffix(1);
    for (size_t i = 0; i < line.size(); ++i) {
      // Runs of bytes that stand for themselves go over in one append.
      size_t run = i;
      while (run < line.size() && PassesAsIs(static_cast<unsigned char>(line[run]), underscoreIsBlank)) ++run;
      if (run > i) {
        result.bytes.append(line.data() + i, run - i);
        i = run;
        if (i >= line.size()) break;
      }
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == '=') {
        // Each digit is checked to be inside the line: "=3D" gives 0x3D, while "=3" at a line end
        // keeps "=" and lets "3" pass on the next step.
        const int hi = i + 1 < line.size() ? HexValue(static_cast<unsigned char>(line[i + 1])) : -1;
        const int lo = i + 2 < line.size() ? HexValue(static_cast<unsigned char>(line[i + 2])) : -1;
        if (hi >= 0 && lo >= 0) {
          result.bytes.push_back(static_cast<char>(hi << 4 | lo));
          i += 2;
        } else {
          result.bytes.push_back('=');
        }
      } else if (c == '_' && underscoreIsBlank) {
        result.bytes.push_back(' ');
      } else {
        // 64 bytes hold the fixed message together with its two hex digits.
        char message[64];
        std::snprintf(message, sizeof message, "quotedprintable: invalid unescaped byte 0x%02x in body", c);
        result.err = errorsXe::Error::Plain(message);
        return result;
      }
    }
    // The last line of a text without a final line feed gets no line end.
    if (!softBreak && hasLf) result.bytes.append(hasCr ? "\r\n" : "\n");
  }
  return result;
}

std::string stdCharset(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  for (char c : label)
    if (c != '"') out.push_back(c);
  return std::string(util::TrimSpace(out));
}

BytesResult decoderUTF8(std::string_view label, std::string_view bytes) {
  // UTF-8 and the GBK family are taken before the empty-input test, so empty bytes under those
  // labels give empty text without an error.
  if (EqualNoCase(label, "UTF-8")) return {std::string(bytes), {}};
  if (EqualNoCase(label, "GBK") || EqualNoCase(label, "GB2312") || EqualNoCase(label, "ISO-8859-1")) {
    std::string text = cs::GbkToUtf8(bytes);
    CheckTextSize(text.size());
    return {std::move(text), {}};
  }
  if (bytes.empty()) return {std::string(), errorsXe::Error::Plain("EOF")};
  // LabelOf lets a whole Content-Type value serve as the label, as well as a bare charset name.
  if (std::optional<cs::Encoding> named = cs::LookupLabel(LabelOf(label))) {
    std::string text = cs::Decode(*named, bytes);
    CheckTextSize(text.size());
    return {std::move(text), {}};
  }
  // Only the first 1024 bytes are examined, and a byte order mark it finds is cut off before
  // decoding.
  cs::Determination found = cs::DetermineHtmlEncoding(bytes.substr(0, 1024));
  std::string text = cs::Decode(found.encoding, bytes.substr(found.bomLength));
  CheckTextSize(text.size());
  return {std::move(text), {}};
}

bool IsEncodedWord(std::string_view value, std::string* charset, std::string* encoding) {
  // "=?" charset "?" encoding "?" text "?=", the charset and encoding the shortest runs, the
  // text the longest, nothing after the final "?=" and no line feed anywhere.
  if (value.size() < 6 || value.substr(0, 2) != "=?" || value.substr(value.size() - 2) != "?=") return false;
  if (value.find('\n') != std::string_view::npos) return false;
  size_t first = value.find('?', 2);
  if (first == std::string_view::npos) return false;
  size_t second = value.find('?', first + 1);
  // A second "?" inside the closing "?=" means the value lacks one of its separators.
  if (second == std::string_view::npos || second >= value.size() - 2) return false;
  if (charset) *charset = std::string(value.substr(2, first - 2));
  if (encoding) *encoding = std::string(value.substr(first + 1, second - first - 1));
  return true;
}

BytesResult DecodeHeader(std::string_view value) {
  BytesResult result;
  size_t pos = 0;
  size_t plainStart = 0;
  bool lastWasWord = false;
  while (pos < value.size()) {
    EncodedWord word;
    // Each position is tried in turn; a failed try costs at most a scan to the next "?".
    if (!WordAt(value, pos, word)) {
      ++pos;
      continue;
    }
    std::string_view between = value.substr(plainStart, pos - plainStart);
    bool onlyBlanks = true;
    // An empty gap counts as all blanks, so two words written back to back join too.
    for (char c : between) onlyBlanks = onlyBlanks && IsBlank(c);
    // In "Re: =?a?B?..?= =?a?Q?..?=", "Re: " stays and the blank between the two words goes.
    if (!(lastWasWord && onlyBlanks)) result.bytes.append(between);

    BytesResult raw = (word.encoding == "B" || word.encoding == "b") ? Base64Decode(word.text)
                                                                     : QuotedPrintableDecode(word.text, true);
    // Decoding goes on after a failure; only the first error is kept, and the partial bytes of the
    // failing word are still converted.
    if (raw.err && !result.err) result.err = raw.err;
    std::string charset(word.charset);
    // A language tag after "*", as in "utf-8*en", is cut so that only the charset name is looked
    // up.
    if (size_t star = charset.find('*'); star != std::string::npos) charset.resize(star);
    BytesResult text = decoderUTF8(stdCharset(charset), raw.bytes);
    result.bytes.append(text.bytes);
    CheckTextSize(result.bytes.size());
    pos += word.length;
    plainStart = pos;
    lastWasWord = true;
  }
  // Plain text after the last word, or the whole value when it holds no word.
  result.bytes.append(value.substr(plainStart));
  return result;
}

}  // namespace fileText::eml
