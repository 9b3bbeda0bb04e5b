// The plain-text reader: files whose extension is one of the configured text extensions,
// decoded to UTF-8 by their byte order mark or, without one, by sniffing.
#pragma once

#include <string>
#include <vector>

#include "fileText/TextReader.h"

namespace fileText {

class XText : public TextReader {
 public:
  // `textFileExt`: the settings' text extensions, copied when the reader is made; at most
  // `sourceLimit` bytes of a source are read (see ReadWholeFile).
  explicit XText(std::vector<std::string> textFileExt, uint64_t sourceLimit = kNoSourceLimit)
      : textFileExt_(std::move(textFileExt)), sourceLimit_(sourceLimit) {}
  // Empty text and no error for a path whose extension is not a text extension; otherwise
  // exactly what util::LoadEncodingStr gives with sniffing on.
  TextResult ToText(const std::string& path) override;

 private:
  std::vector<std::string> textFileExt_;
  uint64_t sourceLimit_;
};

}  // namespace fileText
