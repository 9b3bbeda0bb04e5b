// The mail parser over arbitrary bytes, then the mail reader's layout of what it found (no
// attachment converted, so nothing reaches the disk).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/BaseConfig.h"
#include "errorsXe/Fault.h"
#include "fileText/eml/EmlText.h"
#include "fileText/eml/Mail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    fileText::eml::MailResult parsed = fileText::eml::Parse(bytes);
    for (const auto* list : {&parsed.mail.From, &parsed.mail.To, &parsed.mail.Cc})
      (void)fileText::eml::JoinAddress(*list, ";");
    for (const fileText::eml::Attachment& attachment : parsed.mail.Attachments) (void)attachment.Data();
    config::BaseConfig settings;
    settings.Tz = "UTC";
    settings.EmlItemsCount = 0;
    (void)fileText::EmlText(settings).FromBytes(bytes);
  } catch (const errorsXe::RuntimeFault&) {
    // The text cap: a deliberate failure.
  }
  return 0;
}
