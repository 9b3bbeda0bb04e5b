// A strict pull tokenizer for XML held in one contiguous buffer or read piece by piece from a
// ByteSource.
//
// Tokens come in document order: start tags, end tags, character data (text and CDATA) and
// other tokens (the declaration, comments, processing instructions, the document type). An
// empty-element tag gives a start token followed by an end token. Names are views into the
// buffer, split into prefix and local part at the first colon; readers compare local names
// byte for byte. Text and attribute values are views too, decoded only on request (the five
// predefined entities, character references, CR LF and lone CR read as LF).
//
// Strict: input must be UTF-8 (a declaration naming another encoding is an error), every end
// tag must match its start tag, entities other than the predefined ones are errors (a
// document type is skipped and never expanded), one root element only. Duplicate attributes
// are allowed; lookups by local name take the last. Nesting deeper than kMaxDepth is an error.
//
// The first error, the end of the input included, is kept and given again on every later
// request. A clean end gives the error "EOF". The buffer must outlive the tokenizer and every
// view it handed out. One thread at a time.
//
// Read from a source, the tokenizer holds a window: the current token and the unread bytes
// after it. Every token, error and line number is the same as for the whole document in one
// buffer, but views hold only until the next call that moves on (Next and the helpers that
// consume an element); the window grows only as far as the longest token needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "errorsXe/Error.h"

