// The JSON walker of the mind-map reader. Object members are looked up by key in the label
// table, strings inside arrays by their own value; arrays nested directly in arrays are not
// walked.
//
// The member is walked while it is decoded (no tree is built), in document order; when an
// object repeats a key, the last value counts and the key is visited where it last appears.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "errorsXe/Error.h"
#include "fileText/mind/LabelTable.h"

namespace fileText {

// Deeper documents are refused as invalid.
inline constexpr size_t kMaxJsonDepth = 10000;

class JsonText {
 public:
  JsonText(std::string filename, LabelTable nodeNames)
      : filename_(std::move(filename)), nodeNames_(std::move(nodeNames)) {}

  // Walks `bytes`, exactly one JSON value (a UTF-8 byte order mark before it is skipped). A
  // member that is not valid JSON, or nested deeper than kMaxJsonDepth, writes nothing and
  // gives the decoder's error. A fault during the walk ends it quietly, keeping what it wrote.
  // A lone surrogate escape reads as U+FFFD (ReplaceLoneSurrogates). Memory: the text, at
  // most as long as `bytes`, bookkeeping for the open objects, and a copy of `bytes` when they
  // hold a lone surrogate escape.
  errorsXe::Error parse(std::string_view bytes);
  const std::string& text() const { return builder_; }

 private:
  std::string filename_;
  std::string builder_;
  LabelTable nodeNames_;
};

// JSON allows any "\uXXXX" escape, and a title cut inside a character leaves half a surrogate
// pair; the general decoder refuses such a text whole. Copies `json` into `out` with every lone
// surrogate escape (a low one not after a high one, a high one not before a low one) written as
// "\ufffd", which keeps every offset, and returns true; returns false, leaving `out` alone,
// when there is none. The event reader of the XMind map decodes the same escapes as U+FFFD.
bool ReplaceLoneSurrogates(std::string_view json, std::string& out);

inline JsonText NewJsonText(std::string filename, LabelTable nodeNames) {
  return JsonText(std::move(filename), std::move(nodeNames));
}

}  // namespace fileText
