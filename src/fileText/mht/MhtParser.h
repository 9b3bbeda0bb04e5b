// Web archives (a page and its resources saved as one MIME message): the top header record and
// the text parts, every other part dropped while parsing. Shares the header-block parser, the
// multipart walk and the charset conversion of the mail parser. No state between calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errorsXe/Error.h"
#include "fileText/eml/Mail.h"
#include "fileText/eml/Multipart.h"

namespace fileText::mht {

struct MhtHeader {
  std::string ContentType;  // the last Content-Type
  std::string Transfer;     // the last Content-Transfer-Encoding
  std::string Charset;      // a Charset header upper-cased, else the Content-Type's charset text
  std::string Subject;      // decoded
};

// A text part: Kind is the whole Content-Type value, Data transfer-decoded.
using Boundary = eml::Part;

struct ArchiveHead {
  MhtHeader header;
  std::string_view body;  // a view into the archive
  errorsXe::Error err;
};

// The top header block ("unexpected EOF" when no empty line ends it).
ArchiveHead ParseHead(std::string_view archive);

// Hands the archive's text parts to `onPart` in document order, each as soon as it is read. A
// single-part archive is read only when it is base64 or quoted-printable, and then as HTML.
// Parts may have been handed before an error is returned.
errorsXe::Error ParseParts(const ArchiveHead& head, const eml::LeafSink& onPart);

MhtHeader contentType(const std::vector<eml::RawHeader>& headers);

}  // namespace fileText::mht
