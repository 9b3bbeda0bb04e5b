// The map of current XMind versions, held in "content.json": an array of sheets, each with a
// title and a root topic, each topic with a title and its children, "attached" and "detached".
// The text is framed as the XML walker frames such a map: every sheet's title, then its topics
// depth first, each topic opened by "\n\r", each title followed by a space. A topic's attached
// children come before its detached ones; nothing else of the map (notes, labels, markers,
// relationships) is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "errorsXe/Error.h"

namespace fileText {

// Topics of one map past this many are left out, with an error.
inline constexpr size_t kMaxMapTopics = size_t{1} << 22;

class MapJsonText {
 public:
  // `maxTopics`: the topics the map may hold.
  explicit MapJsonText(std::string filename, size_t maxTopics = kMaxMapTopics)
      : filename_(std::move(filename)), maxTopics_(maxTopics) {}

  // Walks `bytes` (a UTF-8 byte order mark before them is skipped) as it reads them. Invalid
  // JSON, or nesting deeper than kMaxJsonDepth, ends the walk quietly, keeping the map read up
  // to that point, as malformed XML does; a number beyond the double range is read as a value.
  // The only error is that of a map with more than `maxTopics` topics, whose text is that of
  // the topics before them. When an object repeats a key, the last value counts. Memory: the
  // text, never longer than `bytes`; a map in its usual order (titles before children,
  // attached children before detached ones) needs nothing per topic, one out of that order a
  // few words for each piece out of place.
  errorsXe::Error parse(std::string_view bytes);
  const std::string& text() const { return builder_; }

 private:
  std::string filename_;
  size_t maxTopics_;
  std::string builder_;
};

}  // namespace fileText
