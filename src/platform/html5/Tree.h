// The document tree that the HTML parser builds: the tree of the HTML standard's parsing
// algorithm with scripting on, template contents kept as ordinary children, adjacent text
// merged. Nodes live in one arena (a vector) and link by index; walking needs no recursion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::html5 {

using NodeId = uint32_t;
inline constexpr NodeId kNoNode = UINT32_MAX;

// Elements nested deeper than this are inserted at this level and not kept open.
inline constexpr size_t kMaxOpenElements = 4096;

enum class NodeType : uint8_t { kDocument, kDoctype, kElement, kText, kComment };
enum class Namespace : uint8_t { kHtml, kSvg, kMathMl };

struct Attribute {
  std::string name;   // lower-cased for HTML elements; adjusted names for foreign content
  std::string value;  // character references decoded
  std::string prefix;  // "xlink", "xml", "xmlns" for adjusted foreign attributes, else empty
};

// A doctype keeps its public and system identifiers, when present, as attributes named
// "public" and "system".
struct Node {
  NodeType type = NodeType::kElement;
  Namespace ns = Namespace::kHtml;
  std::string tag;   // element: local name (lower-case for HTML); doctype: its name
  std::string data;  // text and comment content
  std::vector<Attribute> attributes;
  NodeId parent = kNoNode;
  NodeId firstChild = kNoNode;
  NodeId lastChild = kNoNode;
  NodeId prevSibling = kNoNode;
  NodeId nextSibling = kNoNode;
};

class Document {
 public:
  Document();
  Document(const Document& other);
  Document& operator=(const Document& other);
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;
  NodeId root() const { return 0; }
  const Node& node(NodeId id) const { return chunks_[id >> kChunkBits][id & (kChunkSize - 1)]; }
  Node& node(NodeId id) { return chunks_[id >> kChunkBits][id & (kChunkSize - 1)]; }
  size_t size() const { return size_; }

  // The value of an attribute of an element, or null.
  const std::string* attribute(NodeId element, std::string_view name) const;

  // Tree building.
  NodeId NewNode(NodeType type);
  void AppendChild(NodeId parent, NodeId child);
  void InsertBefore(NodeId parent, NodeId child, NodeId before);  // before == kNoNode appends
  void Detach(NodeId child);

 private:
  // Nodes live in fixed-size chunks: growing never moves a node, and a large page does not
  // need one huge block.
  static constexpr unsigned kChunkBits = 10;
  static constexpr size_t kChunkSize = size_t{1} << kChunkBits;
  std::vector<std::unique_ptr<Node[]>> chunks_;
  size_t size_ = 0;
};

// Parses UTF-8 input (invalid bytes read as U+FFFD) into a document. Bounded in depth and
// work (see kMaxOpenElements). Throws std::bad_alloc on memory exhaustion and
// errorsXe::RuntimeFault on an internal inconsistency; never aborts.
Document Parse(std::string_view utf8);

}  // namespace platform::html5
