/*
 * A strict UTF-8 decoder and an encoder underlie the rest. TrimSpace, MapCase (behind ToLower,
 * ToUpper and FoldCase) and EqualFold all walk the text with NextCodePoint and read a U+FFFD
 * result as a possible invalid byte, which they keep or compare as bytes. PathExt works on plain
 * bytes.
 */
#include "util/Text.h"

#include "util/Unicode.h"

namespace util {

char32_t NextCodePoint(std::string_view s, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(pos);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // Continuation bytes, C0, C1 and F5 to FF fall to the else branch. Example: C3 A9 starts with
  // 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    ++pos;
    return 0xFFFD;
  }
  // Only one byte is consumed, so each byte of a cut-off tail becomes its own U+FFFD.
  if (pos + len > s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < len; ++i) {
    unsigned char t = byte(pos + i);
    if ((t & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (t & 0x3F);
  }
  // min rejects overlong forms (E0 80 80 decodes to 0, below 0x800); the other tests reject F4 90
  // 80 80, which decodes to 0x110000, and surrogates such as ED A0 80, which decodes to 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return cp;
}

namespace {

template <typename Text>
void AppendUtf8To(Text& out, char32_t cp) {
  // Out-of-range values and surrogates become U+FFFD, so the output is always valid UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) { AppendUtf8To(out, cp); }
void AppendUtf8(CText& out, char32_t cp) { AppendUtf8To(out, cp); }

bool IsWhiteSpace(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t next = start;
    char32_t cp = NextCodePoint(text, next);
    if (cp == 0xFFFD || !IsWhiteSpace(cp)) break;
    start = next;
  }
  size_t end = text.size();
  while (end > start) {
    // Step back to the start of the last code point.
    size_t begin = end - 1;
    while (begin > start && end - begin < 4 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    // The walk back stops after at most three continuation bytes, as a sequence has at most four;
    // if the decoded sequence does not end exactly at end, the tail is invalid and trimming stops.
    size_t probe = begin;
    char32_t cp = NextCodePoint(text, probe);
    if (probe != end || cp == 0xFFFD || !IsWhiteSpace(cp)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

namespace {
template <typename Map>
std::string MapCase(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t cp = NextCodePoint(text, pos);
    // A real U+FFFD is the three bytes EF BF BD and is mapped like any code point; any other
    // U+FFFD is the one invalid byte just passed, which is copied unchanged.
    if (cp == 0xFFFD && !(pos - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) {
      out.append(text.substr(start, pos - start));  // invalid byte: kept as is
      continue;
    }
    AppendUtf8(out, map(cp));
  }
  return out;
}
}  // namespace

std::string ToLower(std::string_view text) { return MapCase(text, SimpleLower); }
std::string ToUpper(std::string_view text) { return MapCase(text, SimpleUpper); }

std::string FoldCase(std::string_view text) {
  return MapCase(text, SimpleFold);
}

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t si = i, sj = j;
    char32_t ca = NextCodePoint(a, i);
    char32_t cb = NextCodePoint(b, j);
    // Byte-equal steps match; two different invalid bytes both decode to U+FFFD but differ here,
    // so they fail just below.
    if (ca == cb && a.substr(si, i - si) == b.substr(sj, j - sj)) continue;
    if (ca == 0xFFFD || cb == 0xFFFD) return false;
    if (SimpleFold(ca) != SimpleFold(cb)) return false;
  }
  // Both texts must be used up: "ab" against "abc" is false.
  return i == a.size() && j == b.size();
}

std::string_view PathExt(std::string_view path) {
  size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder name: "dir.v1/file" has no extension,
  // "a/b.tar.gz" gives ".gz", and ".bashrc" gives the whole name.
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  if (slash != std::string_view::npos && dot < slash) return {};
  return path.substr(dot);
}

std::string LowerExt(std::string_view path) { return ToLower(PathExt(path)); }

}  // namespace util
