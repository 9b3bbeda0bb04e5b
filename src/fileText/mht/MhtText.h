// Web archives (".mht", ".mhtml"): the subject, the plain-text parts and the HTML parts
// rendered as text, in document order.
#pragma once

#include <string>
#include <string_view>

#include "fileText/TextReader.h"
#include "fileText/mht/MhtParser.h"

namespace fileText {

class MhtText final : public TextReader {
 public:
  // Reads at most `sourceLimit` bytes of a source (see ReadWholeFile).
  explicit MhtText(uint64_t sourceLimit = kNoSourceLimit) : sourceLimit_(sourceLimit) {}
  TextResult ToText(const std::string& path) override;
  // The same over an archive in memory.
  TextResult FromBytes(std::string_view archive);

 private:
  // Writes a text part: plain text of no or a ".txt" location, or a page rendered as text.
  void AppendPart(const mht::Boundary& part);
  uint64_t sourceLimit_;
  util::CText builder_;
};

}  // namespace fileText
