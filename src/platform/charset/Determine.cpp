// The HTML standard's encoding determination without a content type: byte order mark, the
// meta prescan, then the UTF-8 test and the windows-1252 default.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/charset/Charset.h"

namespace platform::charset {
namespace {

// The prescan and the whole determination look at no more than this many leading bytes; anything
// later cannot change the answer.
constexpr size_t kPrescanBytes = 1024;

// ASCII whitespace only: tab, line feed, form feed, carriage return and space. Bytes at or above
// 0x80 never count.
bool IsSpace(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }
bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsAlpha(unsigned char c) { return IsUpper(c) || (c >= 'a' && c <= 'z'); }
// Folds only A to Z, so bytes at or above 0x80 pass through unchanged and compare byte for byte.
char Lower(unsigned char c) { return static_cast<char>(IsUpper(c) ? c - 'A' + 'a' : c); }

// Case-insensitive prefix test at pos. lowerWord must already be lower case, and pos must not
// exceed text.size(), or the unsigned subtraction wraps. Example: "<MeTa" at pos matches "<meta".
bool StartsWithFold(std::string_view text, size_t pos, std::string_view lowerWord) {
  if (text.size() - pos < lowerWord.size()) return false;
  for (size_t i = 0; i < lowerWord.size(); ++i)
    if (Lower(static_cast<unsigned char>(text[pos + i])) != lowerWord[i]) return false;
  return true;
}

struct Attribute {
  std::string name, value;
};

// The prescan over at most kPrescanBytes; running out of bytes ends it without an answer.
class Prescan {
 public:
  // Only a view is kept, so the caller's bytes must outlive the Prescan. After the cut to
  // kPrescanBytes, a meta past that point is never seen.
  explicit Prescan(std::string_view bytes) : b_(bytes.substr(0, kPrescanBytes)) {}

  // Walks b_ once, each branch moving pos_ forward: comments, meta elements, other tags and other
  // markup are skipped whole, and any other byte singly. Returns the first usable meta charset, or
  // nothing when the bytes run out inside a construct or end without one.
  std::optional<Encoding> Run() {
    while (pos_ < b_.size()) {
      if (StartsWithFold(b_, pos_, "<!--")) {
        // Ends at the first ">" preceded by "--", which may share the dashes of "<!--".
        size_t end = b_.find("-->", pos_ + 2);
        // An unclosed comment swallows the rest of the scanned bytes, so no meta can follow it.
        if (end == std::string_view::npos) return std::nullopt;
        pos_ = end + 3;
        continue;
      }
      // A space or slash must follow "<meta", so that "<metadata" is handled as an ordinary tag
      // instead.
      if (StartsWithFold(b_, pos_, "<meta") && pos_ + 5 < b_.size() &&
          (IsSpace(At(pos_ + 5)) || At(pos_ + 5) == '/')) {
        // Steps over "<meta" and its delimiter, so Meta starts reading at the first attribute.
        pos_ += 6;
        std::optional<Encoding> found;
        if (!Meta(found)) return std::nullopt;
        // A meta without a usable charset does not stop the scan; the next element is tried.
        if (found) return found;
        continue;
      }
      // A start tag, or an end tag whose name begins with a letter. The name is skipped, then the
      // attributes are read through GetAttribute so that a ">" inside a quoted value does not end
      // the tag early.
      if (At(pos_) == '<' && pos_ + 1 < b_.size() &&
          (IsAlpha(At(pos_ + 1)) || (At(pos_ + 1) == '/' && pos_ + 2 < b_.size() && IsAlpha(At(pos_ + 2))))) {
        while (pos_ < b_.size() && !IsSpace(At(pos_)) && At(pos_) != '>') ++pos_;
        if (pos_ >= b_.size()) return std::nullopt;
        Attribute attr;
        int got;
        // Attributes are read only to move past them; their values are dropped.
        while ((got = GetAttribute(attr)) == 1) {
        }
        if (got < 0) return std::nullopt;
        ++pos_;  // the ">" that ended the attributes
        continue;
      }
      // "<!" (other than a comment), "</" not followed by a letter, and "<?" are skipped to the
      // next ">", with no handling of quotes.
      if (StartsWithFold(b_, pos_, "<!") || StartsWithFold(b_, pos_, "</") || StartsWithFold(b_, pos_, "<?")) {
        size_t end = b_.find('>', pos_ + 2);
        if (end == std::string_view::npos) return std::nullopt;
        pos_ = end + 1;
        continue;
      }
      ++pos_;
    }
    return std::nullopt;
  }

