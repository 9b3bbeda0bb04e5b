// Mail messages (".eml"): subject, date, address lines, the body (plain text, else the HTML
// body rendered as text) and the text of the first attachments, each after a framing line.
#pragma once

#include <cstdint>
#include <string>

#include "config/BaseConfig.h"
#include "fileText/TextReader.h"
#include "fileText/eml/Mail.h"

namespace fileText {

class EmlText final : public TextReader {
 public:
  // Copies the settings it needs: later changes do not reach a conversion under way.
  explicit EmlText(const config::BaseConfig& settings);
  TextResult ToText(const std::string& path) override;
  // The same over a message in memory.
  TextResult FromBytes(std::string_view message);

 private:
  void addEmail(std::string_view label, const std::vector<eml::Address>& list);
  // `notStored` is set when the temporary folder would not take the attachment.
  util::CText attachmentText(const eml::Attachment& attachment, size_t position, errorsXe::Error& notStored);

  config::BaseConfig settings_;
  util::CText builder_;
};

}  // namespace fileText
