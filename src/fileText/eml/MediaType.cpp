/*
 * Reads a Content-Type or disposition value into a lower-case type and a list of parameters. The
 * type is a token with an optional "/subtype", followed by ";"-separated name=value pairs, where a
 * value is a quoted string or any run up to ";" or a blank. A plain parameter keeps its first
 * occurrence. Starred names are gathered per base name into numbered pieces, joined in index order
 * and converted from the charset of piece 0; the result replaces a plain parameter of that name.
 * Only a bad type fails the call; bad parameters are skipped.
 */
#include "fileText/eml/MediaType.h"

#include <map>

#include "fileText/eml/Decode.h"
#include "fileText/eml/Multipart.h"

namespace fileText::eml {
namespace {

// Printable ASCII except the MIME separators listed below; control bytes, space, DEL and bytes
// above 0x7E all end a token.
bool IsTokenChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  switch (c) {
    case '(': case ')': case '<': case '>': case '@': case ',': case ';': case ':':
    case '\\': case '"': case '/': case '[': case ']': case '?': case '=':
      return false;
    default:
      return true;
  }
}

void SkipSpace(std::string_view& v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\r' || v.front() == '\n'))
    v.remove_prefix(1);
}

// Takes the longest run of token characters and moves `v` past it; the result is empty, and `v`
// unchanged, when `v` starts with any other byte.
std::string_view Token(std::string_view& v) {
  size_t n = 0;
  while (n < v.size() && IsTokenChar(static_cast<unsigned char>(v[n]))) ++n;
  std::string_view token = v.substr(0, n);
  v.remove_prefix(n);
  return token;
}

// A quoted string (backslash escapes one character) or a token; false when neither starts here.
bool Value(std::string_view& v, std::string& out) {
  out.clear();
  if (!v.empty() && v.front() == '"') {
    size_t i = 1;
    while (i < v.size() && v[i] != '"') {
      // A backslash as the last byte has nothing to escape and is kept as itself.
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      out.push_back(v[i]);
      ++i;
    }
    // An unterminated quote takes the rest of the value; the closing quote is consumed only when
    // present.
    v.remove_prefix(i < v.size() ? i + 1 : i);
    return true;
  }
  // Values in the wild carry bytes a token may not hold; take everything up to ";" or a blank.
  size_t n = 0;
  while (n < v.size() && v[n] != ';' && v[n] != ' ' && v[n] != '\t' && v[n] != '\r' && v[n] != '\n') ++n;
  if (n == 0) return false;
  out.assign(v.substr(0, n));
  v.remove_prefix(n);
  return true;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int hi, lo;
    // "a%20b" becomes "a b"; a "%" without two hex digits after it, as in "%zz", is copied
    // unchanged.
    if (text[i] == '%' && i + 2 < text.size() && (hi = HexValue(static_cast<unsigned char>(text[i + 1]))) >= 0 && (lo = HexValue(static_cast<unsigned char>(text[i + 2]))) >= 0) {
      out.push_back(static_cast<char>(hi << 4 | lo));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// charset'language'bytes: the bytes converted from the charset.
std::string DecodeExtended(std::string_view value, bool hasCharset, std::string& charset) {
  if (hasCharset) {
    size_t first = value.find('\'');
    // With both quotes, "iso-8859-1'en'a%20b" gives charset "iso-8859-1" and bytes "a b"; with
    // fewer, the whole value is percent-decoded and `charset` is left as it was.
    size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
    if (second != std::string_view::npos) {
      charset = std::string(value.substr(0, first));
      value = value.substr(second + 1);
    }
  }
  return PercentDecode(value);
}

// Real values carry a handful of parameters; more are ignored, which keeps the name look-ups
// cheap on hostile input.
constexpr size_t kMaxParams = 256;

struct Extended {
  // The map keeps pieces sorted by index, and emplace keeps the first piece of a repeated index.
  std::map<unsigned, std::pair<bool, std::string>> pieces;  // index: starred, raw value
};

}  // namespace

const std::string* MediaType::Param(std::string_view name) const {
  for (const auto& [key, value] : params)
    if (key == name) return &value;
  return nullptr;
}

errorsXe::Error ParseMediaType(std::string_view value, MediaType& out) {
  out = MediaType{};
  std::string_view v = value;
  SkipSpace(v);
  std::string_view major = Token(v);
  if (major.empty()) return errorsXe::Error::Plain("mime: no media type");
  std::string type = AsciiLower(major);
  SkipSpace(v);
  if (!v.empty() && v.front() == '/') {
    v.remove_prefix(1);
    SkipSpace(v);
    std::string_view minor = Token(v);
    if (minor.empty()) return errorsXe::Error::Plain("mime: expected token after slash");
    type += "/" + AsciiLower(minor);
    SkipSpace(v);
  }
  // After the type only ";" or the end may come: "text/plain x" fails.
  if (!v.empty() && v.front() != ';') return errorsXe::Error::Plain("mime: unexpected content after media subtype");
  out.type = std::move(type);

  std::vector<std::pair<std::string, Extended>> extended;
  std::string text;
  while (!v.empty()) {
    if (v.front() != ';') {
      // A malformed parameter: go on at the next one.
      size_t next = v.find(';');
      // No later ";" means nothing more can be read, so the rest is dropped.
      if (next == std::string_view::npos) break;
      v.remove_prefix(next);
    }
    v.remove_prefix(1);
    SkipSpace(v);
    std::string name = AsciiLower(Token(v));
    SkipSpace(v);
    // A name without "=" is skipped; the next pass then moves on to the following ";".
    if (name.empty() || v.empty() || v.front() != '=') continue;
    v.remove_prefix(1);
    SkipSpace(v);
    if (!Value(v, text)) continue;
    SkipSpace(v);
    // The cap counts plain parameters plus distinct extended base names, not pieces.
    if (out.params.size() + extended.size() >= kMaxParams) break;
    size_t star = name.find('*');
    if (star == std::string::npos) {
      if (!out.Param(name)) out.params.emplace_back(std::move(name), text);
      continue;
    }
    // name*, name*N or name*N*: pieces of one extended value.
    std::string base = name.substr(0, star);
    std::string_view rest = std::string_view(name).substr(star + 1);
    // "name*" is piece 0 and starred, "name*2*" is piece 2 and starred, and "name*1" is piece 1
    // and unstarred. At most four digits keep `index` from overflowing; any non-digit drops the
    // parameter.
    unsigned index = 0;
    bool starred = true;
    if (!rest.empty()) {
      starred = rest.back() == '*';
      if (starred) rest.remove_suffix(1);
      if (rest.empty() || rest.size() > 4) continue;
      for (char c : rest) {
        if (c < '0' || c > '9') { index = ~0u; break; }
        index = index * 10 + static_cast<unsigned>(c - '0');
      }
      if (index == ~0u) continue;
    }
    auto it = extended.begin();
    while (it != extended.end() && it->first != base) ++it;
    if (it == extended.end()) {
      extended.emplace_back(base, Extended{});
      it = extended.end() - 1;
    }
    it->second.pieces.emplace(index, std::make_pair(starred, text));
  }
  // An extended value wins over a plain one of the same name.
  for (auto& [base, ext] : extended) {
    std::string charset, bytes;
    unsigned expect = 0;
    for (const auto& [index, piece] : ext.pieces) {
      // Pieces are joined only while the indices run 0, 1, 2 and so on. Given pieces 0, 1 and 3,
      // piece 3 is dropped. Without a piece 0, `expect` stays 0 and the name is dropped.
      if (index != expect) break;
      ++expect;
      // Only piece 0 is read as charset'language'bytes; later starred pieces are only
      // percent-decoded.
      if (piece.first) bytes += DecodeExtended(piece.second, index == 0, charset);
      else bytes += piece.second;
    }
    if (expect == 0) continue;
    std::string decoded = bytes;
    // Without a charset, the joined bytes are used unconverted.
    if (!charset.empty()) decoded = decoderUTF8(stdCharset(charset), bytes).bytes;
    bool replaced = false;
    for (auto& [key, val] : out.params)
      if (key == base) {
        val = decoded;
        replaced = true;
        break;
      }
    if (!replaced) out.params.emplace_back(base, std::move(decoded));
  }
  return {};
}

}  // namespace fileText::eml
