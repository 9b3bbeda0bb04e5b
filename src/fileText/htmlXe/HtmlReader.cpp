#include "fileText/htmlXe/HtmlReader.h"

#include <algorithm>

#include "fileText/htmlXe/Walk.h"
#include "util/Encoding.h"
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
// `owned`, when given, is the string `utf8` views: it is handed to the parser, which then needs
// no copy of its own.
platform::html5::Document ParsePage(std::string_view utf8, std::string* owned) {
  const bool marked = WithoutUtf8Mark(utf8).size() != utf8.size();
  utf8 = WithoutUtf8Mark(utf8);
  if (platform::charset::IsValidUtf8(utf8)) {
    if (!owned) return platform::html5::Parse(utf8);
    if (marked) owned->erase(0, 3);
    return platform::html5::ParseOwned(std::move(*owned));
  }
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
  if (owned) std::string().swap(*owned);
  return platform::html5::ParseOwned(std::move(valid));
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

// The page converted; `owner`, when given, holds the bytes and is emptied once the tree is
// built, so the page and the text are never held at the same time.
TextResult ConvertPage(std::string_view bytes, CharsetCode code, std::string* owner) {
  if (code == kCharsetUnknown) code = GetHtmlCharset(bytes);
  std::string decoded;
  std::string_view utf8;
  if (!DecodePage(bytes, code, decoded, utf8)) return {{}, errorsXe::Error::Plain("error html charset")};
  // The page in UTF-8 that the parser may take over: the decoded copy, else the caller's bytes.
  std::string* page = owner;
  if (utf8.data() == decoded.data()) {
    // Swapped out: assigning an empty string would keep the buffer.
    if (owner) std::string().swap(*owner);
    page = &decoded;
  }
  std::string text;
  {
    const platform::html5::Document document = ParsePage(utf8, page);
    std::string().swap(decoded);
    if (owner) std::string().swap(*owner);
    text = ConvertNode(document, document.root(), ConvertOptions{true, true});
  }
  // Only the rules of drawn tables go; a "|" of the page stays.
  text.erase(std::remove(text.begin(), text.end(), kColumnRule), text.end());
  return {util::CText(text), {}};
}

}  // namespace

TextResult FromReader(std::string_view utf8, ConvertOptions options) {
  const platform::html5::Document document = ParsePage(utf8, nullptr);
  return {util::CText(WithBars(ConvertNode(document, document.root(), options))), {}};
}

TextResult FromHTMLNode(const platform::html5::Document& document, platform::html5::NodeId node,
                        ConvertOptions options) {
  return {util::CText(WithBars(ConvertNode(document, node, options))), {}};
}

TextResult HtmlReader::ToText(const std::string& path) {
  std::string bytes;
  if (errorsXe::Error err = ReadWholeFile(path, bytes, sourceLimit_)) return {{}, err};
  return ConvertPage(bytes, kCharsetUnknown, &bytes);
}

TextResult HtmlReader::ByteToText(std::string_view bytes, CharsetCode code) const {
  return ConvertPage(bytes, code, nullptr);
}

}  // namespace fileText::htmlXe
