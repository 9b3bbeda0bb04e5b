/*
 * Reads a web archive's top header block into an MhtHeader, then hands its text parts to a
 * callback; when the multipart walk hands none, a base64 or quoted-printable body is decoded and
 * handed on as one HTML page.
 */
#include "fileText/mht/MhtParser.h"

#include "fileText/eml/Decode.h"
#include "fileText/eml/Multipart.h"
#include "util/Text.h"

namespace fileText::mht {
// Header names are matched trimmed and upper-cased; a later header overwrites an earlier one,
// except a Subject that fails to decode, which keeps the one before it.
MhtHeader contentType(const std::vector<eml::RawHeader>& headers) {
  MhtHeader header;
  for (const eml::RawHeader& raw : headers) {
    const std::string key = util::ToUpper(util::TrimSpace(raw.Key));
    if (key == "CONTENT-TYPE") {
      header.ContentType = raw.Value;
    } else if (key == "CONTENT-TRANSFER-ENCODING") {
      header.Transfer = raw.Value;
    } else if (key == "CHARSET") {
      header.Charset = util::ToUpper(raw.Value);
    } else if (key == "SUBJECT") {
      eml::BytesResult subject = eml::DecodeHeader(raw.Value);
      if (!subject.err) header.Subject = std::move(subject.bytes);
    }
  }
  // Only without a Charset header: "text/html; charset=utf-8" yields "utf-8", everything after the
  // "=" to the end, neither trimmed nor upper-cased.
  if (header.Charset.empty()) {
    const std::string_view type = header.ContentType;
    const size_t semicolon = type.find(';');
    const size_t charset = eml::FindNoCase(type, "charset");
    if (semicolon != std::string_view::npos && semicolon > 0 && charset != std::string_view::npos &&
        charset > semicolon) {
      const size_t equals = type.find('=', charset);
      if (equals != std::string_view::npos) header.Charset = std::string(type.substr(equals + 1));
    }
  }
  return header;
}

ArchiveHead ParseHead(std::string_view archive) {
  ArchiveHead head;
  eml::RawResult raw = eml::ParseRaw(archive);
  if (raw.err) {
    head.err = raw.err;
    return head;
  }
  head.header = contentType(raw.headers);
  head.body = raw.body;
  return head;
}

errorsXe::Error ParseParts(const ArchiveHead& head, const eml::LeafSink& onPart) {
  eml::PartsResult walked = eml::WalkLeaves(head.header.ContentType, head.body, eml::WalkRules::kWebArchive, onPart);
  // Once the multipart walk has handed any part, its result stands and no fallback is tried.
  if (walked.handed > 0) return walked.err;

  eml::BytesResult decoded;
  // The transfer names match only exactly, so "Base64" falls through to the final return.
  if (head.header.Transfer == "base64") {
    decoded = eml::Base64Decode(head.body);
  } else if (head.header.Transfer == "quoted-printable") {
    decoded = eml::QuotedPrintableDecode(head.body);
    if (decoded.err) return walked.err;
  } else {
    return walked.err;
  }
  Boundary page;
  page.Type = "text/html";
  page.Transfer = head.header.Transfer;
  page.Charset = head.header.Charset;
  page.Own(std::move(decoded.bytes));
  onPart(std::move(page));
  // The walk's error is dropped once the decoded body has been handed over.
  return {};
}

}  // namespace fileText::mht
