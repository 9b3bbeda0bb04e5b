// The label table of a mind-map walker: what an element or key name writes. The label "*"
// takes the element's or value's own text; any other label is written in its place; a name
// that is not in the table writes nothing. Names match exactly, case included.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fileText {

// The tables hold two or three names: a list is quicker to search than a hash.
class LabelTable {
 public:
  LabelTable(std::initializer_list<std::pair<std::string, std::string>> labels) : labels_(labels) {}
  // The name's label; empty for a name that is not in the table. The view lives as long as
  // the table.
  std::string_view Lookup(std::string_view name) const {
    for (const auto& [key, label] : labels_)
      if (key == name) return label;
    return {};
  }

 private:
  std::vector<std::pair<std::string, std::string>> labels_;
};

inline constexpr std::string_view kTakeText = "*";

}  // namespace fileText