 private:
  unsigned char At(size_t i) const { return static_cast<unsigned char>(b_[i]); }

  // The attributes of a meta element. False when the bytes ran out; `found` is set when the
  // element declares a usable character set.
  bool Meta(std::optional<Encoding>& found) {
    // Names already read. A repeated attribute is skipped, so its first occurrence wins.
    std::vector<std::string> seen;
    bool gotPragma = false;
    // Unset until a content or charset attribute decides. True means the charset came from content
    // and only counts together with http-equiv="content-type".
    std::optional<bool> needPragma;
    std::optional<Encoding> charset;
    Attribute attr;
    int got;
    while ((got = GetAttribute(attr)) == 1) {
      // At most 512 attributes fit in the scanned bytes, so a linear look-up is enough.
      if (std::find(seen.begin(), seen.end(), attr.name) != seen.end()) continue;
      seen.push_back(attr.name);
      if (attr.name == "http-equiv") {
        if (attr.value == "content-type") gotPragma = true;
      } else if (attr.name == "content") {
        if (!charset) {
          if (auto fromContent = CharsetFromContent(attr.value)) {
            charset = fromContent;
            needPragma = true;
          }
        }
      } else if (attr.name == "charset") {
        if (!charset) charset = LookupLabel(attr.value);
        needPragma = false;
      }
    }
    if (got < 0) return false;
    ++pos_;  // past the ">"
    // Neither a content charset nor a charset attribute was seen: this meta gives no answer, but
    // the scan goes on.
    if (!needPragma) return true;
    if (*needPragma && !gotPragma) return true;
    if (!charset) return true;
    // The prescan read these bytes as ASCII, so a UTF-16 label cannot describe them; UTF-8 is used
    // instead. x-user-defined is likewise replaced by windows-1252.
    if (*charset == Encoding::kUtf16Be || *charset == Encoding::kUtf16Le) charset = Encoding::kUtf8;
    if (*charset == Encoding::kXUserDefined) charset = Encoding::kWindows1252;
    found = charset;
    return true;
  }

  // 1: an attribute was read; 0: the element ended (pos_ at its ">"); -1: bytes ran out.
  int GetAttribute(Attribute& attr) {
    // Callers reuse one Attribute across calls, so both strings are cleared first.
    attr.name.clear();
    attr.value.clear();
    while (pos_ < b_.size() && (IsSpace(At(pos_)) || At(pos_) == '/')) ++pos_;
    if (pos_ >= b_.size()) return -1;
    if (At(pos_) == '>') return 0;
    for (;;) {
      if (pos_ >= b_.size()) return -1;
      unsigned char c = At(pos_);
      // An "=" ends the name only once the name has a character. A leading "=" becomes part of the
      // name, so "=x" gives the name "=x".
      if (c == '=' && !attr.name.empty()) {
        ++pos_;
        break;
      }
      // Whitespace after a name: a following "=" introduces a value. Anything else means the
      // attribute had no value, and pos_ is left at the next attribute.
      if (IsSpace(c)) {
        while (pos_ < b_.size() && IsSpace(At(pos_))) ++pos_;
        if (pos_ >= b_.size()) return -1;
        if (At(pos_) != '=') return 1;
        ++pos_;
        break;
      }
      // A "/" or ">" ends an attribute with no value. pos_ stays on that byte so the next call
      // sees it.
      if (c == '/' || c == '>') return 1;
      attr.name += Lower(c);
      ++pos_;
    }
    while (pos_ < b_.size() && IsSpace(At(pos_))) ++pos_;
    if (pos_ >= b_.size()) return -1;
    unsigned char c = At(pos_);
    // A quoted value runs to the matching quote, which is consumed; the other quote kind and ">"
    // are ordinary characters inside it. Values are lowered here, which is why Meta and
    // CharsetFromContent compare with lower-case words.
    if (c == '"' || c == '\'') {
      unsigned char quote = c;
      for (;;) {
        ++pos_;
        if (pos_ >= b_.size()) return -1;
        if (At(pos_) == quote) {
          ++pos_;
          return 1;
        }
        attr.value += Lower(At(pos_));
      }
    }
    // "name=" directly followed by ">" gives an empty value, with pos_ left on the ">".
    if (c == '>') return 1;
    for (;;) {
      if (pos_ >= b_.size()) return -1;
      c = At(pos_);
      if (IsSpace(c) || c == '>') return 1;
      attr.value += Lower(c);
      ++pos_;
    }
  }

