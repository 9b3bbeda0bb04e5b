// The document tree that the HTML parser builds: the tree of the HTML standard's parsing
// algorithm with scripting on, template contents kept as ordinary children, adjacent text
// merged. Nodes live in one arena (a vector) and link by index; walking needs no recursion.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::html5 {

using NodeId = uint32_t;
inline constexpr NodeId kNoNode = UINT32_MAX;

// Elements nested deeper than this are inserted at this level and not kept open.
inline constexpr size_t kMaxOpenElements = 4096;

enum class NodeType : uint8_t { kDocument, kDoctype, kElement, kText, kComment };
enum class Namespace : uint8_t { kHtml, kSvg, kMathMl };

// The strings of a tree (names, text, attribute values) live in the document that owns it and
// stay put until it goes: nodes hold views, and a large page costs no allocation per string.
struct Attribute {
  std::string_view name;    // lower-cased for HTML elements; adjusted names for foreign content
  std::string_view value;   // character references decoded
  std::string_view prefix;  // "xlink", "xml", "xmlns" for adjusted foreign attributes, else empty
};

// A doctype keeps its public and system identifiers, when present, as attributes named
// "public" and "system".
struct Node {
  std::string_view tag;   // element: local name (lower-case for HTML); doctype: its name
  std::string_view data;  // text and comment content
  std::span<const Attribute> attributes;
  NodeId parent = kNoNode;
  NodeId firstChild = kNoNode;
  NodeId lastChild = kNoNode;
  NodeId prevSibling = kNoNode;
  NodeId nextSibling = kNoNode;
  NodeType type = NodeType::kElement;
  Namespace ns = Namespace::kHtml;
};

class Document {
 public:
  Document();
  Document(const Document& other);
  Document& operator=(const Document& other);
  // A moved-from document is empty: its views went with the storage.
  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;
  NodeId root() const { return 0; }
  const Node& node(NodeId id) const { return chunks_[id >> kChunkBits][id & (kChunkSize - 1)]; }
  size_t size() const { return size_; }

  // The value of an attribute of an element, or null.
  const std::string_view* attribute(NodeId element, std::string_view name) const;

  // Tree building. The strings given are copied into the document. `attributes` is a sized
  // range of objects with string members name, value and prefix.
  template <class Attributes>
  NodeId NewElement(std::string_view name, Namespace ns, const Attributes& attributes) {
    const NodeId id = NewElementNode(name, ns);
    const size_t count = std::size(attributes);
    if (count == 0) return id;
    Attribute* slots = ReserveAttributes(count);
    size_t i = 0;
    for (const auto& a : attributes) slots[i++] = StoreAttribute(a.name, a.value, a.prefix);
    mutableNode(id).attributes = {slots, count};
    return id;
  }
  // An element of the same name and namespace as `original`, with its attributes or none.
  NodeId CloneElement(NodeId original, bool withAttributes);
  NodeId NewText(std::string_view text);
  NodeId NewComment(std::string_view text);
  NodeId NewDoctype(std::string_view name, const std::string* publicId, const std::string* systemId);
  void AppendText(NodeId text, std::string_view more);
  void AddAttribute(NodeId element, const Attribute& attribute);
  void AppendChild(NodeId parent, NodeId child);
  void InsertBefore(NodeId parent, NodeId child, NodeId before);  // before == kNoNode appends
  void Detach(NodeId child);

 private:
  Node& mutableNode(NodeId id) { return chunks_[id >> kChunkBits][id & (kChunkSize - 1)]; }
  NodeId NewNode(NodeType type);
  std::string_view Store(std::string_view text);
  std::string_view Intern(std::string_view name);
  Attribute* ReserveAttributes(size_t count);
  Attribute StoreAttribute(std::string_view name, std::string_view value, std::string_view prefix);
  NodeId NewElementNode(std::string_view name, Namespace ns);

  // Nodes live in fixed-size chunks: growing never moves a node, and a large page does not
  // need one huge block.
  static constexpr unsigned kChunkBits = 10;
  static constexpr size_t kChunkSize = size_t{1} << kChunkBits;
  std::vector<std::unique_ptr<Node[]>> chunks_;
  size_t size_ = 0;

  // Text and values are packed into blocks; a string longer than a quarter block gets a
  // block of its own. Names are interned, so repeated names cost their bytes once. The tails
  // point into the packed blocks, which need not be the last ones.
  static constexpr size_t kTextBlock = size_t{1} << 18;
  std::vector<std::unique_ptr<char[]>> textBlocks_;
  char* textTail_ = nullptr;
  size_t textLeft_ = 0;
  std::unordered_set<std::string_view> names_;
  // Attribute lists, packed the same way; an element's list is contiguous.
  static constexpr size_t kAttributeBlock = 4096;
  std::vector<std::unique_ptr<Attribute[]>> attributeBlocks_;
  Attribute* attributeTail_ = nullptr;
  size_t attributesLeft_ = 0;
  // Text that grew after other strings were stored behind it, and attribute lists that grew
  // after the element was made, continue in storage of their own that grows geometrically.
  std::unordered_map<NodeId, std::unique_ptr<std::string>> grownText_;
  std::unordered_map<NodeId, size_t> attributeCapacity_;
};

// Parses UTF-8 input (invalid bytes read as U+FFFD) into a document. Bounded in depth and
// work (see kMaxOpenElements). Throws std::bad_alloc on memory exhaustion and
// errorsXe::RuntimeFault on an internal inconsistency; never aborts.
Document Parse(std::string_view utf8);
// The same, with the input handed over: line breaks are normalised in it rather than in a copy.
Document ParseOwned(std::string&& utf8);

}  // namespace platform::html5
