#include "platform/html5/Tree.h"

#include "errorsXe/Fault.h"

namespace platform::html5 {

Document::Document() { nodes_.emplace_back().type = NodeType::kDocument; }

const std::string* Document::attribute(NodeId element, std::string_view name) const {
  for (const Attribute& a : nodes_[element].attributes) {
    if (a.prefix.empty() && a.name == name) return &a.value;
  }
  return nullptr;
}

NodeId Document::NewNode(NodeType type) {
  if (nodes_.size() >= kNoNode - 1) throw errorsXe::RuntimeFault("html: too many nodes");
  nodes_.emplace_back().type = type;
  return static_cast<NodeId>(nodes_.size() - 1);
}

void Document::AppendChild(NodeId parent, NodeId child) { InsertBefore(parent, child, kNoNode); }

void Document::InsertBefore(NodeId parent, NodeId child, NodeId before) {
  if (parent >= nodes_.size() || child >= nodes_.size() || parent == child) {
    throw errorsXe::RuntimeFault("html: bad tree insertion");
  }
  Detach(child);
  Node& p = nodes_[parent];
  Node& c = nodes_[child];
  c.parent = parent;
  if (before == kNoNode) {
    c.prevSibling = p.lastChild;
    c.nextSibling = kNoNode;
    if (p.lastChild != kNoNode) nodes_[p.lastChild].nextSibling = child;
    else p.firstChild = child;
    p.lastChild = child;
    return;
  }
  if (before >= nodes_.size() || nodes_[before].parent != parent) {
    throw errorsXe::RuntimeFault("html: bad tree insertion");
  }
  Node& b = nodes_[before];
  c.nextSibling = before;
  c.prevSibling = b.prevSibling;
  if (b.prevSibling != kNoNode) nodes_[b.prevSibling].nextSibling = child;
  else p.firstChild = child;
  b.prevSibling = child;
}

void Document::Detach(NodeId child) {
  Node& c = nodes_[child];
  if (c.parent == kNoNode) return;
  Node& p = nodes_[c.parent];
  if (c.prevSibling != kNoNode) nodes_[c.prevSibling].nextSibling = c.nextSibling;
  else p.firstChild = c.nextSibling;
  if (c.nextSibling != kNoNode) nodes_[c.nextSibling].prevSibling = c.prevSibling;
  else p.lastChild = c.prevSibling;
  c.parent = c.prevSibling = c.nextSibling = kNoNode;
}

}  // namespace platform::html5
