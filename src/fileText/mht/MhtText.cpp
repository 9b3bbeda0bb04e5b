#include "fileText/mht/MhtText.h"

#include <algorithm>

#include "fileText/Package.h"
#include "fileText/eml/Decode.h"
#include "fileText/eml/Multipart.h"
#include "fileText/htmlXe/HtmlReader.h"
#include "fileText/mht/MhtParser.h"
#include "util/Text.h"

namespace fileText {
namespace {

// The name of a charset label that may run on with further parameters ("utf-8; format=flowed").
std::string LabelBeforeParameters(std::string_view charset) {
  return eml::stdCharset(charset.substr(0, charset.find(';')));
}

}  // namespace

TextResult MhtText::ToText(const std::string& path) {
  // Read, not mapped: a mapping would kill the host with SIGBUS should the file shrink while
  // it is being converted.
  std::string bytes;
  if (errorsXe::Error err = ReadWholeFile(path, bytes, sourceLimit_)) return {{}, err};
  return FromBytes(bytes);
}

TextResult MhtText::FromBytes(std::string_view archive) {
  builder_.clear();
  // The text is rarely longer than its source; untouched reserve costs no memory.
  builder_.reserve(std::min(archive.size(), kMaxTextBytes));
  const mht::ArchiveHead head = mht::ParseHead(archive);
  if (head.err) return {{}, head.err};
  if (!head.header.Subject.empty()) {
    AppendCapped(builder_, head.header.Subject);
    AppendCapped(builder_, "\n\n");
  }
  // Each part is written as it is read, so only one part's decoded bytes are held at a time; a
  // failure later in the archive still leaves no text.
  errorsXe::Error err = mht::ParseParts(head, [&](mht::Boundary&& part) { AppendPart(part); });
  if (err) return {{}, err};
  return {std::move(builder_), {}};
}

void MhtText::AppendPart(const mht::Boundary& part) {
  const std::string kind = eml::AsciiLower(part.Type);
  if (kind.find("text/plain") != std::string::npos) {
    const std::string ext = util::LowerExt(part.Location);
    if (!ext.empty() && ext != ".txt") return;
    eml::BytesResult text = eml::decoderUTF8(part.Charset, part.Data);
    AppendCapped(builder_, text.bytes);
    AppendCapped(builder_, "\n\n\r");
  } else if (kind.find("text/html") != std::string::npos) {
    const htmlXe::CharsetCode code = htmlXe::ToHtmlCharset(LabelBeforeParameters(part.Charset));
    TextResult page = htmlXe::HtmlReader().ByteToText(part.Data, code);
    if (page.err) return;
    AppendCapped(builder_, page.text);
    AppendCapped(builder_, "\n\n");
  }
}

}  // namespace fileText
