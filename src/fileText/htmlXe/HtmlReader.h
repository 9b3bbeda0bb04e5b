// HTML to plain text: the page's character set is guessed from its first bytes, the bytes are
// decoded to UTF-8, parsed into the HTML standard's tree, walked with a few layout rules
// (blank-line blocks, list stars, heading bars, bold stars, quotation prefixes with line
// breaking at 74 columns, link targets, tables drawn as text) and cleaned of blank lines.
//
// Everything here is a plain function of its input: no state is kept between calls, so any
// number of conversions may run at once on different threads. The walk is iterative and
// bounded: deep trees cost neither stack nor quadratic time. Output past the text cap throws a
// RuntimeFault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fileText/TextReader.h"
#include "platform/charset/Charset.h"
#include "platform/html5/Tree.h"

namespace fileText::htmlXe {

// A charset code. 1 to 5 are the names the system has always known; the codes from
// kCharsetEncodingBase up name an encoding of the WHATWG label table and decode with its real
// decoder.
using CharsetCode = int64_t;
inline constexpr CharsetCode kCharsetUnknown = 0;
inline constexpr CharsetCode kCharsetUtf8 = 1;   // bytes used as they are
inline constexpr CharsetCode kCharsetAnsi = 2;   // bytes used as they are
inline constexpr CharsetCode kCharsetGbk = 3;    // GbkToUtf8Bytes
inline constexpr CharsetCode kCharsetBig5 = 4;   // the Big5 decoder
inline constexpr CharsetCode kCharsetUtf16 = 5;  // U16ToUtf8 (little-endian)
inline constexpr CharsetCode kCharsetEncodingBase = 100;

// The code of an encoding: UTF-8 and UTF-16LE have their own codes, the others
// kCharsetEncodingBase + the encoding's number.
CharsetCode CharsetOf(platform::charset::Encoding encoding);

// The code of a charset name: quotes removed and lower-cased, then "utf-8" 1, "ansi" and
// "us-ascii" 2, "zh-cn", "gb2312" and "iso-8859-1" 3, "big5" 4, "utf-16" and "unicode" 5;
// any other name through the WHATWG label table; 0 when that does not know it either.
CharsetCode ToHtmlCharset(std::string_view name);

// The code a page declares through a byte order mark, the charset of a "content-type"
// declaration or its language attribute ("zh-CN" selects GBK) in its first 512 bytes; when
// none of these gives a code, the HTML standard's determination (mark, meta prescan, UTF-8
// test, windows-1252; an ASCII head of a page that is valid UTF-8 throughout gives UTF-8).
// Never 0.
CharsetCode GetHtmlCharset(std::string_view bytes);

struct ConvertOptions {
  bool PrettyTables = false;     // tables drawn with the table renderer, else read as paragraphs
  bool HideLinkTargets = false;  // link targets never written
};

// UTF-8 bytes (a leading UTF-8 byte order mark dropped) parsed and converted. Table rules are
// drawn with "|".
TextResult FromReader(std::string_view utf8, ConvertOptions options = {});

// One node of a parsed tree converted in a fresh walk and cleaned up: every line feed loses
// one space after it, blank lines go, the text is trimmed. Table rules are drawn with "|".
TextResult FromHTMLNode(const platform::html5::Document& document, platform::html5::NodeId node,
                        ConvertOptions options = {});

class HtmlReader final : public TextReader {
 public:
  // Reads at most `sourceLimit` bytes of a source (see ReadWholeFile).
  explicit HtmlReader(uint64_t sourceLimit = kNoSourceLimit) : sourceLimit_(sourceLimit) {}
  // The whole file through ByteToText with code 0; a read failure gives its error unchanged.
  TextResult ToText(const std::string& path) override;
  // Bytes in the given charset (0: detected) to text, tables drawn and link targets hidden,
  // table rules taken out again. A code that names no charset gives "error html charset".
  TextResult ByteToText(std::string_view bytes, CharsetCode code) const;

 private:
  uint64_t sourceLimit_;
};

}  // namespace fileText::htmlXe
