#include "fileText/mht/MhtParser.h"

#include "fileText/eml/Decode.h"
#include "fileText/eml/Multipart.h"
#include "util/Text.h"

namespace fileText::mht {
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

ParseResult ParseBody(std::string_view archive) {
  ParseResult result;
  eml::RawResult raw = eml::ParseRaw(archive);
  if (raw.err) {
    result.err = raw.err;
    return result;
  }
  result.header = contentType(raw.headers);
  eml::PartsResult walked = eml::bodyToParts(result.header.ContentType, raw.body, eml::WalkRules::kWebArchive);
  result.parts = std::move(walked.parts);
  result.err = walked.err;
  if (!result.parts.empty()) return result;

  eml::BytesResult decoded;
  if (result.header.Transfer == "base64") {
    decoded = eml::Base64Decode(raw.body);
  } else if (result.header.Transfer == "quoted-printable") {
    decoded = eml::QuotedPrintableDecode(raw.body);
    if (decoded.err) return result;
  } else {
    return result;
  }
  Boundary page;
  page.Type = "text/html";
  page.Transfer = result.header.Transfer;
  page.Charset = result.header.Charset;
  page.Own(std::move(decoded.bytes));
  result.parts.push_back(std::move(page));
  result.err = {};
  return result;
}

}  // namespace fileText::mht
