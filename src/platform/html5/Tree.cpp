#include "platform/html5/Tree.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "errorsXe/Fault.h"

namespace platform::html5 {

Document::Document() { NewNode(NodeType::kDocument); }

Document::Document(const Document& other) : Document() {
  // Node by node, with every string stored again: the views of `other` die with it.
  for (NodeId id = 0; id < other.size_; ++id) {
    const Node& from = other.node(id);
    if (id > 0) NewNode(from.type);
    Node& to = mutableNode(id);
    to = from;
    to.tag = Intern(from.tag);
    to.data = Store(from.data);
    if (from.attributes.empty()) continue;
    Attribute* slots = ReserveAttributes(from.attributes.size());
    for (size_t i = 0; i < from.attributes.size(); ++i) {
      const Attribute& a = from.attributes[i];
      slots[i] = StoreAttribute(a.name, a.value, a.prefix);
    }
    to.attributes = {slots, from.attributes.size()};
  }
}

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

Document& Document::operator=(const Document& other) {
  if (this != &other) *this = Document(other);
  return *this;
}

const std::string_view* Document::attribute(NodeId element, std::string_view name) const {
  for (const Attribute& a : node(element).attributes) {
    if (a.prefix.empty() && a.name == name) return &a.value;
  }
  return nullptr;
}

NodeId Document::NewNode(NodeType type) {
  if (size_ >= kNoNode - 1) throw errorsXe::RuntimeFault("html: too many nodes");
  if ((size_ & (kChunkSize - 1)) == 0) chunks_.push_back(std::make_unique<Node[]>(kChunkSize));
  NodeId id = static_cast<NodeId>(size_++);
  mutableNode(id).type = type;
  return id;
}

std::string_view Document::Store(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > kTextBlock / 4) {
    // A block of its own; the packed block keeps its tail for the strings that follow.
    textBlocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    std::memcpy(textBlocks_.back().get(), text.data(), text.size());
    return {textBlocks_.back().get(), text.size()};
  }
  if (textLeft_ < text.size()) {
    textBlocks_.push_back(std::make_unique_for_overwrite<char[]>(kTextBlock));
    textTail_ = textBlocks_.back().get();
    textLeft_ = kTextBlock;
  }
  char* at = textTail_;
  std::memcpy(at, text.data(), text.size());
  textTail_ += text.size();
  textLeft_ -= text.size();
  return {at, text.size()};
}

std::string_view Document::Intern(std::string_view name) {
  if (name.empty()) return {};
  auto it = names_.find(name);
  if (it != names_.end()) return *it;
  return *names_.insert(Store(name)).first;
}

Attribute* Document::ReserveAttributes(size_t count) {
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

Attribute Document::StoreAttribute(std::string_view name, std::string_view value, std::string_view prefix) {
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
  n.tag = from.tag;
  // Stored attribute lists never change in place, so the clone shares them.
  if (withAttributes) n.attributes = from.attributes;
  return id;
}

NodeId Document::NewText(std::string_view text) {
  NodeId id = NewNode(NodeType::kText);
  mutableNode(id).data = Store(text);
  return id;
}

NodeId Document::NewComment(std::string_view text) {
  NodeId id = NewNode(NodeType::kComment);
  mutableNode(id).data = Store(text);
  return id;
}

NodeId Document::NewDoctype(std::string_view name, const std::string* publicId, const std::string* systemId) {
  NodeId id = NewNode(NodeType::kDoctype);
  Node& n = mutableNode(id);
  n.tag = Store(name);
  const size_t count = (publicId ? 1 : 0) + (systemId ? 1 : 0);
  if (count == 0) return id;
  Attribute* slots = ReserveAttributes(count);
  if (publicId) slots[0] = StoreAttribute("public", *publicId, {});
  if (systemId) slots[count - 1] = StoreAttribute("system", *systemId, {});
  n.attributes = {slots, count};
  return id;
}

void Document::AppendText(NodeId text, std::string_view more) {
  if (text >= size_) throw errorsXe::RuntimeFault("html: bad text node");
  Node& n = mutableNode(text);
  if (more.empty()) return;
  auto grown = grownText_.find(text);
  if (grown != grownText_.end()) {
    grown->second->append(more);
    n.data = *grown->second;
    return;
  }
  // Text that ends where the next string would go grows in place: the usual case, as a run of
  // characters reaches the tree in pieces.
  if (!n.data.empty() && n.data.data() + n.data.size() == textTail_ && textLeft_ >= more.size()) {
    std::memcpy(textTail_, more.data(), more.size());
    textTail_ += more.size();
    textLeft_ -= more.size();
    n.data = {n.data.data(), n.data.size() + more.size()};
    return;
  }
  auto owned = std::make_unique<std::string>();
  owned->reserve(n.data.size() + more.size());
  owned->append(n.data).append(more);
  n.data = *owned;
  grownText_.emplace(text, std::move(owned));
}

void Document::AddAttribute(NodeId element, const Attribute& attribute) {
  if (element >= size_) throw errorsXe::RuntimeFault("html: bad element");
  Node& n = mutableNode(element);
  const Attribute stored = StoreAttribute(attribute.name, attribute.value, attribute.prefix);
  size_t& capacity = attributeCapacity_[element];
  if (n.attributes.size() < capacity) {
    // Room left behind the list, reserved by this function for this element alone.
    Attribute* items = const_cast<Attribute*>(n.attributes.data());
    items[n.attributes.size()] = stored;
    n.attributes = {items, n.attributes.size() + 1};
    return;
  }
  const size_t size = n.attributes.size() + 1;
  capacity = std::max<size_t>(4, size * 2);
  Attribute* slots = ReserveAttributes(capacity);
  std::copy(n.attributes.begin(), n.attributes.end(), slots);
  slots[size - 1] = stored;
  n.attributes = {slots, size};
}

void Document::AppendChild(NodeId parent, NodeId child) { InsertBefore(parent, child, kNoNode); }

void Document::InsertBefore(NodeId parent, NodeId child, NodeId before) {
  if (parent >= size_ || child >= size_ || parent == child) {
    throw errorsXe::RuntimeFault("html: bad tree insertion");
  }
  Detach(child);
  Node& p = mutableNode(parent);
  Node& c = mutableNode(child);
  c.parent = parent;
  if (before == kNoNode) {
    c.prevSibling = p.lastChild;
    c.nextSibling = kNoNode;
    if (p.lastChild != kNoNode) mutableNode(p.lastChild).nextSibling = child;
    else p.firstChild = child;
    p.lastChild = child;
    return;
  }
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
  if (c.parent == kNoNode) return;
  Node& p = mutableNode(c.parent);
  if (c.prevSibling != kNoNode) mutableNode(c.prevSibling).nextSibling = c.nextSibling;
  else p.firstChild = c.nextSibling;
  if (c.nextSibling != kNoNode) mutableNode(c.nextSibling).prevSibling = c.prevSibling;
  else p.lastChild = c.prevSibling;
  c.parent = c.prevSibling = c.nextSibling = kNoNode;
}

}  // namespace platform::html5
