/*
 * Splits a raw message into header fields and body, then builds a Mail from them. ParseRaw walks
 * the header block with a small state machine; Process decodes subject, date and address lists and
 * sends the body through parseBody into leaf parts. Each leaf becomes the plain or HTML body, an
 * attachment, or is dropped, depending on its type, its disposition and whether it declares a file
 * name. Attachments keep their transfer-encoded bytes and decode base64 through Data.
 */
#include "fileText/eml/Mail.h"

#include "fileText/TextReader.h"
#include "fileText/eml/Decode.h"
#include "fileText/eml/MediaType.h"
#include "fileText/eml/Multipart.h"
#include "httpClient/Params.h"
#include "util/Text.h"

namespace fileText::eml {
namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Only CRLF pairs go, so the folded value "a\r\n b" becomes "a b"; a lone CR or LF stays.
std::string WithoutCrLf(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
      ++i;
      continue;
    }
    out.push_back(value[i]);
  }
  return out;
}

// The file name a part declares, as written: filename of the disposition (quoted, bare or
// extended), else name of the content type.
std::string RawName(const Headers& headers) {
  std::string name;
  MediaType media;
  // The disposition's filename is preferred; the content type's name is read only when the
  // disposition gives none.
  if (const std::string* disposition = headers.First("Content-Disposition")) {
    if (!ParseMediaType(*disposition, media))
      if (const std::string* value = media.Param("filename")) name = *value;
  }
  if (name.empty())
    if (const std::string* type = headers.First("Content-Type"))
      if (!ParseMediaType(*type, media))
        if (const std::string* value = media.Param("name")) name = *value;
  return name;
}

// The declared file name with its encoded words decoded.
std::string DeclaredName(const Headers& headers) {
  std::string name = RawName(headers);
  if (name.empty()) return name;
  BytesResult decoded = DecodeHeader(name);
  // A failed decode is only reported; the bytes decoded so far still serve as the name.
  if (decoded.err) Diagnose("Failed decode filename of attachment " + decoded.err.message());
  return decoded.bytes;
}

bool IsAttachmentDisposition(const Headers& headers) {
  const std::string* disposition = headers.First("Content-Disposition");
  // The word may appear anywhere in the value, in any case.
  return disposition && ContainsNoCase(*disposition, "attachment");
}

// Transfer-decodes (base64) and converts a body part to UTF-8; damaged input keeps what was
// decoded before it.
std::string BodyText(const Part& part) {
  std::string_view data = part.Data;
  BytesResult decoded;
  // Only base64 is undone here; a quoted-printable leaf built by parseBody is already decoded.
  if (EqualNoCase(util::TrimSpace(part.Transfer), "base64")) {
    decoded = Base64Decode(part.Data);
    data = decoded.bytes;
  }
  BytesResult text = decoderUTF8(part.Charset, data);
  // On a conversion error, such as empty input under an unrecognised label, the bytes are returned
  // as they are.
  if (text.err) return std::string(data);
  return std::move(text.bytes);
}

enum class PartKind { kPlain, kHtml, kMessage, kOther };

// A message carried whole: a forwarded or returned message, or a delivery report.
bool IsCarriedMessage(std::string_view lowerType) {
  return lowerType.find("message/rfc822") != std::string_view::npos ||
         lowerType.find("message/delivery-status") != std::string_view::npos;
}

// A carried message is listed under its own subject as a mail file, which is never opened.
std::string CarriedMessageName(std::string_view message) {
  std::string subject;
  // The last Subject field wins; its encoded words are decoded and errors ignored.
  for (const RawHeader& header : ParseRaw(message).headers)
    if (header.Key == "Subject") subject = DecodeHeader(header.Value).bytes;
  std::erase_if(subject, [](char c) { return c == '\r' || c == '\n'; });
  std::string_view name = util::TrimSpace(subject);
  // A subject of "  Hello\r\n" gives "Hello.eml"; an empty or missing one gives "attachment.eml".
  return std::string(name.empty() ? "attachment" : name) + ".eml";
}

