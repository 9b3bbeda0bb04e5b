#include <algorithm>

#include "fileText/htmlXe/HtmlReader.h"
#include "util/Text.h"

namespace fileText::htmlXe {
namespace {

using platform::charset::Encoding;

std::string WithoutQuotes(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name)
    if (c != '"' && c != '\'') out += c;
  return out;
}

// The names the system has always known, compared exactly after lower-casing.
CharsetCode KnownName(std::string_view lowered) {
  if (lowered == "utf-8") return kCharsetUtf8;
  if (lowered == "ansi" || lowered == "us-ascii") return kCharsetAnsi;
  if (lowered == "zh-cn" || lowered == "gb2312" || lowered == "iso-8859-1") return kCharsetGbk;
  if (lowered == "big5") return kCharsetBig5;
  if (lowered == "utf-16" || lowered == "unicode") return kCharsetUtf16;
  return kCharsetUnknown;
}

// A charset declared inside the page: a UTF-16 label cannot describe bytes that were just read
// as ASCII, and x-user-defined is read as windows-1252, as the HTML standard's prescan does.
CharsetCode DeclaredInPage(std::string_view value) {
  const std::string unquoted = WithoutQuotes(value);
  if (CharsetCode known = KnownName(util::ToLower(unquoted))) return known;
  auto encoding = platform::charset::LookupLabel(unquoted);
  if (!encoding) return kCharsetUnknown;
  if (*encoding == Encoding::kUtf16Be || *encoding == Encoding::kUtf16Le) return kCharsetUtf8;
  if (*encoding == Encoding::kXUserDefined) return CharsetOf(Encoding::kWindows1252);
  return CharsetOf(*encoding);
}

// The charset of the first "content-type" declaration of the lower-cased head; 0 when it
// names none.
CharsetCode ContentTypeCharset(std::string_view head, size_t at) {
  size_t close = head.find('>', at);
  if (close == std::string_view::npos) return kCharsetUnknown;
  std::string_view window = head.substr(at + 12, close - (at + 12));
  if (window.empty()) return kCharsetUnknown;
  size_t charset = window.find("charset");
  if (charset == std::string_view::npos) return kCharsetUnknown;
  size_t equals = std::string_view::npos;
  size_t end = window.size();
  for (size_t i = charset + 6; i < window.size(); ++i) {
    char c = window[i];
    if (c == '=') {
      equals = i;
    } else if ((c == '"' || c == '\'') && equals != std::string_view::npos) {
      end = i;
      break;
    }
  }
  // "charset" with no "=" after it has always been read as UTF-8.
  if (equals == std::string_view::npos) return kCharsetUtf8;
  return DeclaredInPage(window.substr(equals + 1, end - equals - 1));
}

// The language of the page selects a charset only through the names the system has always
// known ("zh-CN"); a language is no encoding label.
CharsetCode LanguageCharset(std::string_view head, size_t at) {
  size_t end = std::string_view::npos;
  for (size_t i = at + 6; i < head.size(); ++i) {
    if (head[i] == ' ' || head[i] == '>') {
      end = i;
      break;
    }
  }
  if (end == std::string_view::npos) return kCharsetUnknown;
  return KnownName(util::ToLower(WithoutQuotes(head.substr(at + 5, end - at - 5))));
}

// `found` is what the page's bytes determine (DetermineHtmlEncoding).
CharsetCode DeclaredCharset(std::string_view bytes, const platform::charset::Determination& found) {
  if (bytes.size() < 4) return kCharsetUnknown;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return kCharsetUtf8;
  if (bytes.substr(0, 2) == "\xFF\xFE") return kCharsetUtf16;
  const std::string head = util::ToLower(bytes.substr(0, 512));
  if (size_t at = head.find("content-type"); at != std::string::npos) return ContentTypeCharset(head, at);
  // A language only stands in for a charset the page does not declare: "zh-CN" beside
  // <meta charset="utf-8"> is a UTF-8 page.
  if (found.source == platform::charset::Source::kByteOrderMark || found.source == platform::charset::Source::kMeta)
    return CharsetOf(found.encoding);
  if (size_t at = head.find("lang="); at != std::string::npos) return LanguageCharset(head, at);
  return kCharsetUnknown;
}

}  // namespace

CharsetCode CharsetOf(Encoding encoding) {
  if (encoding == Encoding::kUtf8) return kCharsetUtf8;
  if (encoding == Encoding::kUtf16Le) return kCharsetUtf16;
  return kCharsetEncodingBase + static_cast<CharsetCode>(encoding);
}

CharsetCode ToHtmlCharset(std::string_view name) {
  const std::string unquoted = WithoutQuotes(name);
  if (CharsetCode known = KnownName(util::ToLower(unquoted))) return known;
  auto encoding = platform::charset::LookupLabel(unquoted);
  return encoding ? CharsetOf(*encoding) : kCharsetUnknown;
}

CharsetCode GetHtmlCharset(std::string_view bytes) {
  const platform::charset::Determination found = platform::charset::DetermineHtmlEncoding(bytes);
  if (CharsetCode declared = DeclaredCharset(bytes, found)) return declared;
  // A page whose head is plain ASCII is still UTF-8 when all of it is: windows-1252 would
  // garble every later non-ASCII character.
  if (found.source == platform::charset::Source::kDefault && found.headIsAscii &&
      platform::charset::IsValidUtf8(bytes))
    return kCharsetUtf8;
  return CharsetOf(found.encoding);
}

}  // namespace fileText::htmlXe
