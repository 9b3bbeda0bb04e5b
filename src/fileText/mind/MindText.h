// Mind maps saved as ZIP packages (".emmx", ".xmind", ".gmind"): the members that hold the map,
// picked by name, each walked by the XML or the JSON walker; their texts follow one another
// in the archive's directory order. An ".xmind" package that holds "content.json" is read from
// that member alone, its XML members passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fileText/FileText.h"
#include "fileText/ReadBudget.h"
#include "fileText/TextReader.h"

namespace fileText {

// Which members a mind-map format walks, and how.
struct MindFormat;

class MindText : public TextReader {
 public:
  // `readLimit`: the bytes a conversion may inflate from the package, all members together.
  explicit MindText(uint64_t readLimit = kMaxTextBytes) : readLimit_(readLimit) {}
  // A path whose extension is none of the three gives "unknow error". A package that cannot
  // be listed, a matching member that cannot be opened, matching members that together expand
  // past kMaxTextBytes, or a content.json map past kMaxMapTopics, give the error with the text
  // gathered before.
  TextResult ToText(const std::string& path) override;

  // The per-member handlers handed to ListZipFile: a member that is not the format's is passed
  // over; a matching one is walked and its text appended. They answer stop only with an error.
  ListStep praseEmmxZipFile(platform::zip::Archive& archive, const platform::zip::Entry& entry);
  ListStep praseXmindZipFile(platform::zip::Archive& archive, const platform::zip::Entry& entry);
  ListStep praseGmindZipFile(platform::zip::Archive& archive, const platform::zip::Entry& entry);

 private:
  // Reads a member whole within the budget; answers stop with the error when it cannot.
  ListStep readMember(platform::zip::Archive& archive, const platform::zip::Entry& entry, std::string& content);
  ListStep walkMember(const MindFormat& format, platform::zip::Archive& archive, const platform::zip::Entry& entry);

  uint64_t readLimit_;
  util::CText builder_;
  ReadBudget budget_;
  // The ".xmind" package last looked at, and the index of its content.json, when it has one.
  const platform::zip::Archive* mapMemberOf_ = nullptr;
  std::optional<size_t> mapMember_;
};

}  // namespace fileText