Attachment MakeAttachment(const Part& part, PartKind kind) {
  Attachment attachment;
  attachment.Filename = DeclaredName(part.Header);
  const std::string* cte = part.Header.First("Content-Transfer-Encoding");
  // Only the encoding is noted here; the bytes stay encoded until Data is called.
  attachment.base64 = cte && EqualNoCase(util::TrimSpace(*cte), "base64");
  attachment.Raw = part.Data;
  attachment.storage = part.storage;
  if (attachment.Filename.empty()) {
    // A neutral name: never a path, and text keeps a reader.
    switch (kind) {
      case PartKind::kPlain: attachment.Filename = "attachment.txt"; break;
      case PartKind::kHtml: attachment.Filename = "attachment.html"; break;
      case PartKind::kMessage:
        // The name comes from the carried message's own headers, so its bytes are decoded here
        // once already.
        attachment.Filename = CarriedMessageName(attachment.Data());
        attachment.listedOnly = true;
        break;
      case PartKind::kOther: attachment.Filename = "attachment"; break;
    }
  }
  return attachment;
}

// The leaves of the body. A type other than multipart without a boundary is one leaf that its
// own Content-Type describes; the top header block serves as its headers.
PartsResult parseBody(std::string_view contentType, std::string_view transfer, std::string_view body,
                      const std::vector<RawHeader>& rawHeaders) {
  PartsResult result = bodyToParts(contentType, body, WalkRules::kMail);
  // The parts are kept when there are any, or when the walk reported no error.
  if (!result.parts.empty() || !result.err) return result;
  MediaType media;
  // A multipart type or one naming a boundary is a structure that failed, not a single leaf, so
  // its error stands.
  if (ParseMediaType(contentType, media) || media.Param("boundary") || media.type.starts_with("multipart/"))
    return result;
  Part leaf;
  leaf.Type = std::string(contentType);
  leaf.Charset = CharsetOfType(contentType);
  leaf.Transfer = std::string(util::TrimSpace(transfer));
  for (const RawHeader& header : rawHeaders)
    leaf.Header.Add(httpClient::CanonicalHeaderKey(std::string(util::TrimSpace(header.Key))), std::string(util::TrimSpace(header.Value)));
  if (EqualNoCase(leaf.Transfer, "quoted-printable")) {
    // The decoded bytes are owned by the leaf; other encodings leave Data viewing the message
    // body.
    leaf.Own(QuotedPrintableDecode(body).bytes);
  } else {
    leaf.Data = body;
  }
  return {{std::move(leaf)}, 0, {}};
}

}  // namespace

std::string Attachment::Data() const {
  if (!base64) return std::string(Raw);
  BytesResult bytes = Base64Decode(Raw);
  // Decoding happens at each call; on damaged input the bytes decoded before the fault are
  // returned.
  if (bytes.err) Diagnose(bytes.err.message() + " failed decode base64");
  return std::move(bytes.bytes);
}

RawResult ParseRaw(std::string_view message) {
  RawResult result;
  enum class State { kLineStart, kKey, kBeforeValue, kValue } state = State::kLineStart;
  const size_t n = message.size();
  size_t keyStart = 0, keyEnd = 0, valueStart = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = message[i];
    switch (state) {
      case State::kLineStart:
        // An empty line, CRLF or bare LF, ends the headers; the body is everything after it.
        if (c == '\r' && i + 1 < n && message[i + 1] == '\n') {
          result.body = message.substr(i + 2);
          return result;
        }
        if (c == '\n') {
          result.body = message.substr(i + 1);
          return result;
        }
        keyStart = i;
        state = State::kKey;
        break;
      case State::kKey:
        // The key runs to the first colon, even across line ends.
        if (c == ':') {
          keyEnd = i;
          state = State::kBeforeValue;
        }
        break;
      case State::kBeforeValue:
        if (IsBlankOrTab(c)) break;
        valueStart = i;
        state = State::kValue;
        // A line end here is an empty value: it ends the header rather than taking the next
        // line (the next header) as the value.
        if (c != '\r' && c != '\n') break;
        [[fallthrough]];
      case State::kValue: {
        size_t end = 0;
        // A line end followed by a blank or tab folds the value onto the next line; any other
        // following byte ends the field. For "Subject: x\r\n\r\nbody", the CR after x ends the
        // field, ++i skips its LF, and the next CR starts the body.
        if (c == '\r' && n >= 3 && i < n - 2 && message[i + 1] == '\n' && !IsBlankOrTab(message[i + 2])) {
          end = i;
          ++i;
        } else if (c == '\n' && i < n - 1 && !IsBlankOrTab(message[i + 1])) {
          end = i;
        } else {
          break;
        }
        // The cap holds the header block to kMaxHeaders fields however large the message is.
        if (result.headers.size() >= kMaxHeaders) {
          result.err = errorsXe::Error::Plain("too many header fields");
          return result;
        }
        result.headers.push_back({std::string(message.substr(keyStart, keyEnd - keyStart)),
                                  WithoutCrLf(message.substr(valueStart, end - valueStart))});
        state = State::kLineStart;
        break;
      }
    }
  }
  // Reached when the input ends before the empty line, including a last field without a following
  // byte.
  result.err = errorsXe::Error::Plain("unexpected EOF");
  return result;
}

