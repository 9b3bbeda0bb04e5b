// The HTML tokenizer: turns normalised UTF-8 (no CR, no invalid bytes) into tokens. The tree
// builder pulls tokens one at a time and switches the tokenizer's state for raw-text elements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/html5/Tree.h"

namespace platform::html5 {

enum class TokenType : uint8_t { kCharacters, kStartTag, kEndTag, kComment, kDoctype, kEof };

// An attribute as the tokenizer reads it; the document keeps its own copy of the strings.
struct TokenAttribute {
  std::string name;    // lower-cased for HTML elements; adjusted names for foreign content
  std::string value;   // character references decoded
  std::string prefix;  // "xlink", "xml", "xmlns" for adjusted foreign attributes, else empty
};

struct Token {
  TokenType type = TokenType::kEof;
  std::string name;                   // tag or doctype name (tags lower-cased)
  std::vector<TokenAttribute> attributes;  // start tags only, duplicates dropped
  bool selfClosing = false;
  std::string_view text;  // characters; valid until the next call of Next()
  std::string data;       // comment text
  // Doctype.
  bool hasName = false, hasPublic = false, hasSystem = false, forceQuirks = false;
  std::string publicId, systemId;
};

enum class TokenizerState : uint8_t {
  kData, kRcdata, kRawtext, kScriptData, kPlaintext, kTagOpen, kEndTagOpen, kTagName,
  kRcdataLessThan, kRcdataEndTagOpen, kRcdataEndTagName,
  kRawtextLessThan, kRawtextEndTagOpen, kRawtextEndTagName,
  kScriptLessThan, kScriptEndTagOpen, kScriptEndTagName, kScriptEscapeStart,
  kScriptEscapeStartDash, kScriptEscaped, kScriptEscapedDash, kScriptEscapedDashDash,
  kScriptEscapedLessThan, kScriptEscapedEndTagOpen, kScriptEscapedEndTagName,
  kScriptDoubleEscapeStart, kScriptDoubleEscaped, kScriptDoubleEscapedDash,
  kScriptDoubleEscapedDashDash, kScriptDoubleEscapedLessThan, kScriptDoubleEscapeEnd,
  kBeforeAttrName, kAttrName, kAfterAttrName, kBeforeAttrValue, kAttrValueDouble,
  kAttrValueSingle, kAttrValueUnquoted, kAfterAttrValueQuoted, kSelfClosingStartTag,
  kBogusComment, kMarkupDeclarationOpen, kCommentStart, kCommentStartDash, kComment,
  kCommentLessThan, kCommentLessThanBang, kCommentLessThanBangDash,
  kCommentLessThanBangDashDash, kCommentEndDash, kCommentEnd, kCommentEndBang,
  kDoctype, kBeforeDoctypeName, kDoctypeName, kAfterDoctypeName, kAfterDoctypePublicKeyword,
  kBeforeDoctypePublicId, kDoctypePublicIdDouble, kDoctypePublicIdSingle, kAfterDoctypePublicId,
  kBetweenDoctypePublicAndSystem, kAfterDoctypeSystemKeyword, kBeforeDoctypeSystemId,
  kDoctypeSystemIdDouble, kDoctypeSystemIdSingle, kAfterDoctypeSystemId, kBogusDoctype,
  kCdataSection, kCdataSectionBracket, kCdataSectionEnd,
};

// Replaces invalid UTF-8 with U+FFFD and CR LF / CR with LF. Returns false (leaving `out`
// untouched) when the input needs no change.
bool NormaliseInput(std::string_view in, std::string* out);
// The same in place, for input without invalid UTF-8 (CR LF and CR only shrink the text).
// Returns false, leaving `text` untouched, when it holds invalid UTF-8.
bool NormaliseInputInPlace(std::string& text);

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view input) : in_(input) {}

  // Fills `token` with the next token; after kEof it keeps returning kEof.
  void Next(Token& token);

  void SetState(TokenizerState state) { state_ = state; }
  // Whether "<![CDATA[" opens a CDATA section (the adjusted current node is foreign).
  void SetCdataAllowed(bool allowed) { cdataAllowed_ = allowed; }

 private:
  int Get() { return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_++]) : -1; }
  void Unget(int c) { if (c >= 0) --pos_; }
  bool StartsWithFold(std::string_view word) const;
  void StartTag(bool end);
  void StartAttribute();
  void FinishAttributeName();
  bool EmitTag();  // false when the tag was an end tag with nothing to do
  void EmitComment();
  void TakePending(Token& token);
  void EmitDoctype();
  bool AppropriateEndTag() const { return !isStartTag_ && tagName_ == lastStartTag_; }
  // Handles the text after '&'. In an attribute value the result goes to the value.
  void CharacterReference(bool inAttribute);
  void AppendCodePoint(uint32_t cp, std::string& out);

  std::string_view in_;
  size_t pos_ = 0;
  TokenizerState state_ = TokenizerState::kData;
  bool cdataAllowed_ = false;
  bool eofEmitted_ = false;

  std::string text_;       // characters pending emission
  bool pending_ = false;   // a non-character token waits behind text_
  Token pendingToken_;

  // Tag being built.
  bool isStartTag_ = true;
  bool selfClosing_ = false;
  std::string tagName_;
  std::string lastStartTag_;
  std::vector<TokenAttribute> attrs_;
  std::string attrName_, attrValue_;
  bool attrOpen_ = false;
  bool attrDuplicate_ = false;
  std::unordered_set<std::string> attrNames_;  // used once a tag has many attributes
  std::string tempBuffer_;
  std::string comment_;
  // Doctype being built.
  std::string doctypeName_, publicId_, systemId_;
  bool dHasName_ = false, dHasPublic_ = false, dHasSystem_ = false, dQuirks_ = false;
};

}  // namespace platform::html5
