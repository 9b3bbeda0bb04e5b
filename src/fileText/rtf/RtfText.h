// The RTF reader: the plain text of a rich-text document, without framing. Groups that hold no
// document text (font tables, pictures, fields' instructions, ...) are dropped, Unicode escapes
// are written without their fallback characters, and byte escapes are decoded by the current
// font's character set or else the document's ANSI code page.
#pragma once

#include <string>
#include <string_view>

#include "fileText/TextReader.h"

namespace fileText {

// The runs of saved group states the reader keeps at most (see GroupStack in RtfText.cpp).
inline constexpr size_t kMaxRtfGroupRuns = 4096;

class RtfText : public TextReader {
 public:
  // Reads at most `sourceLimit` bytes of a source (see ReadWholeSource).
  explicit RtfText(uint64_t sourceLimit = kNoSourceLimit) : sourceLimit_(sourceLimit) {}
  // The stripped text of the file; an open or read error gives empty text and that error.
  TextResult ToText(const std::string& path) override;
  // The file's bytes, read whole; the file is closed on every way out.
  TextResult ToMemory(const std::string& path);

 private:
  uint64_t sourceLimit_;
};

// The plain text of RTF bytes. Never fails on malformed input; memory is bounded by the
// input's size (nesting depth included), and the text by the text cap (CheckTextSize).
// Thread-safe.
util::CText StripRichTextFormat(std::string_view rtf);

}  // namespace fileText
