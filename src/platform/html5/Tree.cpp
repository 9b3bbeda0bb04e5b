/*
 * Stores an HTML tree as nodes in fixed-size chunks indexed by NodeId, with strings and attribute
 * lists packed into arena blocks that the Document owns. Each stored string is a 4-byte length
 * followed by its bytes, and a StoredText points just past that length. Tag and attribute names
 * are interned so that equal names share one stored copy. Parent, child and sibling links are ids
 * kept consistent by InsertBefore and Detach. Text that grows after creation is extended at the
 * arena tail or moved into an owned string in grownText_.
 */
#include "platform/html5/Tree.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "errorsXe/Fault.h"

namespace platform::html5 {

// Node 0 is always the document node; the copy constructor relies on this by not calling NewNode
// for id 0.
Document::Document() { NewNode(NodeType::kDocument); }

Document::Document(const Document& other) : Document() {
  // Node by node, with every string stored again: the views of `other` die with it.
  for (NodeId id = 0; id < other.size_; ++id) {
    const Node& from = other.node(id);
    if (id > 0) NewNode(from.type);
    Node& to = mutableNode(id);
    // Ids and links copy over unchanged because nodes are created in the same order; only the
    // pointers into `other`'s arenas are replaced below.
    to = from;
    to.tag = Intern(from.tag);
    if (from.type == NodeType::kText || from.type == NodeType::kComment) {
      to.payload_ = Store(from.data()).bytes_;
      continue;
    }
    // Cleared first so the copy keeps no pointer into `other`'s attribute blocks before its own
    // list is stored.
    to.payload_ = nullptr;
    to.attributeCount_ = 0;
    StoreAttributes(id, from.attributes());
  }
}

// Raw tail pointers and counters are exchanged to null and zero, so `other` is empty and cannot
// write into blocks it no longer owns; moved blocks keep their addresses, so stored views stay
// valid.
Document::Document(Document&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      size_(std::exchange(other.size_, 0)),
      textBlocks_(std::move(other.textBlocks_)),
      textTail_(std::exchange(other.textTail_, nullptr)),
      textLeft_(std::exchange(other.textLeft_, 0)),
      names_(std::move(other.names_)),
      attributeBlocks_(std::move(other.attributeBlocks_)),
      attributeTail_(std::exchange(other.attributeTail_, nullptr)),
      attributesLeft_(std::exchange(other.attributesLeft_, 0)),
      grownText_(std::move(other.grownText_)),
      attributeCapacity_(std::move(other.attributeCapacity_)) {}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    chunks_ = std::move(other.chunks_);
    size_ = std::exchange(other.size_, 0);
    textBlocks_ = std::move(other.textBlocks_);
    textTail_ = std::exchange(other.textTail_, nullptr);
    textLeft_ = std::exchange(other.textLeft_, 0);
    names_ = std::move(other.names_);
    attributeBlocks_ = std::move(other.attributeBlocks_);
    attributeTail_ = std::exchange(other.attributeTail_, nullptr);
    attributesLeft_ = std::exchange(other.attributesLeft_, 0);
    grownText_ = std::move(other.grownText_);
    attributeCapacity_ = std::move(other.attributeCapacity_);
  }
  return *this;
}

// Builds the full copy first, then move-assigns it, so a throw while copying leaves *this
// unchanged.
Document& Document::operator=(const Document& other) {
  if (this != &other) *this = Document(other);
  return *this;
}

// Returns the first unprefixed attribute whose name matches exactly, or nullptr when there is
// none.
const StoredText* Document::attribute(NodeId element, std::string_view name) const {
  for (const Attribute& a : node(element).attributes()) {
    if (a.prefix.empty() && a.name == name) return &a.value;
  }
  return nullptr;
}

NodeId Document::NewNode(NodeType type) {
  // Capping at kNoNode - 1 keeps every real id below the kNoNode sentinel.
  if (size_ >= kNoNode - 1) throw errorsXe::RuntimeFault("html: too many nodes");
  // A new chunk starts whenever size_ is a multiple of kChunkSize; the mask test works only
  // because kChunkSize is a power of two.
  if ((size_ & (kChunkSize - 1)) == 0) chunks_.push_back(std::make_unique<Node[]>(kChunkSize));
  NodeId id = static_cast<NodeId>(size_++);
  mutableNode(id).type = type;
  return id;
}

