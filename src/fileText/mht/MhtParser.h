// Web archives (a page and its resources saved as one MIME message): the top header record and
// the text parts, every other part dropped while parsing. Shares the header-block parser, the
// multipart walk and the charset conversion of the mail parser. No state between calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errorsXe/Error.h"
#include "fileText/eml/Mail.h"

namespace fileText::mht {

struct MhtHeader {
  std::string ContentType;  // the last Content-Type
  std::string Transfer;     // the last Content-Transfer-Encoding
  std::string Charset;      // a Charset header upper-cased, else the Content-Type's charset text
  std::string Subject;      // decoded
};

// A text part: Kind is the whole Content-Type value, Data transfer-decoded.
using Boundary = eml::Part;

struct ParseResult {
  std::vector<Boundary> parts;
  MhtHeader header;
  errorsXe::Error err;
};

// The archive's text parts in document order. A single-part archive is read only when it is
// base64 or quoted-printable, and then as HTML.
ParseResult ParseBody(std::string_view archive);

MhtHeader contentType(const std::vector<eml::RawHeader>& headers);

}  // namespace fileText::mht
