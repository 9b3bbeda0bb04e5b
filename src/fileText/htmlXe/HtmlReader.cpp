#include "fileText/htmlXe/HtmlReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fileText/htmlXe/Walk.h"
#include "util/Encoding.h"
#include "util/Files.h"
#include "util/Text.h"

namespace fileText::htmlXe {
namespace {

using platform::charset::Encoding;

std::string_view WithoutUtf8Mark(std::string_view bytes) {
  if (bytes.size() > 2 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

// The page parsed with every byte that starts no well-formed UTF-8 sequence read as one U+FFFD:
// a cut-off sequence gives one per byte, where the parser alone would give one for all of it.
platform::html5::Document ParsePage(std::string_view utf8) {
  utf8 = WithoutUtf8Mark(utf8);
  if (platform::charset::IsValidUtf8(utf8)) return platform::html5::Parse(utf8);
  std::string valid;
  valid.reserve(utf8.size() + utf8.size() / 2);
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t start = pos;
    const char32_t cp = util::NextCodePoint(utf8, pos);
    if (cp == 0xFFFD && pos - start == 1)
      valid += "\xEF\xBF\xBD";
    else
      valid.append(utf8.substr(start, pos - start));
  }
  return platform::html5::Parse(valid);
}

std::string WithBars(std::string text) {
  std::replace(text.begin(), text.end(), kColumnRule, '|');
  return text;
}

// The bytes of a page in UTF-8, or false when the code names no charset.
bool DecodePage(std::string_view bytes, CharsetCode code, std::string& utf8, std::string_view& view) {
  switch (code) {
    case kCharsetUtf8:
    case kCharsetAnsi:
      view = bytes;
      return true;
    case kCharsetGbk:
      utf8 = util::GbkToUtf8Bytes(bytes).text;
      break;
    case kCharsetBig5:
      utf8 = platform::charset::Decode(Encoding::kBig5, bytes);
      break;
    case kCharsetUtf16:
      utf8 = util::U16ToUtf8(bytes);
      break;
    default: {
      const CharsetCode last = kCharsetEncodingBase + static_cast<CharsetCode>(Encoding::kXUserDefined);
      if (code < kCharsetEncodingBase || code > last) return false;
      utf8 = platform::charset::Decode(static_cast<Encoding>(code - kCharsetEncodingBase), bytes);
      break;
    }
  }
  view = utf8;
  return true;
}

}  // namespace

TextResult FromReader(std::string_view utf8, ConvertOptions options) {
  const platform::html5::Document document = ParsePage(utf8);
  return {util::CText(WithBars(ConvertNode(document, document.root(), options))), {}};
}

TextResult FromHTMLNode(const platform::html5::Document& document, platform::html5::NodeId node,
                        ConvertOptions options) {
  return {util::CText(WithBars(ConvertNode(document, node, options))), {}};
}

TextResult HtmlReader::ToText(const std::string& path) {
  std::string bytes;
  if (errorsXe::Error err = ReadWholeFile(path, bytes)) return {{}, err};
  return ByteToText(bytes, kCharsetUnknown);
}

TextResult HtmlReader::ByteToText(std::string_view bytes, CharsetCode code) const {
  if (code == kCharsetUnknown) code = GetHtmlCharset(bytes);
  std::string decoded;
  std::string_view utf8;
  if (!DecodePage(bytes, code, decoded, utf8)) return {{}, errorsXe::Error::Plain("error html charset")};
  std::string text;
  {
    const platform::html5::Document document = ParsePage(utf8);
    decoded = std::string();
    text = ConvertNode(document, document.root(), ConvertOptions{true, true});
  }
  // Only the rules of drawn tables go; a "|" of the page stays.
  text.erase(std::remove(text.begin(), text.end(), kColumnRule), text.end());
  return {util::CText(text), {}};
}

}  // namespace fileText::htmlXe
