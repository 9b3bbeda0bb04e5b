#include "fileText/eml/EmlText.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "config/LocationTime.h"
#include "fileText/InnerDocument.h"
#include "fileText/Package.h"
#include "fileText/eml/Decode.h"
#include "fileText/htmlXe/HtmlReader.h"
#include "util/Files.h"
#include "util/Text.h"

namespace fileText {
namespace {

// Local time to the second and a process-wide counter: names of concurrent conversions stay
// apart before the exclusive create has to look for a free one.
std::string AttachmentStem(size_t position) {
  static std::atomic<uint64_t> counter{0};
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return "eml" + platform::tempfile::TempStamp(now) + "_" + std::to_string(position) + "_" +
         std::to_string(counter.fetch_add(1));
}

}  // namespace

EmlText::EmlText(const config::BaseConfig& settings) : settings_(settings) {}

TextResult EmlText::ToText(const std::string& path) {
  // Read, not mapped: a mapping would kill the host with SIGBUS should the file shrink while
  // it is being converted.
  std::string bytes;
  if (errorsXe::Error err = ReadWholeFile(path, bytes, static_cast<uint64_t>(settings_.MaxSizeOfFileText)))
    return {{}, err};
  return FromBytes(bytes);
}

TextResult EmlText::FromBytes(std::string_view message) {
  builder_.clear();
  // The text is rarely longer than its source; untouched reserve costs no memory.
  builder_.reserve(std::min(message.size(), kMaxTextBytes));
  eml::MailResult parsed = eml::Parse(message);
  if (parsed.err) return {{}, parsed.err};
  const eml::Mail& mail = parsed.mail;

  AppendCapped(builder_, "Subject=");
  AppendCapped(builder_, mail.Subject);
  AppendCapped(builder_, "\nDate=");
  AppendCapped(builder_, config::LocationTimeString(mail.Date, settings_));
  AppendCapped(builder_, "\n");
  addEmail("From", mail.From);
  addEmail("To", mail.To);
  addEmail("ReplyTo", mail.ReplyTo);
  addEmail("Cc", mail.Cc);
  addEmail("Bcc", mail.Bcc);
  AppendCapped(builder_, "\n\n");

  if (!mail.Text.empty()) {
    AppendCapped(builder_, "Text=");
    AppendCapped(builder_, mail.Text);
  } else if (!mail.Html.empty()) {
    TextResult html = htmlXe::HtmlReader().ByteToText(mail.Html, htmlXe::kCharsetUtf8);
    if (!html.err) {
      AppendCapped(builder_, "Html=");
      AppendCapped(builder_, html.text);
    }
  }
  AppendCapped(builder_, "\n\n");

  // Only attachments that may have text count towards the limit: carried messages listed by
  // their subject are named in their place, up to the first attachment past the limit.
  int64_t places = settings_.EmlItemsCount;
  for (size_t i = 0; i < mail.Attachments.size() && settings_.EmlItemsCount > 0; ++i) {
    const eml::Attachment& attachment = mail.Attachments[i];
    if (!attachment.listedOnly && places-- <= 0) break;
    AppendInnerDocumentName(builder_, attachment.Filename);
    if (attachment.listedOnly) continue;
    errorsXe::Error notStored;
    util::CText text = attachmentText(attachment, i, notStored);
    if (notStored) return {{}, std::move(notStored)};
    if (!text.empty()) AppendInnerDocumentText(builder_, std::move(text), "\n\n");
  }
  return {std::move(builder_), {}};
}

void EmlText::addEmail(std::string_view label, const std::vector<eml::Address>& list) {
  std::string joined = eml::JoinAddress(list, ";");
  if (joined.empty()) return;
  AppendCapped(builder_, label);
  AppendCapped(builder_, "=");
  AppendCapped(builder_, joined);
  AppendCapped(builder_, "\n");
}

// Failures stay silent, as the message goes on; a fault of the attachment's reader is noted on
// standard error. An attachment the temporary folder would not take fails the message.
util::CText EmlText::attachmentText(const eml::Attachment& attachment, size_t position, errorsXe::Error& notStored) {
  bool faulted = false;
  bool unstored = false;
  TextResult inner = ConvertInnerDocument(
      settings_.TempPath, AttachmentStem(position), std::string(util::PathExt(attachment.Filename)), settings_,
      builder_.size() + 2,  // its text is followed by two line feeds
      [&](platform::tempfile::TempFile& file) { return file.Write(attachment.Data()); }, &faulted, &unstored);
  if (faulted) eml::Diagnose("attachment " + attachment.Filename + ": " + inner.err.message());
  if (unstored) notStored = std::move(inner.err);
  return std::move(inner.text);
}

}  // namespace fileText
