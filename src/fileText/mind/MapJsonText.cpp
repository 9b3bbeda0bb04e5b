#include "fileText/mind/MapJsonText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fileText/mind/JsonEvents.h"
#include "fileText/mind/JsonText.h"

namespace fileText {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// The text is written in document order into one buffer, while its order is that of the map,
// which a document may give in another order (a title after its topic's children, detached
// children before attached ones, a key given again). So the text is kept as chains of byte
// ranges of the buffer in the map's order; ranges that follow each other in the buffer join, so
// a map in its usual order is one range whatever its size, and only the pieces out of order
// cost an entry.
class Chains {
 public:
  struct Chain {
    uint32_t head = kNone, tail = kNone;
  };

  void Append(Chain& chain, uint32_t begin, uint32_t end) {
    if (begin == end) return;
    if (chain.tail != kNone && pieces_[chain.tail].end == begin) {
      pieces_[chain.tail].end = end;
      return;
    }
    const uint32_t piece = make(begin, end);
    link(chain, piece, piece);
  }

  // Moves `from` to the end of `to`.
  void Splice(Chain& to, Chain& from) {
    if (from.head == kNone) return;
    Piece& first = pieces_[from.head];
    if (to.tail != kNone && pieces_[to.tail].end == first.begin) {
      pieces_[to.tail].end = first.end;
      const uint32_t rest = first.next;
      const bool single = from.head == from.tail;
      release(from.head);
      if (!single) {
        pieces_[to.tail].next = rest;
        to.tail = from.tail;
      }
    } else {
      link(to, from.head, from.tail);
    }
    from = {};
  }

  void Clear(Chain& chain) {
    for (uint32_t at = chain.head; at != kNone;) {
      const uint32_t next = pieces_[at].next;
      release(at);
      at = next;
    }
    chain = {};
  }

  // Calls f(begin, end) for each range, in order.
  template <typename F>
  void ForEach(const Chain& chain, F&& f) const {
    for (uint32_t at = chain.head; at != kNone; at = pieces_[at].next) f(pieces_[at].begin, pieces_[at].end);
  }

 private:
  struct Piece {
    uint32_t begin, end, next;
  };

  uint32_t make(uint32_t begin, uint32_t end) {
    if (free_ != kNone) {
      const uint32_t piece = free_;
      free_ = pieces_[piece].next;
      pieces_[piece] = {begin, end, kNone};
      return piece;
    }
    pieces_.push_back({begin, end, kNone});
    return static_cast<uint32_t>(pieces_.size() - 1);
  }
  void release(uint32_t piece) {
    pieces_[piece].next = free_;
    free_ = piece;
  }
  void link(Chain& chain, uint32_t head, uint32_t tail) {
    if (chain.tail == kNone) chain.head = head;
    else pieces_[chain.tail].next = head;
    chain.tail = tail;
  }

  std::vector<Piece> pieces_;
  uint32_t free_ = kNone;
};

using Chain = Chains::Chain;

// Writes the sheets and topics as the reader meets them; every value in a place that does not
// belong to the map is passed over, with whatever it holds.
class MapWriter {
 public:
  MapWriter(size_t maxTopics, std::string& out) : maxTopics_(std::min<size_t>(maxTopics, kNone - 1)), out_(out) {}

  bool StartObject() { return open(Kind::kObject); }
  bool StartArray() { return open(Kind::kArray); }
  void EndObject() { close(); }
  void EndArray() { close(); }
  void Key(std::string_view name);
  std::string* StringSink();
  void String();
  void Scalar() {}

  bool capped() const { return capped_; }
  // Closes what is still open and puts the text in its order.
  void Finish();

 private:
  enum class Kind { kObject, kArray };
  enum class Place : uint8_t { kSheets, kSheet, kTopic, kChildren, kChildList };
  // What the value after the current key of an open object is.
  enum class Slot : uint8_t { kNone, kTitle, kRootTopic, kChildren, kAttached, kDetached };
  // The map's open places. `title`: a sheet's or topic's title; `first`: the text of the sheets,
  // a sheet's root topic, or a topic's attached children; `second`: its detached children.
  struct Frame {
    explicit Frame(Place at) : place(at) {}
    Place place;
    Slot slot = Slot::kNone;
    bool detached = false;  // a child list: which one
    uint32_t head = 0;      // a topic: where its "\n\r" lies
    Chain title, first, second;
  };

  bool open(Kind kind);
  bool openTopic();
  void close();
  void closeFrame();
  // The open topic that a child list inside it belongs to.
  Frame& listOwner() { return frames_[frames_.size() - 3]; }

