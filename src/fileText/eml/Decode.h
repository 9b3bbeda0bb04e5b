// The byte decoders of mail: base64, quoted-printable, encoded words in headers and the
// conversion of a declared character set to UTF-8. Plain functions without state; every output
// is at most a small multiple of its input and is checked against the text cap.
#pragma once

#include <string>
#include <string_view>

#include "errorsXe/Error.h"

namespace fileText::eml {

// The value of a hexadecimal digit, or -1.
int HexValue(unsigned char c);

struct BytesResult {
  std::string bytes;  // on an error: what was decoded before it
  errorsXe::Error err;
};

// Standard alphabet, closing "=" required; CR and LF are skipped. On an invalid character the
// bytes of the complete four-character groups before it are kept with the error.
BytesResult Base64Decode(std::string_view text);

// Lenient quoted-printable: "=" with two hex digits of either case gives the byte, any other "="
// stays, "=" at a line end joins the lines, a final "=" goes, blanks and tabs at line ends go,
// bytes of 0x80 and above pass; another control character than tab, CR and LF is an error.
// With `underscoreIsBlank` (encoded words) an unescaped "_" gives a blank.
BytesResult QuotedPrintableDecode(std::string_view text, bool underscoreIsBlank = false);

// Removes every double quote, then trims white space.
std::string stdCharset(std::string_view label);

// The declared character set converted to UTF-8. "UTF-8" passes the bytes; "ISO-8859-1" reads
// as GBK, as callers have always had it; any other label (or the charset parameter of a whole
// Content-Type value) through the WHATWG table; an unknown one by the HTML standard's
// determination over the bytes. Empty input gives "EOF".
BytesResult decoderUTF8(std::string_view label, std::string_view bytes);

// A header value with its encoded words decoded word by word: plain text stays, white space
// between two adjacent encoded words goes. A word that fails to decode keeps the bytes decoded
// before the failure; the first such error is returned with the whole text.
BytesResult DecodeHeader(std::string_view value);

// True when the whole value is one encoded word; gives its charset and encoding letter.
bool IsEncodedWord(std::string_view value, std::string* charset = nullptr, std::string* encoding = nullptr);

// Lines of diagnostics that the Parts print go to standard error, ended by a line feed.
void Diagnose(std::string_view line);

}  // namespace fileText::eml
