// Mind maps saved as ZIP packages (".emmx", ".xmind", ".gmind"): the members that hold the map,
// picked by name, each walked by the XML or the JSON walker; their texts follow one another
// in the archive's directory order.
#pragma once

#include <string>

#include "fileText/FileText.h"
#include "fileText/TextReader.h"

namespace fileText {

// Which members a mind-map format walks, and how.
struct MindFormat;

class MindText : public TextReader {
 public:
  // A path whose extension is none of the three gives "unknow error". A package that cannot
  // be listed, or a matching member that cannot be opened, gives the error with the text of
  // the members walked before it.
  TextResult ToText(const std::string& path) override;

  // The per-member handlers handed to ListZipFile: a member that is not the format's is passed
  // over; a matching one is walked and its text appended. They answer stop only with an error.
  ListStep praseEmmxZipFile(platform::zip::Archive& archive, const platform::zip::Entry& entry);
  ListStep praseXmindZipFile(platform::zip::Archive& archive, const platform::zip::Entry& entry);
  ListStep praseGmindZipFile(platform::zip::Archive& archive, const platform::zip::Entry& entry);

  // The text gathered so far.
  const std::string& text() const { return builder_; }

 private:
  ListStep walkMember(const MindFormat& format, platform::zip::Archive& archive, const platform::zip::Entry& entry);

  std::string builder_;
};

}  // namespace fileText
