#include "fileText/mind/MapJsonText.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "fileText/mind/JsonText.h"

namespace fileText {

namespace {

using json = nlohmann::json;

constexpr uint32_t kNoTopic = UINT32_MAX;

enum ChildList : uint8_t { kAttached = 0, kDetached = 1 };

// A title's bytes in the pool of titles.
struct Title {
  size_t begin = 0, size = 0;
  bool present = false;
};

// Children are chained through `next`, in document order.
struct Topic {
  Title title;
  uint32_t first[2] = {kNoTopic, kNoTopic};
  uint32_t last[2] = {kNoTopic, kNoTopic};
  uint32_t next = kNoTopic;
};

struct Sheet {
  Title title;
  uint32_t root = kNoTopic;
};

// Builds the tree of sheets and topics as the decoder meets the values; every value in a place
// that does not belong to the map is passed over, with whatever it holds.
class MapBuilder {
 public:
  explicit MapBuilder(size_t maxTopics) : maxTopics_(std::min<size_t>(maxTopics, kNoTopic - 1)) {}

  bool null() { return value(Kind::kOther, nullptr); }
  bool boolean(bool) { return value(Kind::kOther, nullptr); }
  bool number_integer(json::number_integer_t) { return value(Kind::kOther, nullptr); }
  bool number_unsigned(json::number_unsigned_t) { return value(Kind::kOther, nullptr); }
  bool number_float(json::number_float_t, const std::string&) { return value(Kind::kOther, nullptr); }
  bool binary(json::binary_t&) { return value(Kind::kOther, nullptr); }
  bool string(std::string& text) { return value(Kind::kString, &text); }
  bool start_object(std::size_t) { return open(Kind::kObject); }
  bool start_array(std::size_t) { return open(Kind::kArray); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name);
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool capped() const { return capped_; }
  // Writes the map read so far.
  void Write(std::string& out) const;

 private:
  enum class Kind { kObject, kArray, kString, kOther };
  enum class Place : uint8_t { kSheets, kSheet, kTopic, kChildren, kChildList };
  // What the value after the current key of an open object is.
  enum class Slot : uint8_t { kNone, kTitle, kRootTopic, kChildren, kAttached, kDetached };
  struct Open {
    Place place;
    uint32_t owner;  // the sheet or topic the place belongs to
    ChildList list = kAttached;
    Slot slot = Slot::kNone;
  };

  bool open(Kind kind);
  bool close();
  bool value(Kind kind, const std::string* text);
  void setTitle(Title& title, const std::string& text);
  // A new topic, or kNoTopic once the map holds maxTopics_.
  uint32_t newTopic();
  void writeTopics(uint32_t root, std::string& out) const;
  void appendTitle(const Title& title, std::string& out) const {
    if (!title.present) return;
    out.append(titles_, title.begin, title.size);
    out.push_back(' ');
  }