MailResult Process(const std::vector<RawHeader>& headers, std::string_view body) {
  MailResult result;
  Mail& mail = result.mail;
  std::string contentType, transfer;
  for (const RawHeader& header : headers) {
    const std::string& key = header.Key;
    // Keys are compared exactly as written, and a later field of the same key replaces an earlier
    // one.
    if (key == "Date") mail.Date = ParseDate(header.Value);
    else if (key == "From") mail.From = parseAddressList(header.Value).list;
    else if (key == "Reply-To") mail.ReplyTo = parseAddressList(header.Value).list;
    else if (key == "To") mail.To = parseAddressList(header.Value).list;
    else if (key == "Cc") mail.Cc = parseAddressList(header.Value).list;
    else if (key == "Bcc") mail.Bcc = parseAddressList(header.Value).list;
    else if (key == "Subject") {
      BytesResult subject = DecodeHeader(header.Value);
      if (subject.err) Diagnose("Failed decode subject " + subject.err.message());
      mail.Subject = std::move(subject.bytes);
    } else if (key == "Content-Type") contentType = header.Value;
    else if (key == "Content-Transfer-Encoding") transfer = header.Value;
  }
  // Without a Content-Type no MIME parsing happens at all.
  if (contentType.empty()) {
    // No Content-Type: the body is plain text as it stands, whatever its length.
    mail.Text = std::string(body);
    return result;
  }
  PartsResult parsed = parseBody(contentType, transfer, body, headers);
  if (parsed.err || parsed.parts.empty()) {
    result.err = parsed.err;
    return result;
  }
  bool haveText = false, haveHtml = false;
  for (const Part& part : parsed.parts) {
    const std::string type = AsciiLower(part.Type);
    const bool isPlain = type.find("text/plain") != std::string::npos;
    // A type matching both is treated as plain text.
    const bool isHtml = !isPlain && type.find("text/html") != std::string::npos;
    const bool named = !RawName(part.Header).empty();
    const bool attached = IsAttachmentDisposition(part.Header);
    // Only the first inline plain part and the first inline HTML part are kept as bodies; later
    // ones are dropped, not made attachments.
    if ((isPlain || isHtml) && !attached && !named) {
      if (isPlain && !haveText) {
        mail.Text = BodyText(part);
        haveText = true;
      } else if (isHtml && !haveHtml) {
        mail.Html = BodyText(part);
        haveHtml = true;
      }
      continue;
    }
    // Carried messages are listed whatever their disposition.
    if (IsCarriedMessage(type)) {
      mail.Attachments.push_back(MakeAttachment(part, PartKind::kMessage));
    } else if (attached || ((isPlain || isHtml) && named)) {
      mail.Attachments.push_back(MakeAttachment(part, isPlain ? PartKind::kPlain : isHtml ? PartKind::kHtml : PartKind::kOther));
    }
  }
  return result;
}

MailResult Parse(std::string_view message) {
  RawResult raw = ParseRaw(message);
  // A header block that fails gives an empty Mail with the error.
  if (raw.err) return {Mail{}, raw.err};
  return Process(raw.headers, raw.body);
}

}  // namespace fileText::eml