namespace platform::xml {

inline constexpr size_t kMaxDepth = 100000;

enum class TokenKind { kStart, kEnd, kCharData, kOther };

struct Attribute {
  std::string_view qname;
  std::string_view prefix;  // empty when the name has none
  std::string_view local;
  std::string_view raw;  // the value between the quotes, undecoded
  bool needsDecode = false;
};

// Supplies a document piece by piece.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Appends the next piece to `out` and sets `done` after the last one; a call that appends
  // nothing must end the document or fail. An error ends the document: the tokenizer gives it as
  // its own.
  virtual errorsXe::Error Read(std::string& out, bool& done) = 0;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view input);
  // Reads `source` as needed; it must outlive the tokenizer.
  explicit Tokenizer(ByteSource& source);

  // Advances to the next token. False on an error, which error() then holds; "EOF" at a
  // clean end of the input.
  bool Next();
  const errorsXe::Error& error() const { return err_; }

  TokenKind kind() const { return kind_; }
  // Start and end tokens: the element's name.
  std::string_view qname() const { return qname_; }
  std::string_view prefix() const { return prefix_; }
  std::string_view local() const { return local_; }
  // Start tokens: written as an empty-element tag.
  bool selfClosing() const { return selfClosing_; }
  // Start tokens: the attributes in the order written (duplicates kept).
  const std::vector<Attribute>& attributes() const { return attrs_; }
  // The last attribute with this local name, or null.
  const Attribute* FindAttribute(std::string_view local) const;
  // The last attribute with this local name and no prefix, or null.
  const Attribute* FindUnprefixed(std::string_view local) const;
  // The namespace a prefix is bound to in the current scope ("" for none); an empty prefix
  // gives the default namespace. Of a prefix bound more than once on one element, the last
  // binding counts. One hash look-up, however many bindings are in scope.
  std::string_view NamespaceOf(std::string_view prefix) const;

  // Character data tokens: the raw bytes, and whether they came from a CDATA section.
  std::string_view raw() const { return text_; }
  bool cdata() const { return cdata_; }
  // Appends the decoded character data of the current token.
  void AppendText(std::string& out) const;
  // Appends an attribute's decoded value.
  static void AppendValue(const Attribute& attr, std::string& out);
  static std::string Value(const Attribute& attr);

  // Open elements: after a start token it counts the new element, after an end token the
  // element is gone.
  size_t depth() const { return stack_.size(); }
  // Whether a root element was opened.
  bool sawRoot() const { return sawRoot_; }
  // Byte offsets of the current token in the input.
  size_t tokenBegin() const { return consumed_ + tokenBegin_; }
  size_t tokenEnd() const { return consumed_ + pos_; }

  // The helpers below require a start token and consume its element through the matching
  // end tag. On an error they return it (the same error as error()).
  //
  // Appends the element's own character data: text and CDATA that are direct children.
  errorsXe::Error ReadOwnText(std::string& out);
  // The bytes between the end of the start tag and the beginning of the end tag, as stored.
  errorsXe::Error ReadInner(std::string_view& inner);
  errorsXe::Error Skip();

 private:
  // A namespace binding; prefix and URI are kept in bindingText_ (the window may move).
  struct Binding {
    size_t prefixBegin, uriBegin, uriEnd;
    size_t depth;
    size_t shadowed;  // the binding of the same prefix that this one hides, or kNoBinding
  };
  static constexpr size_t kNoBinding = SIZE_MAX;
  // Lets a view of a prefix find its entry without a copy.
  struct PrefixHash {
    using is_transparent = void;
    size_t operator()(std::string_view prefix) const { return std::hash<std::string_view>{}(prefix); }
  };
  // What a token's scan may change before it fails for want of bytes.
  struct ScanStart {
    size_t pos, bindings;
    bool sawDocType, started;
  };

  bool Scan();
  // Moves the window on past the bytes before `keep` and reads at least as many new bytes as
  // the window then holds (a token longer than one piece is rescanned only a few times).
  void Refill(size_t keep);
  void Restore(const ScanStart& start);
  void PushBinding(std::string_view prefix, std::string_view uri, size_t depth);
  // Ends the innermost binding; the one it hid is in force again.
  void PopBinding();
  std::string_view OpenName() const;
  bool Fail(std::string message);
  bool FailAt(size_t pos, std::string message);
  // Ends a token that is not a tag or text (declaration, comment, instruction, doctype) at `end`.
  bool OtherToken(size_t end);
  bool XmlDeclaration();
  bool StartTag();
  bool EndTag();
  bool Markup();  // "<!" forms
  bool ProcessingInstruction();
  bool CharData();
  bool ScanName(std::string_view& name);
  bool ScanReference(size_t& p);
  bool ScanNonAscii(size_t& p);
  bool SkipDocType();
  bool ScanChars(size_t from, size_t to);
  void SplitName(std::string_view name, std::string_view& prefix, std::string_view& local) const;
  void PopEnd(std::string_view name);

  std::string_view data_;
  // Reading from a source: the window data_ views, the bytes and lines before it.
  ByteSource* source_ = nullptr;
  bool sourceDone_ = true;
  std::string window_;
  size_t consumed_ = 0;
  size_t linesBefore_ = 0;
  size_t pin_ = SIZE_MAX;  // ReadInner's start: kept in the window while it reads

  size_t pos_ = 0;
  size_t tokenBegin_ = 0;

  TokenKind kind_ = TokenKind::kOther;
  std::string_view qname_, prefix_, local_, text_;
  bool selfClosing_ = false;
  bool pendingEnd_ = false;
  bool cdata_ = false;
  bool textNeedsDecode_ = false;
  bool sawRoot_ = false;
  bool sawDocType_ = false;
  bool started_ = false;

  // Open element names end to end, with where each begins.
  std::string openNames_;
  std::vector<size_t> stack_;
  std::vector<Binding> bindings_;  // in the order made, innermost last
  std::string bindingText_;
  // Each prefix in scope and its innermost binding in bindings_: a look-up costs the same
  // however many bindings there are.
  std::unordered_map<std::string, size_t, PrefixHash, std::equal_to<>> innermost_;
  std::vector<Attribute> attrs_;
  errorsXe::Error err_;
};

// Appends `raw` with references decoded and line ends read as LF. `raw` must have passed the
// tokenizer's checks (unknown references are copied as written).
void AppendDecoded(std::string_view raw, std::string& out);

}  // namespace platform::xml