StoredText Document::Store(std::string_view text) {
  // Empty text allocates nothing and yields a default StoredText.
  if (text.empty()) return {};
  if (text.size() > UINT32_MAX) throw errorsXe::RuntimeFault("html: string too long");
  const auto size = static_cast<uint32_t>(text.size());
  const size_t need = sizeof size + text.size();
  char* at;
  // For example, ten bytes need 4 + 10 = 14; anything over a quarter of kTextBlock gets its own
  // block so large strings waste no packed space.
  if (need > kTextBlock / 4) {
    // A block of its own; the packed block keeps its tail for the strings that follow.
    textBlocks_.push_back(std::make_unique_for_overwrite<char[]>(need));
    at = textBlocks_.back().get();
  } else {
    // The unused rest of the old packed block is abandoned.
    if (textLeft_ < need) {
      textBlocks_.push_back(std::make_unique_for_overwrite<char[]>(kTextBlock));
      textTail_ = textBlocks_.back().get();
      textLeft_ = kTextBlock;
    }
    at = textTail_;
    textTail_ += need;
    textLeft_ -= need;
  }
  std::memcpy(at, &size, sizeof size);
  std::memcpy(at + sizeof size, text.data(), text.size());
  return StoredText(at + sizeof size);
}

StoredText Document::Intern(std::string_view name) {
  if (name.empty()) return {};
  auto it = names_.find(name);
  // names_ holds views of strings already stored, so the view's data is the start of the stored
  // bytes.
  if (it != names_.end()) return StoredText(it->data());
  const StoredText stored = Store(name);
  names_.insert(stored.view());
  return stored;
}

Attribute* Document::ReserveAttributes(size_t count) {
  // Same scheme as Store: large lists get their own block, small ones are carved from the shared
  // tail.
  if (count > kAttributeBlock / 4) {
    attributeBlocks_.push_back(std::make_unique<Attribute[]>(count));
    return attributeBlocks_.back().get();
  }
  if (attributesLeft_ < count) {
    attributeBlocks_.push_back(std::make_unique<Attribute[]>(kAttributeBlock));
    attributeTail_ = attributeBlocks_.back().get();
    attributesLeft_ = kAttributeBlock;
  }
  Attribute* at = attributeTail_;
  attributeTail_ += count;
  attributesLeft_ -= count;
  return at;
}

void Document::SetAttributes(NodeId element, const Attribute* first, size_t count) {
  if (count > UINT32_MAX) throw errorsXe::RuntimeFault("html: too many attributes");
  Node& n = mutableNode(element);
  // An empty list stores a null payload.
  n.payload_ = count ? first : nullptr;
  n.attributeCount_ = static_cast<uint32_t>(count);
}

Attribute Document::StoreAttribute(std::string_view name, std::string_view value, std::string_view prefix) {
  // Name and prefix are interned; each value is stored afresh.
  return {Intern(name), Store(value), Intern(prefix)};
}

NodeId Document::NewElementNode(std::string_view name, Namespace ns) {
  NodeId id = NewNode(NodeType::kElement);
  Node& n = mutableNode(id);
  n.ns = ns;
  n.tag = Intern(name);
  return id;
}

NodeId Document::CloneElement(NodeId original, bool withAttributes) {
  if (original >= size_) throw errorsXe::RuntimeFault("html: bad clone");
  NodeId id = NewNode(NodeType::kElement);
  const Node& from = node(original);
  Node& n = mutableNode(id);
  n.ns = from.ns;
  // Same document, so the interned tag pointer is reused rather than interned again.
  n.tag = from.tag;
  // Stored attribute lists never change in place, so the clone shares them.
  if (withAttributes) {
    const std::span<const Attribute> attributes = from.attributes();
    SetAttributes(id, attributes.data(), attributes.size());
  }
  return id;
}

NodeId Document::NewText(std::string_view text) {
  NodeId id = NewNode(NodeType::kText);
  mutableNode(id).payload_ = Store(text).bytes_;
  return id;
}

NodeId Document::NewComment(std::string_view text) {
  NodeId id = NewNode(NodeType::kComment);
  mutableNode(id).payload_ = Store(text).bytes_;
  return id;
}

NodeId Document::NewDoctype(std::string_view name, const std::string* publicId, const std::string* systemId) {
  NodeId id = NewNode(NodeType::kDoctype);
  // Doctype names are stored, not interned.
  mutableNode(id).tag = Store(name);
  const size_t count = (publicId ? 1 : 0) + (systemId ? 1 : 0);
  if (count == 0) return id;
  Attribute* slots = ReserveAttributes(count);
  if (publicId) slots[0] = StoreAttribute("public", *publicId, {});
  // With both ids, public goes to slot 0 and system to slot 1; with only one, count - 1 is 0 and
  // it takes slot 0.
  if (systemId) slots[count - 1] = StoreAttribute("system", *systemId, {});
  SetAttributes(id, slots, count);
  return id;
}

