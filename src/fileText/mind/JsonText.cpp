#include "fileText/mind/JsonText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <vector>

#include "fileText/mind/JsonEvents.h"

namespace fileText {

namespace {

using json = nlohmann::json;

// Walks the values as the decoder meets them, with an explicit stack of the open objects and
// arrays. The text goes straight to `out`; when an object repeats a key, the text its earlier
// value wrote is marked dead and cut out at the end, so the last value counts.
class JsonWalk {
 public:
  JsonWalk(const LabelTable& names, std::string& out) : names_(names), out_(out) {}

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(json::number_integer_t) { return scalar(); }
  bool number_unsigned(json::number_unsigned_t) { return scalar(); }
  bool number_float(json::number_float_t, const std::string&) { return scalar(); }
  bool binary(json::binary_t&) { return scalar(); }
  bool string(std::string& value) {
    dispatch(Kind::kString, value);
    return true;
  }
  bool start_object(std::size_t) { return open(Kind::kObject); }
  bool start_array(std::size_t) { return open(Kind::kArray); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name);
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    failure_ = ex.what();
    return false;
  }

  const std::string& failure() const { return failure_; }
  // Cuts the dead text out of `out`.
  void Finish();

 private:
  enum class Kind { kObject, kArray, kString, kOther };

  // A member of an open object that wrote text: where that text lies in `out`.
  struct Member {
    std::string key;
    size_t begin = 0, end = 0;
  };
  static constexpr size_t kNone = static_cast<size_t>(-1);
  // Past this many members an object's keys are found through a hash instead of a scan.
  static constexpr size_t kIndexFrom = 16;

  struct Frame {
    bool object = false;
    size_t firstMember = 0;  // this object's members are members_[firstMember..]
    size_t current = kNone;  // the member being walked, once it is known to have written text
    std::string pendingKey;  // the member being walked otherwise
    size_t pendingBegin = 0;
    std::string_view label;  // the label of the member being walked
    std::unique_ptr<std::unordered_map<std::string, size_t>> index;
  };

  bool scalar() {
    static const std::string none;
    dispatch(Kind::kOther, none);
    return true;
  }
  bool open(Kind kind);
  bool close();
  void dispatch(Kind kind, const std::string& value);

  // The top-level value.
  void parseNodes(Kind kind, const std::string& value);
  // A value of an object member, whose key's label is in the top frame.
  void parseMapInterface(Kind kind, const std::string& value);
  // An array as a member value or the top-level value: its elements go to parseInterface.
  void parseInterfaceArray() { frames_.push_back(Frame{}); }
  // An element of an array.
  void parseInterface(Kind kind, const std::string& value);

  void openObject() {
    Frame frame;
    frame.object = true;
    frame.firstMember = members_.size();
    frames_.push_back(std::move(frame));
  }
  void appendTaken(const std::string& value) {
    out_.append(value);
    out_.push_back(' ');
  }
  void closeMember(Frame& frame);
  size_t findMember(const Frame& frame, const std::string& name) const;
  void kill(size_t begin, size_t end);

