// The document tree that the HTML parser builds: the tree of the HTML standard's parsing
// algorithm with scripting on, template contents kept as ordinary children, adjacent text
// merged. Nodes live in chunks owned by the document and link by index; walking needs no
// recursion. Their strings live in the document too, packed: a large page costs no heap block
// per string, and the page itself may go once parsed.
#pragma once

#include <cstdint>
#include <cstring>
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

// A string held by the document that owns the tree, reached through one pointer: its length
// is stored just before its bytes, so nodes stay small. Reads like a std::string_view and stays
// valid as long as the document.
class StoredText {
 public:
  StoredText() = default;
  std::string_view view() const {
    if (!bytes_) return {};
    uint32_t size;
    std::memcpy(&size, bytes_ - sizeof size, sizeof size);
    return {bytes_, size};
  }
  operator std::string_view() const { return view(); }
  size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }
  friend bool operator==(StoredText a, StoredText b) { return a.view() == b.view(); }
  friend bool operator==(StoredText a, std::string_view b) { return a.view() == b; }

 private:
  friend class Document;
  friend struct Node;
  explicit StoredText(const char* bytes) : bytes_(bytes) {}
  const char* bytes_ = nullptr;
};

struct Attribute {
  StoredText name;    // lower-cased for HTML elements; adjusted names for foreign content
  StoredText value;   // character references decoded
  StoredText prefix;  // "xlink", "xml", "xmlns" for adjusted foreign attributes, else empty
};

// A doctype keeps its public and system identifiers, when present, as attributes named
// "public" and "system". Text and comments have data, elements and doctypes attributes: the
// two share one pointer.
struct Node {
  StoredText tag;  // element: local name (lower-case for HTML); doctype: its name
  NodeId parent = kNoNode;
  NodeId firstChild = kNoNode;
  NodeId lastChild = kNoNode;
  NodeId prevSibling = kNoNode;
  NodeId nextSibling = kNoNode;
  NodeType type = NodeType::kElement;
  Namespace ns = Namespace::kHtml;

  // Text and comment content.
  std::string_view data() const {
    if (type != NodeType::kText && type != NodeType::kComment) return {};
    return StoredText(static_cast<const char*>(payload_)).view();
  }
  std::span<const Attribute> attributes() const {
    if (type != NodeType::kElement && type != NodeType::kDoctype) return {};
    return {static_cast<const Attribute*>(payload_), attributeCount_};
  }

 private:
  friend class Document;
  const void* payload_ = nullptr;  // the bytes of a StoredText, or the first attribute
  uint32_t attributeCount_ = 0;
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
  const StoredText* attribute(NodeId element, std::string_view name) const;

  // Tree building. The strings given are copied into the document. `attributes` is a sized
  // range of objects with string members name, value and prefix.
  template <class Attributes>
  NodeId NewElement(std::string_view name, Namespace ns, const Attributes& attributes) {
    const NodeId id = NewElementNode(name, ns);
    StoreAttributes(id, attributes);
    return id;
  }
  // An element of the same name and namespace as `original`, with its attributes or none.
  NodeId CloneElement(NodeId original, bool withAttributes);
  NodeId NewText(std::string_view text);
  NodeId NewComment(std::string_view text);
  NodeId NewDoctype(std::string_view name, const std::string* publicId, const std::string* systemId);
  void AppendText(NodeId text, std::string_view more);
  void AddAttribute(NodeId element, std::string_view name, std::string_view value, std::string_view prefix);
  void AppendChild(NodeId parent, NodeId child);
  void InsertBefore(NodeId parent, NodeId child, NodeId before);  // before == kNoNode appends
  void Detach(NodeId child);

 private:
  Node& mutableNode(NodeId id) { return chunks_[id >> kChunkBits][id & (kChunkSize - 1)]; }
  NodeId NewNode(NodeType type);
  StoredText Store(std::string_view text);
  StoredText Intern(std::string_view name);
  Attribute* ReserveAttributes(size_t count);
  // Copies `attributes` (a sized range as NewElement takes) into the document as the element's.
  template <class Attributes>
  void StoreAttributes(NodeId element, const Attributes& attributes) {
    const size_t count = std::size(attributes);
    if (count == 0) return;
    Attribute* slots = ReserveAttributes(count);
    size_t i = 0;
    for (const auto& a : attributes) slots[i++] = StoreAttribute(a.name, a.value, a.prefix);
    SetAttributes(element, slots, count);
  }
  void SetAttributes(NodeId element, const Attribute* first, size_t count);
  Attribute StoreAttribute(std::string_view name, std::string_view value, std::string_view prefix);
  NodeId NewElementNode(std::string_view name, Namespace ns);

  // Nodes live in fixed-size chunks: growing never moves a node, and a large page does not
  // need one huge block.
  static constexpr unsigned kChunkBits = 10;
  static constexpr size_t kChunkSize = size_t{1} << kChunkBits;
  std::vector<std::unique_ptr<Node[]>> chunks_;
  size_t size_ = 0;

  // Text and values are packed into blocks, each behind its length; a string longer than a
  // quarter block gets a block of its own. Names are interned, so repeated names cost their bytes once. The tails
  // point into the packed blocks, which need not be the last ones.
  static constexpr size_t kTextBlock = size_t{1} << 18;
  std::vector<std::unique_ptr<char[]>> textBlocks_;
  char* textTail_ = nullptr;
  size_t textLeft_ = 0;
  std::unordered_set<std::string_view> names_;  // views of stored bytes
  // Attribute lists, packed the same way; an element's list is contiguous.
  static constexpr size_t kAttributeBlock = 4096;
  std::vector<std::unique_ptr<Attribute[]>> attributeBlocks_;
  Attribute* attributeTail_ = nullptr;
  size_t attributesLeft_ = 0;
  // Text that grew after other strings were stored behind it (with its length in front), and
  // attribute lists that grew after the element was made, continue in storage of their own
  // that grows geometrically.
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
