// ZIP archives (".zip"): every member the settings let through is converted by the reader its
// extension selects, under a line that carries the member's name. One level only: a member
// that is itself an archive or a mail gives no text.
#pragma once

#include <cstdint>
#include <string>

#include "config/BaseConfig.h"
#include "fileText/InnerDocument.h"
#include "fileText/TextReader.h"
#include "platform/zip/ZipArchive.h"

namespace fileText {

// The framing line before each member's text: 17 "+" on each side of its name.
inline constexpr const char* kZipMemberMark = kInnerDocumentMark;

class ZipText : public TextReader {
 public:
  // Takes `TempPath`, `ZipItemsCount` and `MaxSizeOfFileText` from the settings, and keeps
  // them whole for choosing the members' readers.
  explicit ZipText(config::BaseConfig settings);

  // Fails when the archive cannot be opened or a member cannot be written to the temporary
  // folder; a member that fails otherwise keeps its name line and an empty line, and the next
  // one goes on.
  TextResult ToText(const std::string& path) override;
  // The same over an archive already open.
  TextResult ToText(platform::zip::Archive& archive);

 private:
  // The name as text: UTF-8 when the flag word says so or the bytes are valid UTF-8, else GBK.
  static std::string decodeName(const platform::zip::Entry& entry);
  // `notStored`: the member could not be written to the temporary folder (the error says why).
  TextResult subFileText(platform::zip::Archive& archive, const platform::zip::Entry& entry,
                         const std::string& extension, bool& notStored);

  util::CText builder_;
  std::string tempPath_;
  int64_t parseFileNum_;
  int64_t maxSizeOfFileText_;
  config::BaseConfig settings_;
};

}  // namespace fileText