  // "charset=" inside a content attribute's value.
  static std::optional<Encoding> CharsetFromContent(std::string_view s) {
    // Searches for each "charset" in turn. Example: in "text/html; charset=utf-8" it is found at
    // 11 and the "=" at 18, and "utf-8" is looked up. A "charset" not followed by optional spaces
    // and "=" makes the search resume after it.
    size_t pos = 0;
    for (;;) {
      size_t at = s.find("charset", pos);
      if (at == std::string_view::npos) return std::nullopt;
      pos = at + 7;
      size_t p = pos;
      while (p < s.size() && IsSpace(static_cast<unsigned char>(s[p]))) ++p;
      if (p >= s.size() || s[p] != '=') continue;
      ++p;
      while (p < s.size() && IsSpace(static_cast<unsigned char>(s[p]))) ++p;
      if (p >= s.size()) return std::nullopt;
      if (s[p] == '"' || s[p] == '\'') {
        // A quote without its closing partner gives no charset.
        size_t close = s.find(s[p], p + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return LookupLabel(s.substr(p + 1, close - p - 1));
      }
      // An unquoted value ends at whitespace or ";".
      size_t end = p;
      while (end < s.size() && !IsSpace(static_cast<unsigned char>(s[end])) && s[end] != ';') ++end;
      return LookupLabel(s.substr(p, end - p));
    }
  }

  std::string_view b_;
  size_t pos_ = 0;
};

// The head without its last character when that one is not ASCII: cut at the last lead
// byte among the final three bytes, unless an ASCII byte comes first.
std::string_view WithoutLastCharacter(std::string_view head) {
  // Example: a head ending in E4 B8 (a three-byte sequence cut short) sees the continuation byte
  // B8 at k = 0, then the lead E4 at k = 1, and cuts before E4. A final ASCII byte, or three
  // trailing bytes that are all continuation bytes, leave the head whole.
  for (size_t k = 0; k < 3 && k < head.size(); ++k) {
    size_t i = head.size() - 1 - k;
    unsigned char c = static_cast<unsigned char>(head[i]);
    if (c < 0x80) break;
    if (c >= 0xC0) return head.substr(0, i);
  }
  return head;
}

}  // namespace

// The UTF-8 mark is tested first. The 3 and the 2 are the lengths of the marks.
std::optional<Determination> SniffByteOrderMark(std::string_view head) {
  auto starts = [&](std::string_view mark) { return head.substr(0, mark.size()) == mark; };
  if (starts("\xEF\xBB\xBF")) return Determination{Encoding::kUtf8, Source::kByteOrderMark, 3, false};
  if (starts("\xFE\xFF")) return Determination{Encoding::kUtf16Be, Source::kByteOrderMark, 2, false};
  if (starts("\xFF\xFE")) return Determination{Encoding::kUtf16Le, Source::kByteOrderMark, 2, false};
  return std::nullopt;
}

std::optional<Encoding> PrescanMeta(std::string_view head) { return Prescan(head).Run(); }

Determination DetermineHtmlEncoding(std::string_view head) {
  // The same bound the prescan uses, so the UTF-8 test sees the same bytes.
  head = head.substr(0, kPrescanBytes);
  if (auto bom = SniffByteOrderMark(head)) return *bom;
  if (auto meta = PrescanMeta(head)) return Determination{*meta, Source::kMeta, 0, false};
  // The cut at the bound may split the last character, which would fail the UTF-8 test on
  // otherwise valid text.
  std::string_view tested = WithoutLastCharacter(head);
  bool high = false;
  for (char c : tested) high = high || static_cast<unsigned char>(c) >= 0x80;
  // Pure ASCII is never reported as UTF-8 here. It takes at least one high byte and valid UTF-8
  // throughout.
  if (high && IsValidUtf8(tested)) return Determination{Encoding::kUtf8, Source::kUtf8Test, 0, false};
  // The last field is true only when the tested bytes held no byte at or above 0x80.
  return Determination{Encoding::kWindows1252, Source::kDefault, 0, !high};
}

}  // namespace platform::charset