  std::vector<Sheet> sheets_;
  std::vector<Topic> topics_;
  std::string titles_;
  std::vector<Open> open_;
  size_t maxTopics_;
  size_t depth_ = 0;
  size_t passedOver_ = 0;  // > 0 inside a container that is no part of the map
  bool capped_ = false;
};

bool MapBuilder::open(Kind kind) {
  if (++depth_ > kMaxJsonDepth) return false;
  if (passedOver_ > 0) {
    ++passedOver_;
    return true;
  }
  return value(kind, nullptr);
}

bool MapBuilder::close() {
  --depth_;
  if (passedOver_ > 0) --passedOver_;
  else open_.pop_back();
  return true;
}

bool MapBuilder::value(Kind kind, const std::string* text) {
  if (passedOver_ > 0) return true;
  if (open_.empty()) {
    if (kind == Kind::kArray) open_.push_back({Place::kSheets, 0});
    else if (kind == Kind::kObject) passedOver_ = 1;
    return true;
  }
  const Open& at = open_.back();
  const uint32_t owner = at.owner;
  switch (at.place) {
    case Place::kSheets:
      if (kind == Kind::kObject) {
        sheets_.emplace_back();
        open_.push_back({Place::kSheet, static_cast<uint32_t>(sheets_.size() - 1)});
        return true;
      }
      break;
    case Place::kSheet:
      if (at.slot == Slot::kTitle && kind == Kind::kString) {
        setTitle(sheets_[owner].title, *text);
      } else if (at.slot == Slot::kRootTopic && kind == Kind::kObject) {
        const uint32_t root = newTopic();
        if (root == kNoTopic) return false;
        sheets_[owner].root = root;
        open_.push_back({Place::kTopic, root});
        return true;
      }
      break;
    case Place::kTopic:
      if (at.slot == Slot::kTitle && kind == Kind::kString) {
        setTitle(topics_[owner].title, *text);
      } else if (at.slot == Slot::kChildren && kind == Kind::kObject) {
        open_.push_back({Place::kChildren, owner});
        return true;
      }
      break;
    case Place::kChildren:
      if ((at.slot == Slot::kAttached || at.slot == Slot::kDetached) && kind == Kind::kArray) {
        open_.push_back({Place::kChildList, owner, at.slot == Slot::kAttached ? kAttached : kDetached});
        return true;
      }
      break;
    case Place::kChildList:
      if (kind == Kind::kObject) {
        const uint32_t child = newTopic();
        if (child == kNoTopic) return false;
        Topic& parent = topics_[owner];
        const ChildList list = at.list;
        if (parent.last[list] == kNoTopic) parent.first[list] = child;
        else topics_[parent.last[list]].next = child;
        parent.last[list] = child;
        open_.push_back({Place::kTopic, child});
        return true;
      }
      break;
  }
  if (kind == Kind::kObject || kind == Kind::kArray) passedOver_ = 1;
  return true;
}

// A repeated key drops what its earlier value gave, so the last value counts.
bool MapBuilder::key(std::string& name) {
  if (passedOver_ > 0) return true;
  Open& at = open_.back();
  at.slot = Slot::kNone;
  switch (at.place) {
    case Place::kSheet:
      if (name == "title") {
        at.slot = Slot::kTitle;
        sheets_[at.owner].title = {};
      } else if (name == "rootTopic") {
        at.slot = Slot::kRootTopic;
        sheets_[at.owner].root = kNoTopic;
      }
      break;
    case Place::kTopic:
      if (name == "title") {
        at.slot = Slot::kTitle;
        topics_[at.owner].title = {};
      } else if (name == "children") {
        at.slot = Slot::kChildren;
        Topic& topic = topics_[at.owner];
        topic.first[kAttached] = topic.last[kAttached] = topic.first[kDetached] = topic.last[kDetached] = kNoTopic;
      }
      break;
    case Place::kChildren:
      if (name == "attached" || name == "detached") {
        const ChildList list = name == "attached" ? kAttached : kDetached;
        at.slot = list == kAttached ? Slot::kAttached : Slot::kDetached;
        Topic& topic = topics_[at.owner];
        topic.first[list] = topic.last[list] = kNoTopic;
      }
      break;
    case Place::kSheets:
    case Place::kChildList:
      break;
  }
  return true;
}

void MapBuilder::setTitle(Title& title, const std::string& text) {
  title = {titles_.size(), text.size(), true};
  titles_.append(text);
}

uint32_t MapBuilder::newTopic() {
  if (topics_.size() >= maxTopics_) {
    capped_ = true;
    return kNoTopic;
  }
  topics_.emplace_back();
  return static_cast<uint32_t>(topics_.size() - 1);
}

void MapBuilder::Write(std::string& out) const {
  for (const Sheet& sheet : sheets_) {
    appendTitle(sheet.title, out);
    if (sheet.root != kNoTopic) writeTopics(sheet.root, out);
  }
}

// Depth first without recursion: the stack holds the rest of each chain of children still to
// write, the innermost on top.
void MapBuilder::writeTopics(uint32_t root, std::string& out) const {
  std::vector<uint32_t> chains{root};
  while (!chains.empty()) {
    const uint32_t at = chains.back();
    chains.pop_back();
    if (at == kNoTopic) continue;
    const Topic& topic = topics_[at];
    chains.push_back(topic.next);
    out.append("\n\r");
    appendTitle(topic.title, out);
    chains.push_back(topic.first[kDetached]);
    chains.push_back(topic.first[kAttached]);
  }
}

}  // namespace

errorsXe::Error MapJsonText::parse(std::string_view bytes) {
  builder_.clear();
  MapBuilder map(maxTopics_);
  try {
    (void)json::sax_parse(bytes.begin(), bytes.end(), &map);
  } catch (const std::exception&) {
    // a fault of the decoder ends the walk as invalid JSON does
  }
  map.Write(builder_);
  if (!map.capped()) return {};
  return errorsXe::Error::Plain(filename_ + ": more than " + std::to_string(maxTopics_) + " topics");
}

}  // namespace fileText