  size_t maxTopics_;
  std::string& out_;
  Chains chains_;
  Chain text_;
  std::vector<Frame> frames_;
  size_t topics_ = 0;
  size_t depth_ = 0;
  size_t passedOver_ = 0;  // > 0 inside a container that is no part of the map
  size_t titleBegin_ = 0;
  bool inTitle_ = false;
  bool capped_ = false;
};

bool MapWriter::open(Kind kind) {
  if (++depth_ > kMaxJsonDepth) return false;
  if (passedOver_ > 0) {
    ++passedOver_;
    return true;
  }
  if (frames_.empty()) {
    if (kind == Kind::kArray) frames_.emplace_back(Place::kSheets);
    else passedOver_ = 1;
    return true;
  }
  const Frame& at = frames_.back();
  switch (at.place) {
    case Place::kSheets:
      if (kind == Kind::kObject) {
        frames_.emplace_back(Place::kSheet);
        return true;
      }
      break;
    case Place::kSheet:
      if (at.slot == Slot::kRootTopic && kind == Kind::kObject) return openTopic();
      break;
    case Place::kChildList:
      if (kind == Kind::kObject) return openTopic();
      break;
    case Place::kTopic:
      if (at.slot == Slot::kChildren && kind == Kind::kObject) {
        frames_.emplace_back(Place::kChildren);
        return true;
      }
      break;
    case Place::kChildren:
      if ((at.slot == Slot::kAttached || at.slot == Slot::kDetached) && kind == Kind::kArray) {
        const bool detached = at.slot == Slot::kDetached;
        frames_.emplace_back(Place::kChildList);
        frames_.back().detached = detached;
        return true;
      }
      break;
  }
  passedOver_ = 1;
  return true;
}

// A topic opens its line at once; past maxTopics_ the walk ends.
bool MapWriter::openTopic() {
  if (topics_ >= maxTopics_) {
    capped_ = true;
    return false;
  }
  ++topics_;
  frames_.emplace_back(Place::kTopic);
  frames_.back().head = static_cast<uint32_t>(out_.size());
  out_.append("\n\r");
  return true;
}

void MapWriter::close() {
  --depth_;
  if (passedOver_ > 0) --passedOver_;
  else closeFrame();
}

void MapWriter::closeFrame() {
  Frame done = std::move(frames_.back());
  frames_.pop_back();
  switch (done.place) {
    case Place::kSheets:
      chains_.Splice(text_, done.first);
      break;
    case Place::kSheet: {
      Frame& sheets = frames_.back();
      chains_.Splice(sheets.first, done.title);
      chains_.Splice(sheets.first, done.first);
      break;
    }
    case Place::kTopic: {
      Chain topic;
      chains_.Append(topic, done.head, done.head + 2);
      chains_.Splice(topic, done.title);
      chains_.Splice(topic, done.first);
      chains_.Splice(topic, done.second);
      Frame& parent = frames_.back();
      if (parent.place == Place::kSheet) chains_.Splice(parent.first, topic);
      else chains_.Splice(parent.detached ? listOwner().second : listOwner().first, topic);
      break;
    }
    case Place::kChildren:
    case Place::kChildList:
      break;
  }
}

// A repeated key drops what its earlier value gave, so the last value counts.
void MapWriter::Key(std::string_view name) {
  if (passedOver_ > 0) return;
  Frame& at = frames_.back();
  at.slot = Slot::kNone;
  switch (at.place) {
    case Place::kSheet:
    case Place::kTopic:
      if (name == "title") {
        at.slot = Slot::kTitle;
        chains_.Clear(at.title);
      } else if (at.place == Place::kSheet && name == "rootTopic") {
        at.slot = Slot::kRootTopic;
        chains_.Clear(at.first);
      } else if (at.place == Place::kTopic && name == "children") {
        at.slot = Slot::kChildren;
        chains_.Clear(at.first);
        chains_.Clear(at.second);
      }
      break;
    case Place::kChildren:
      if (name == "attached") {
        at.slot = Slot::kAttached;
        chains_.Clear(frames_[frames_.size() - 2].first);
      } else if (name == "detached") {
        at.slot = Slot::kDetached;
        chains_.Clear(frames_[frames_.size() - 2].second);
      }
      break;
    case Place::kSheets:
    case Place::kChildList:
      break;
  }
}

// A title is decoded straight into the text.
std::string* MapWriter::StringSink() {
  if (passedOver_ > 0 || frames_.empty()) return nullptr;
  const Frame& at = frames_.back();
  if ((at.place != Place::kSheet && at.place != Place::kTopic) || at.slot != Slot::kTitle) return nullptr;
  inTitle_ = true;
  titleBegin_ = out_.size();
  return &out_;
}

void MapWriter::String() {
  if (!inTitle_) return;
  inTitle_ = false;
  out_.push_back(' ');
  chains_.Append(frames_.back().title, static_cast<uint32_t>(titleBegin_), static_cast<uint32_t>(out_.size()));
}

void MapWriter::Finish() {
  while (!frames_.empty()) closeFrame();
  // Most maps are one range from the start; pieces in rising order move down in place; any
  // other order is copied out.
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  bool rising = true;
  uint32_t last = 0;
  chains_.ForEach(text_, [&](uint32_t begin, uint32_t end) {
    if (begin < last) rising = false;
    last = end;
    ranges.emplace_back(begin, end);
  });
  if (ranges.size() == 1 && ranges[0].first == 0) {
    out_.resize(ranges[0].second);
  } else if (rising) {
    size_t write = 0;
    for (const auto& [begin, end] : ranges) {
      if (write != begin) std::memmove(out_.data() + write, out_.data() + begin, end - begin);
      write += end - begin;
    }
    out_.resize(write);
  } else {
    std::string ordered;
    size_t size = 0;
    for (const auto& [begin, end] : ranges) size += end - begin;
    ordered.reserve(size);
    for (const auto& [begin, end] : ranges) ordered.append(out_, begin, end - begin);
    out_ = std::move(ordered);
  }
}

}  // namespace

errorsXe::Error MapJsonText::parse(std::string_view bytes) {
  builder_.clear();
  // The text is never longer than the JSON, so its offsets fit in 32 bits.
  if (bytes.size() >= kNone) return errorsXe::Error::Plain(filename_ + ": larger than 4 GiB");
  MapWriter map(maxTopics_, builder_);
  json_events::Reader<MapWriter> reader(bytes, map);
  (void)reader.Run();
  map.Finish();
  if (!map.capped()) return {};
  return errorsXe::Error::Plain(filename_ + ": more than " + std::to_string(maxTopics_) + " topics");
}

}  // namespace fileText