  const LabelTable& names_;
  std::string& out_;
  std::vector<Frame> frames_;
  std::vector<Member> members_;
  std::vector<std::pair<size_t, size_t>> dead_;
  size_t compactAt_ = 4096;
  size_t depth_ = 0;
  size_t silent_ = 0;  // > 0 inside an array nested directly in an array, which is not walked
  std::string failure_;
};

void MergeRanges(std::vector<std::pair<size_t, size_t>>& ranges) {
  std::sort(ranges.begin(), ranges.end());
  size_t kept = 0;
  for (const auto& r : ranges) {
    if (kept > 0 && r.first <= ranges[kept - 1].second) {
      ranges[kept - 1].second = std::max(ranges[kept - 1].second, r.second);
    } else {
      ranges[kept++] = r;
    }
  }
  ranges.resize(kept);
}

bool JsonWalk::open(Kind kind) {
  if (++depth_ > kMaxJsonDepth) {
    failure_ = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }
  if (silent_ > 0) {
    ++silent_;
    return true;
  }
  dispatch(kind, std::string());
  return true;
}

bool JsonWalk::close() {
  --depth_;
  if (silent_ > 0) {
    --silent_;
    return true;
  }
  Frame& frame = frames_.back();
  if (frame.object) {
    closeMember(frame);
    members_.resize(frame.firstMember);
  }
  frames_.pop_back();
  return true;
}

void JsonWalk::dispatch(Kind kind, const std::string& value) {
  if (silent_ > 0) return;
  if (frames_.empty()) parseNodes(kind, value);
  else if (frames_.back().object) parseMapInterface(kind, value);
  else parseInterface(kind, value);
}

void JsonWalk::parseNodes(Kind kind, const std::string& value) {
  if (kind == Kind::kArray) parseInterfaceArray();
  else parseInterface(kind, value);
}

void JsonWalk::parseMapInterface(Kind kind, const std::string& value) {
  const std::string_view label = frames_.back().label;
  switch (kind) {
    case Kind::kObject:
      if (label != kTakeText) out_.append(label);
      openObject();
      break;
    case Kind::kArray:
      parseInterfaceArray();
      break;
    case Kind::kString:
      if (label == kTakeText) appendTaken(value);
      else out_.append(label);
      break;
    case Kind::kOther:
      break;
  }
}

void JsonWalk::parseInterface(Kind kind, const std::string& value) {
  switch (kind) {
    case Kind::kObject:
      openObject();
      break;
    case Kind::kArray:
      silent_ = 1;
      break;
    case Kind::kString: {
      const std::string_view label = names_.Lookup(value);
      if (label == kTakeText) appendTaken(value);
      else out_.append(label);
      break;
    }
    case Kind::kOther:
      break;
  }
}

bool JsonWalk::key(std::string& name) {
  if (silent_ > 0) return true;
  Frame& frame = frames_.back();
  closeMember(frame);
  frame.label = names_.Lookup(name);
  const size_t found = findMember(frame, name);
  if (found != kNone) {
    Member& earlier = members_[found];
    kill(earlier.begin, earlier.end);
    earlier.begin = earlier.end = out_.size();
    frame.current = found;
  } else {
    frame.pendingKey.assign(name);
    frame.pendingBegin = out_.size();
  }
  return true;
}

// Only members that wrote text are remembered: a repeat of any other has nothing to undo.
void JsonWalk::closeMember(Frame& frame) {
  if (frame.current != kNone) {
    members_[frame.current].end = out_.size();
  } else if (out_.size() > frame.pendingBegin) {
    members_.push_back(Member{std::move(frame.pendingKey), frame.pendingBegin, out_.size()});
    const size_t count = members_.size() - frame.firstMember;
    if (frame.index) {
      frame.index->emplace(members_.back().key, members_.size() - 1);
    } else if (count >= kIndexFrom) {
      frame.index = std::make_unique<std::unordered_map<std::string, size_t>>();
      for (size_t i = frame.firstMember; i < members_.size(); ++i) frame.index->emplace(members_[i].key, i);
    }
  }
  frame.current = kNone;
  frame.pendingKey.clear();
  frame.pendingBegin = out_.size();
}

size_t JsonWalk::findMember(const Frame& frame, const std::string& name) const {
  if (frame.index) {
    auto it = frame.index->find(name);
    return it == frame.index->end() ? kNone : it->second;
  }
  for (size_t i = frame.firstMember; i < members_.size(); ++i)
    if (members_[i].key == name) return i;
  return kNone;
}

// Dead ranges are merged now and then, so a flood of repeated keys keeps their list short.
void JsonWalk::kill(size_t begin, size_t end) {
  if (begin == end) return;
  dead_.emplace_back(begin, end);
  if (dead_.size() >= compactAt_) {
    MergeRanges(dead_);
    compactAt_ = 2 * dead_.size() + 4096;
  }
}

void JsonWalk::Finish() {
  if (dead_.empty()) return;
  MergeRanges(dead_);
  // The live pieces move to the front, in order; merged ranges are sorted and disjoint.
  size_t write = 0, read = 0;
  auto keep = [&](size_t upto) {
    if (upto > read && write != read) std::memmove(out_.data() + write, out_.data() + read, upto - read);
    write += upto - read;
  };
  for (const auto& [begin, end] : dead_) {
    keep(begin);
    read = end;
  }
  keep(out_.size());
  out_.resize(write);
  dead_.clear();
}

// The 16-bit unit of the four hex digits at `at`, when there are four.
bool HexUnit(std::string_view json, size_t at, uint32_t& unit) {
  if (at > json.size() || json.size() - at < 4) return false;
  unit = 0;
  for (size_t i = at; i < at + 4; ++i) {
    int digit;
    if (!json_events::detail::IsHex(static_cast<unsigned char>(json[i]), digit)) return false;
    unit = unit * 16 + static_cast<uint32_t>(digit);
  }
  return true;
}

}  // namespace

// Escapes are taken two bytes at a time from each backslash on, so an escaped backslash is never
// read as the start of another. Outside strings a backslash is an error where it stands, and what
// is changed after it is never read.
bool ReplaceLoneSurrogates(std::string_view json, std::string& out) {
  using json_events::detail::IsHighSurrogate;
  using json_events::detail::IsLowSurrogate;
  bool copied = false;
  for (size_t at = json.find('\\'); at != std::string_view::npos;) {
    size_t next = at + 2;
    uint32_t unit = 0;
    if (at + 1 < json.size() && json[at + 1] == 'u' && HexUnit(json, next, unit)) {
      next += 4;
      uint32_t low = 0;
      bool lone = IsLowSurrogate(unit);
      if (IsHighSurrogate(unit)) {
        if (json.substr(next, 2) == "\\u" && HexUnit(json, next + 2, low) && IsLowSurrogate(low)) next += 6;
        else lone = true;
      }
      if (lone) {
        if (!copied) out.assign(json);
        copied = true;
        std::memcpy(out.data() + at + 2, "fffd", 4);
      }
    }
    at = next < json.size() ? json.find('\\', next) : std::string_view::npos;
  }
  return copied;
}

errorsXe::Error JsonText::parse(std::string_view bytes) {
  builder_.clear();
  std::string replaced;
  if (ReplaceLoneSurrogates(bytes, replaced)) bytes = replaced;
  JsonWalk walk(nodeNames_, builder_);
  bool decoded = false;
  try {
    decoded = json::sax_parse(bytes.begin(), bytes.end(), &walk);
  } catch (const std::exception&) {
    walk.Finish();
    return {};
  }
  if (!decoded) {
    builder_.clear();
    return errorsXe::Error::Plain(filename_ + ": " + walk.failure());
  }
  walk.Finish();
  return {};
}

}  // namespace fileText
