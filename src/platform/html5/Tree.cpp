#include "platform/html5/Tree.h"

#include <algorithm>

#include "errorsXe/Fault.h"

namespace platform::html5 {

Document::Document() { NewNode(NodeType::kDocument); }

Document::Document(const Document& other) : size_(other.size_) {
  for (const auto& chunk : other.chunks_) {
    auto copy = std::make_unique<Node[]>(kChunkSize);
    std::copy(chunk.get(), chunk.get() + kChunkSize, copy.get());
    chunks_.push_back(std::move(copy));
  }
}

Document& Document::operator=(const Document& other) {
  if (this != &other) *this = Document(other);
  return *this;
}

const std::string* Document::attribute(NodeId element, std::string_view name) const {
  for (const Attribute& a : node(element).attributes) {
    if (a.prefix.empty() && a.name == name) return &a.value;
  }
  return nullptr;
}

NodeId Document::NewNode(NodeType type) {
  if (size_ >= kNoNode - 1) throw errorsXe::RuntimeFault("html: too many nodes");
  if ((size_ & (kChunkSize - 1)) == 0) chunks_.push_back(std::make_unique<Node[]>(kChunkSize));
  NodeId id = static_cast<NodeId>(size_++);
  node(id).type = type;
  return id;
}

void Document::AppendChild(NodeId parent, NodeId child) { InsertBefore(parent, child, kNoNode); }

void Document::InsertBefore(NodeId parent, NodeId child, NodeId before) {
  if (parent >= size_ || child >= size_ || parent == child) {
    throw errorsXe::RuntimeFault("html: bad tree insertion");
  }
  Detach(child);
  Node& p = node(parent);
  Node& c = node(child);
  c.parent = parent;
  if (before == kNoNode) {
    c.prevSibling = p.lastChild;
    c.nextSibling = kNoNode;
    if (p.lastChild != kNoNode) node(p.lastChild).nextSibling = child;
    else p.firstChild = child;
    p.lastChild = child;
    return;
  }
  if (before >= size_ || node(before).parent != parent) {
    throw errorsXe::RuntimeFault("html: bad tree insertion");
  }
  Node& b = node(before);
  c.nextSibling = before;
  c.prevSibling = b.prevSibling;
  if (b.prevSibling != kNoNode) node(b.prevSibling).nextSibling = child;
  else p.firstChild = child;
  b.prevSibling = child;
}

void Document::Detach(NodeId child) {
  if (child >= size_) throw errorsXe::RuntimeFault("html: bad tree removal");
  Node& c = node(child);
  if (c.parent == kNoNode) return;
  Node& p = node(c.parent);
  if (c.prevSibling != kNoNode) node(c.prevSibling).nextSibling = c.nextSibling;
  else p.firstChild = c.nextSibling;
  if (c.nextSibling != kNoNode) node(c.nextSibling).prevSibling = c.prevSibling;
  else p.lastChild = c.prevSibling;
  c.parent = c.prevSibling = c.nextSibling = kNoNode;
}

}  // namespace platform::html5