void Document::AppendText(NodeId text, std::string_view more) {
  if (text >= size_ || node(text).type != NodeType::kText) throw errorsXe::RuntimeFault("html: bad text node");
  Node& n = mutableNode(text);
  const std::string_view data = n.data();
  if (more.empty()) return;
  if (data.size() + more.size() > UINT32_MAX) throw errorsXe::RuntimeFault("html: string too long");
  const auto size = static_cast<uint32_t>(data.size() + more.size());
  auto grown = grownText_.find(text);
  // Once a text node has moved to an owned string, every later append goes there; the payload is
  // reset because append may reallocate.
  if (grown != grownText_.end()) {
    std::string& owned = *grown->second;
    owned.append(more);
    std::memcpy(owned.data(), &size, sizeof size);
    n.payload_ = owned.data() + sizeof size;
    return;
  }
  // Text that ends where the next string would go grows in place: the usual case, as a run of
  // characters reaches the tree in pieces.
  if (!data.empty() && data.data() + data.size() == textTail_ && textLeft_ >= more.size()) {
    std::memcpy(textTail_, more.data(), more.size());
    textTail_ += more.size();
    textLeft_ -= more.size();
    // Rewrites the length that sits just before the bytes, e.g. "ab" plus "cd" stores 4.
    std::memcpy(const_cast<char*>(data.data()) - sizeof size, &size, sizeof size);
    return;
  }
  // Otherwise the prefix, old text and addition are copied into an owned string; the old arena
  // bytes stay unused.
  auto owned = std::make_unique<std::string>();
  owned->reserve(sizeof size + size);
  owned->append(reinterpret_cast<const char*>(&size), sizeof size).append(data).append(more);
  n.payload_ = owned->data() + sizeof size;
  grownText_.emplace(text, std::move(owned));
}

void Document::AddAttribute(NodeId element, std::string_view name, std::string_view value,
                            std::string_view prefix) {
  if (element >= size_ || node(element).type != NodeType::kElement) throw errorsXe::RuntimeFault("html: bad element");
  const std::span<const Attribute> attributes = node(element).attributes();
  const Attribute stored = StoreAttribute(name, value, prefix);
  // Elements whose lists were not grown here read capacity 0, so their first AddAttribute always
  // copies; this keeps lists shared by CloneElement from being written in place.
  size_t& capacity = attributeCapacity_[element];
  if (attributes.size() < capacity) {
    // Room left behind the list, reserved by this function for this element alone.
    Attribute* items = const_cast<Attribute*>(attributes.data());
    items[attributes.size()] = stored;
    SetAttributes(element, items, attributes.size() + 1);
    return;
  }
  const size_t size = attributes.size() + 1;
  // With three existing attributes, size is 4 and capacity 8, so the next four additions write in
  // place.
  capacity = std::max<size_t>(4, size * 2);
  Attribute* slots = ReserveAttributes(capacity);
  // Copying leaves the old list untouched for any clone that shares it.
  std::copy(attributes.begin(), attributes.end(), slots);
  slots[size - 1] = stored;
  SetAttributes(element, slots, size);
}

void Document::AppendChild(NodeId parent, NodeId child) { InsertBefore(parent, child, kNoNode); }

void Document::InsertBefore(NodeId parent, NodeId child, NodeId before) {
  if (parent >= size_ || child >= size_ || parent == child) {
    throw errorsXe::RuntimeFault("html: bad tree insertion");
  }
  // Detaching first lets a child move within its own parent and keeps sibling links consistent.
  Detach(child);
  Node& p = mutableNode(parent);
  Node& c = mutableNode(child);
  c.parent = parent;
  // kNoNode as `before` appends at the end.
  if (before == kNoNode) {
    c.prevSibling = p.lastChild;
    c.nextSibling = kNoNode;
    if (p.lastChild != kNoNode) mutableNode(p.lastChild).nextSibling = child;
    else p.firstChild = child;
    p.lastChild = child;
    return;
  }
  // `before` must already be a child of `parent`.
  if (before >= size_ || node(before).parent != parent) {
    throw errorsXe::RuntimeFault("html: bad tree insertion");
  }
  Node& b = mutableNode(before);
  c.nextSibling = before;
  c.prevSibling = b.prevSibling;
  if (b.prevSibling != kNoNode) mutableNode(b.prevSibling).nextSibling = child;
  else p.firstChild = child;
  b.prevSibling = child;
}

void Document::Detach(NodeId child) {
  if (child >= size_) throw errorsXe::RuntimeFault("html: bad tree removal");
  Node& c = mutableNode(child);
  // A node with no parent is left as it is.
  if (c.parent == kNoNode) return;
  Node& p = mutableNode(c.parent);
  if (c.prevSibling != kNoNode) mutableNode(c.prevSibling).nextSibling = c.nextSibling;
  else p.firstChild = c.nextSibling;
  if (c.nextSibling != kNoNode) mutableNode(c.nextSibling).prevSibling = c.prevSibling;
  else p.lastChild = c.prevSibling;
  // Cleared so the node can be inserted again.
  c.parent = c.prevSibling = c.nextSibling = kNoNode;
}

}  // namespace platform::html5
