// The tree-construction stage: insertion modes, the stack of open elements, the list of active
// formatting elements. Scope checks run in constant time: each stack entry records the nearest
// scope boundary below it, and each name keeps the index of its topmost open element.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <unordered_map>
#include <utility>

#include "errorsXe/Fault.h"
#include "platform/html5/Tags.h"
#include "platform/html5/Tokenizer.h"
#include "platform/html5/Tree.h"

namespace platform::html5 {
namespace {

// Active formatting entries after the last marker; older ones are dropped beyond this.
constexpr size_t kMaxFormattingEntries = 100;

// mode_ picks the handler that ByMode calls for each token. originalMode_ holds the mode that
// kText and kInTableText return to, and templateModes_ holds the mode a template element resumes
// in.
enum class Mode : uint8_t {
  kInitial, kBeforeHtml, kBeforeHead, kInHead, kAfterHead, kInBody, kText, kInTable,
  kInTableText, kInCaption, kInColumnGroup, kInTableBody, kInRow, kInCell, kInTemplate, kAfterBody, kInFrameset, kAfterFrameset, kAfterAfterBody,
  kAfterAfterFrameset,
};

// Index into OpenElement::scopeFloor. kScopeCount is the array length, so a new scope goes before
// it, and IsScopeBoundary must answer for it.
enum Scope { kScopeDefault, kScopeListItem, kScopeButton, kScopeTable, kScopeCount };

// Set from the doctype in Initial. In this file it is read only by the table start tag, where
// kFull keeps an open p from being closed.
enum class Quirks : uint8_t { kNo, kLimited, kFull };

// The white-space class Process uses to split character runs. It covers tab, LF, FF, space and CR.
bool IsSpaceChar(char c) { return c == '\t' || c == '\n' || c == '\f' || c == ' ' || c == '\r'; }

// ASCII-only lowering. Bytes outside A–Z, including every byte of a multi-byte UTF-8 sequence,
// pass through unchanged.
std::string Lowered(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return r;
}

// ASCII case-insensitive equality, checked on length first. "HTML" equals "html", but "html " does
// not.
bool EqualsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Case-insensitive prefix test. "-//IETF//DTD HTML 2.0//EN" starts with "-//ietf//dtd html 2.0//",
// so it matches; an input shorter than the prefix never matches.
bool StartsWithFold(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsFold(s.substr(0, prefix.size()), prefix);
}

// Mixed-case SVG element names. InsertElement searches this table linearly, case-insensitively,
// and replaces the token's name with the matching entry.
constexpr const char* kSvgTagNames[] = {
    "altGlyph", "altGlyphDef", "altGlyphItem", "animateColor", "animateMotion",
    "animateTransform", "clipPath", "feBlend", "feColorMatrix", "feComponentTransfer",
    "feComposite", "feConvolveMatrix", "feDiffuseLighting", "feDisplacementMap",
    "feDistantLight", "feDropShadow", "feFlood", "feFuncA", "feFuncB", "feFuncG", "feFuncR",
    "feGaussianBlur", "feImage", "feMerge", "feMergeNode", "feMorphology", "feOffset",
    "fePointLight", "feSpecularLighting", "feSpotLight", "feTile", "feTurbulence",
    "foreignObject", "glyphRef", "linearGradient", "radialGradient", "textPath"};

// Mixed-case SVG attribute names, applied the same way by AdjustForeignAttributes.
constexpr const char* kSvgAttributeNames[] = {
    "attributeName", "attributeType", "baseFrequency", "baseProfile", "calcMode",
    "clipPathUnits", "diffuseConstant", "edgeMode", "filterUnits", "glyphRef",
    "gradientTransform", "gradientUnits", "kernelMatrix", "kernelUnitLength", "keyPoints",
    "keySplines", "keyTimes", "lengthAdjust", "limitingConeAngle", "markerHeight",
    "markerUnits", "markerWidth", "maskContentUnits", "maskUnits", "numOctaves", "pathLength",
    "patternContentUnits", "patternTransform", "patternUnits", "pointsAtX", "pointsAtY",
    "pointsAtZ", "preserveAlpha", "preserveAspectRatio", "primitiveUnits", "refX", "refY",
    "repeatCount", "repeatDur", "requiredExtensions", "requiredFeatures", "specularConstant",
    "specularExponent", "spreadMethod", "startOffset", "stdDeviation", "stitchTiles",
    "surfaceScale", "systemLanguage", "tableValues", "targetX", "targetY", "textLength",
    "viewBox", "viewTarget", "xChannelSelector", "yChannelSelector", "zoomAndPan"};

// Lower-case public identifier prefixes, compared with StartsWithFold. A public identifier that
// starts with any one of them gives full quirks.
constexpr const char* kQuirkyPublicPrefixes[] = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//", "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//", "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//", "-//ietf//dtd html 2.0//", "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//", "-//ietf//dtd html 3.2 final//", "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//", "-//ietf//dtd html level 0//", "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//", "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//", "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//", "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//", "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//", "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19970916::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//", "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//", "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//", "-//w3c//dtd html 3.2 final//", "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//", "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//", "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//", "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//", "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//"};

// The checks run in order, and the first hit wins: force-quirks, a missing name or a name other
// than "html"; exact public matches; quirky prefixes; the exact system identifier; then the HTML
// 4.01 and XHTML 1.0 prefixes. For example, "-//W3C//DTD HTML 4.01 Transitional//EN" with no
// system identifier gives kFull, but with one it gives kLimited.
Quirks DoctypeQuirks(const Token& t) {
  if (t.forceQuirks || !t.hasName || t.name != "html") return Quirks::kFull;
  const std::string& pub = t.publicId;
  const std::string& sys = t.systemId;
  if (t.hasPublic) {
    if (EqualsFold(pub, "-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
        EqualsFold(pub, "-/W3C/DTD HTML 4.0 Transitional/EN") || EqualsFold(pub, "HTML")) {
      return Quirks::kFull;
    }
    for (const char* p : kQuirkyPublicPrefixes) {
      if (StartsWithFold(pub, p)) return Quirks::kFull;
    }
  }
  if (t.hasSystem && EqualsFold(sys, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd")) {
    return Quirks::kFull;
  }
  // Computed once because it decides both the full-quirks case without a system identifier and the
  // limited case with one.
  bool html401 = t.hasPublic && (StartsWithFold(pub, "-//W3C//DTD HTML 4.01 Frameset//") ||
                                 StartsWithFold(pub, "-//W3C//DTD HTML 4.01 Transitional//"));
  if (html401 && !t.hasSystem) return Quirks::kFull;
  if (t.hasPublic && (StartsWithFold(pub, "-//W3C//DTD XHTML 1.0 Frameset//") ||
                      StartsWithFold(pub, "-//W3C//DTD XHTML 1.0 Transitional//"))) {
    return Quirks::kLimited;
  }
  if (html401) return Quirks::kLimited;
  return Quirks::kNo;
}

// One entry on the stack of open elements. Each floor is the index of the nearest entry at or
// below this one that has the property, and it is copied from the entry below when this one lacks
// it. The floors are valid only while the entries below stay unchanged, which is why every removal
// goes through RebuildFrom.
struct OpenElement {
  NodeId id;
  uint32_t key;   // interned name (HTML) or "\x01" + lower-case name (foreign)
  Tag tag;        // known lower-case name in either namespace, else kOther
  Namespace ns;
  // Links the entries that share a key into a list down the stack. topByKey_[key] is its head, and
  // Pop restores the head from here.
  int32_t prevSame;                 // next lower entry with the same key, or -1
  int32_t scopeFloor[kScopeCount];  // nearest boundary of each scope at or below this entry
  int32_t specialFloor;             // nearest special element at or below
  int32_t liFloor;                  // nearest special element other than address, div, p
  int32_t htmlFloor;                // nearest HTML element at or below
};

// An entry in the list of active formatting elements. Markers carry kNoNode and kOther, and
// FormattingIndex never matches them.
struct FormattingEntry {
  NodeId id;  // kNoNode for a marker
  Tag tag;
};

class TreeBuilder {
 public:
  // names_ is seeded with every known tag name keyed by its Tag value, so an HTML key below
  // kTagCount equals its Tag. The clone budget is eight units per input byte plus 1 << 20
  // (1048576): a 100-byte page gets 1049376.
  TreeBuilder(std::string_view input, size_t inputSize)
      : tokenizer_(input),
        cloneBudget_(inputSize * 8 + (1u << 20)) {
    for (uint16_t t = 1; t < kTagCount; ++t) names_.emplace(kTagNames[t], t);
    topByKey_.assign(kTagCount, -1);
  }

  Document Run();

 private:
  // ----- names and the stack of open elements -----
  uint32_t KeyFor(std::string_view name, Namespace ns);
  // The key for an exact name, or -1 if the name was never pushed and is not a known tag. A
  // foreign name is stored with a prefix, so it is never found here.
  int32_t FindKey(std::string_view name) const {
    auto it = names_.find(std::string(name));
    return it == names_.end() ? -1 : static_cast<int32_t>(it->second);
  }
  // Keys made by KeyFor start at kTagCount, and every foreign key is one of them. So this yields
  // kOther for any foreign element, and Push looks foreign tags up by name instead.
  static Tag TagOf(uint32_t key) { return key < kTagCount ? static_cast<Tag>(key) : kOther; }
  // The known Tag for a name, or kOther. The bound check skips keys that KeyFor added for other
  // names.
  Tag LookupTag(std::string_view name) const {
    auto it = names_.find(std::string(name));
    return it != names_.end() && it->second < kTagCount ? static_cast<Tag>(it->second) : kOther;
  }
  void PushEntry(OpenElement e);
  void Push(NodeId id);
  void Pop();
  void RebuildFrom(size_t index, std::vector<OpenElement> tail);
  void RemoveFromStack(NodeId id);
  // stackPos_ is indexed by NodeId and holds -1 when the node is not open. Ids beyond its size
  // were never pushed.
  int32_t StackIndex(NodeId id) const {
    return id < stackPos_.size() ? stackPos_[id] : -1;
  }
  const OpenElement& Current() const { return open_.back(); }
  bool CurrentIs(Tag t) const { return !open_.empty() && open_.back().ns == Namespace::kHtml && open_.back().tag == t; }
  static bool Is(const OpenElement& e, Tag t) { return e.ns == Namespace::kHtml && e.tag == t; }
  // A tag is in scope when its topmost open HTML entry is at or above the nearest boundary under
  // the current node. Take html(0) body(1) p(2) table(3) span(4): span's floor for button scope is
  // 3, and p sits at 2, so p is out of scope. Foreign elements have prefixed keys, so they never
  // count.
  bool InScope(Tag t, Scope s) const {
    int32_t top = topByKey_[t];
    return top >= 0 && !open_.empty() && top >= open_.back().scopeFloor[s];
  }
  // The same test for one particular node, located through stackPos_. A node that is not open
  // (index -1) is never in scope.
  bool InScopeNode(NodeId id, Scope s) const {
    int32_t i = StackIndex(id);
    return i >= 0 && i >= open_.back().scopeFloor[s];
  }
  // True for any open HTML element with that tag, at any depth, with scope ignored.
  bool HasOpen(Tag t) const { return topByKey_[t] >= 0; }
  // Heading end tags match a heading of any level, so all six are tried.
  bool HeadingInScope() const {
    for (Tag t : {kH1, kH2, kH3, kH4, kH5, kH6}) {
      if (InScope(t, kScopeDefault)) return true;
    }
    return false;
  }
  void PopUntil(Tag t);  // pops until an HTML element t has been popped
  void PopUntilAny(std::initializer_list<Tag> tags);
  void PopUntilNode(NodeId id);
  void GenerateImpliedEndTags(Tag except = kOther);
  void GenerateAllImpliedEndTagsThoroughly();
  void ClearStackBackTo(std::initializer_list<Tag> tags);
  void ClosePElement();

  // ----- nodes -----
  struct Location {
    NodeId parent;
    NodeId before;  // kNoNode: append
  };
  Location AppropriatePlace(NodeId overrideTarget = kNoNode);
  void InsertAt(const Location& at, NodeId node);
  void InsertText(std::string_view text);
  void InsertComment(const Token& t, NodeId parent = kNoNode);
  NodeId InsertElement(Token& t, Namespace ns = Namespace::kHtml);
  NodeId InsertHtml(std::string_view name);  // an element with no attributes
  void InsertAndPop(Token& t, Namespace ns = Namespace::kHtml);
  void AdjustForeignAttributes(std::vector<TokenAttribute>& attrs, Namespace ns);
  bool MayClone(std::span<const Attribute> attrs);

  // ----- active formatting elements -----
  void PushFormatting(NodeId id, Tag tag);
  void PushMarker() { fmt_.push_back({kNoNode, kOther}); }
  void ClearFormattingToMarker();
  int32_t FormattingIndex(NodeId id) const;
  int32_t FormattingAfterMarker(Tag tag) const;
  void ReconstructFormatting();
  bool AdoptionAgency(Token& t);  // false: act as "any other end tag"
  void AnyOtherEndTag(Token& t);

  // ----- dispatch -----
  void Process(Token& t);
  bool ProcessCharacters(std::string_view text);
  bool UseForeignRules(const Token& t) const;
  // Under these MathML elements, start tags other than mglyph and malignmark, and character
  // tokens, follow the insertion mode rather than the foreign rules.
  bool IsMathMlTextIntegrationPoint(const OpenElement& e) const {
    return e.ns == Namespace::kMathMl &&
           (e.tag == kMi || e.tag == kMo || e.tag == kMn || e.tag == kMs || e.tag == kMtext);
  }
  bool IsHtmlIntegrationPoint(const OpenElement& e) const;
  bool ByMode(Token& t);
  bool Foreign(Token& t);
  void ResetInsertionMode();
  void GenericText(Token& t, TokenizerState state);

  bool Initial(Token& t);
  bool BeforeHtml(Token& t);
  bool BeforeHead(Token& t);
  bool InHead(Token& t);
  bool AfterHead(Token& t);
  bool InBody(Token& t);
  bool InBodyStart(Token& t);
  bool InBodyEnd(Token& t);
  bool TextMode(Token& t);
  bool InTable(Token& t);
  bool InTableText(Token& t);
  bool InCaption(Token& t);
  bool InColumnGroup(Token& t);
  bool InTableBody(Token& t);
  bool InRow(Token& t);
  bool InCell(Token& t);
  bool InTemplate(Token& t);
  bool AfterBody(Token& t);
  bool InFrameset(Token& t);
  bool AfterFrameset(Token& t);
  bool AfterAfterBody(Token& t);
  bool AfterAfterFrameset(Token& t);
  bool InTableAnythingElse(Token& t);
  void CloseCell();

  // Character tokens reach the modes one class at a time: all white space, one NUL, or
  // a run with neither.
  enum class CharClass { kSpace, kNull, kOther };
  // Set by Process for each piece before it dispatches the piece. Handlers read it instead of
  // rescanning the text.
  CharClass charClass_ = CharClass::kOther;
  bool IsChars(const Token& t) const { return t.type == TokenType::kCharacters; }
  bool IsSpaceToken(const Token& t) const { return IsChars(t) && charClass_ == CharClass::kSpace; }
  bool IsStart(const Token& t, Tag tag) const { return t.type == TokenType::kStartTag && tokenTag_ == tag; }
  bool IsEnd(const Token& t, Tag tag) const { return t.type == TokenType::kEndTag && tokenTag_ == tag; }
  bool StartIn(const Token& t, std::initializer_list<Tag> tags) const {
    return t.type == TokenType::kStartTag && std::find(tags.begin(), tags.end(), tokenTag_) != tags.end();
  }
  bool EndIn(const Token& t, std::initializer_list<Tag> tags) const {
    return t.type == TokenType::kEndTag && std::find(tags.begin(), tags.end(), tokenTag_) != tags.end();
  }
  // Keeps tokenTag_ in step with the name, so a token that is reprocessed under a new name (image
  // becomes img) dispatches by that name.
  void SetTokenName(Token& t, std::string_view name) {
    t.name = name;
    tokenTag_ = LookupTag(t.name);
  }

  // Filled while tokens are processed, then moved out by Run.
  Document doc_;
  Tokenizer tokenizer_;
  // Key strings to keys, shared by HTML names (as given) and foreign names (prefixed and
  // lower-cased). A key also indexes topByKey_.
  std::unordered_map<std::string, uint32_t> names_;
  // Scratch string reused by KeyFor and Foreign, so lookups need no allocation of their own.
  std::string keyBuffer_;
  // For each key, the stack index of its topmost open entry, or -1 when none is open.
  std::vector<int32_t> topByKey_;
  std::vector<int32_t> stackPos_;
  std::vector<OpenElement> open_;
  std::vector<FormattingEntry> fmt_;
  // One mode per open template. InTemplate replaces the top entry, and ResetInsertionMode resumes
  // from it.
  std::vector<Mode> templateModes_;
  Mode mode_ = Mode::kInitial;
  Mode originalMode_ = Mode::kInitial;
  // The head element once it is made. AfterHead pushes it again for elements that belong in the
  // head, and ResetInsertionMode reads it to choose between before and after head.
  NodeId head_ = kNoNode;
  // The form element pointer, set only outside templates. While it is set, a new form start tag
  // outside a template is ignored.
  NodeId form_ = kNoNode;
  bool framesetOk_ = true;
  // On only while body rules run on behalf of table modes, and around the adoption agency's
  // insertion. AppropriatePlace reads it.
  bool fosterParenting_ = false;
  // Drops one leading LF from the next character token after pre, listing or textarea. Any other
  // token clears it first.
  bool skipNewline_ = false;
  // False when InsertElement hit the depth cap and did not push. Callers that pop or record a
  // formatting entry check it, so that they never touch an unrelated entry.
  bool lastPushed_ = false;
  Quirks quirks_ = Quirks::kNo;
  // Characters met in table context are collected here until the next non-character token decides
  // where they go.
  std::string pendingTableText_;
  bool pendingTableNonSpace_ = false;
  // The Tag of the current start or end tag token, and kOther for other token types. The mode
  // handlers test this rather than the name.
  Tag tokenTag_ = kOther;
  // What remains of the clone allowance. MayClone charges against it and never lets it go below
  // zero.
  size_t cloneBudget_;
  // Set when end of file has been handled, which stops Run.
  bool done_ = false;
};

// ---------------------------------------------------------------- stack

uint32_t TreeBuilder::KeyFor(std::string_view name, Namespace ns) {
  // A foreign name gets a prefix byte and is lower-cased, so svg "clipPath" and an HTML "clippath"
  // get different keys. An HTML name is used as given. A new name takes the next key and a fresh
  // -1 slot in topByKey_: the first unknown name gets key kTagCount.
  keyBuffer_.clear();
  if (ns != Namespace::kHtml) {
    keyBuffer_.push_back('\x01');
    for (char c : name) keyBuffer_.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  } else {
    keyBuffer_.append(name);
  }
  auto it = names_.find(keyBuffer_);
  if (it != names_.end()) return it->second;
  uint32_t key = static_cast<uint32_t>(topByKey_.size());
  topByKey_.push_back(-1);
  names_.emplace(keyBuffer_, key);
  return key;
}

// The special category. Foreign elements count only at the MathML text and annotation-xml points
// and at the SVG foreignObject, desc and title elements.
bool IsSpecial(Tag tag, Namespace ns) {
  if (ns == Namespace::kMathMl) {
    return tag == kMi || tag == kMo || tag == kMn || tag == kMs || tag == kMtext || tag == kAnnotationXml;
  }
  if (ns == Namespace::kSvg) return tag == kForeignObject || tag == kDesc || tag == kTitle;
  switch (tag) {
    case kAddress: case kApplet: case kArea: case kArticle: case kAside: case kBase:
    case kBasefont: case kBgsound: case kBlockquote: case kBody: case kBr: case kButton:
    case kCaption: case kCenter: case kCol: case kColgroup: case kDd: case kDetails: case kDir:
    case kDiv: case kDl: case kDt: case kEmbed: case kFieldset: case kFigcaption: case kFigure:
    case kFooter: case kForm: case kFrame: case kFrameset: case kH1: case kH2: case kH3:
    case kH4: case kH5: case kH6: case kHead: case kHeader: case kHgroup: case kHr: case kHtml:
    case kIframe: case kImg: case kInput: case kKeygen: case kLi: case kLink: case kListing:
    case kMain: case kMarquee: case kMenu: case kMeta: case kNav: case kNoembed: case kNoframes:
    case kNoscript: case kObject: case kOl: case kP: case kParam: case kPlaintext: case kPre:
    case kScript: case kSearch: case kSection: case kSelect: case kSource: case kStyle:
    case kSummary: case kTable: case kTbody: case kTd: case kTemplate: case kTextarea:
    case kTfoot: case kTh: case kThead: case kTitle: case kTr: case kTrack: case kUl: case kWbr:
    case kXmp:
      return true;
    default:
      return false;
  }
}

// Table scope stops only at html, table and template. The foreign boundaries apply to every other
// scope but not to table scope. For example, an svg desc hides a p below it from button scope, but
// it does not hide a table from table scope.
bool IsScopeBoundary(Tag tag, Namespace ns, Scope s) {
  if (ns == Namespace::kHtml) {
    if (s == kScopeTable) return tag == kHtml || tag == kTable || tag == kTemplate;
    switch (tag) {
      // A select bounds every scope but the table's: an end tag met inside it cannot close
      // (nor adopt across) an element opened outside it.
      case kApplet: case kCaption: case kHtml: case kTable: case kTd: case kTh: case kMarquee:
      case kObject: case kSelect: case kTemplate:
        return true;
      case kOl: case kUl:
        return s == kScopeListItem;
      case kButton:
        return s == kScopeButton;
      default:
        return false;
    }
  }
  if (s == kScopeTable) return false;
  if (ns == Namespace::kMathMl) {
    return tag == kMi || tag == kMo || tag == kMn || tag == kMs || tag == kMtext || tag == kAnnotationXml;
  }
  return tag == kForeignObject || tag == kDesc || tag == kTitle;
}

// Each floor is computed from the entry below. Take stack html(0) body(1) ul(2): pushing div at 3
// sets specialFloor and liFloor to 3. Pushing p at 4 then sets specialFloor to 4, but liFloor
// stays 3, since p does not stop an li search.
void TreeBuilder::PushEntry(OpenElement e) {
  int32_t index = static_cast<int32_t>(open_.size());
  const OpenElement* below = open_.empty() ? nullptr : &open_.back();
  for (int s = 0; s < kScopeCount; ++s) {
    e.scopeFloor[s] = IsScopeBoundary(e.tag, e.ns, static_cast<Scope>(s)) ? index
                      : below ? below->scopeFloor[s] : -1;
  }
  bool special = IsSpecial(e.tag, e.ns);
  e.specialFloor = special ? index : below ? below->specialFloor : -1;
  bool liStop = special && !(e.ns == Namespace::kHtml && (e.tag == kAddress || e.tag == kDiv || e.tag == kP));
  e.liFloor = liStop ? index : below ? below->liFloor : -1;
  e.htmlFloor = e.ns == Namespace::kHtml ? index : below ? below->htmlFloor : -1;
  // Links the new entry to the previous topmost entry with the same key, then makes it the head.
  e.prevSame = topByKey_[e.key];
  topByKey_[e.key] = index;
  // Grows to at least double the old size, so that pushes cost constant time on average. New slots
  // start at -1 (not open).
  if (stackPos_.size() <= e.id) stackPos_.resize(std::max<size_t>(e.id + 1, stackPos_.size() * 2), -1);
  stackPos_[e.id] = index;
  open_.push_back(e);
}

// HTML entries take their tag straight from the key. Foreign entries look up their lower-cased
// name, so svg "foreignObject" still yields a Tag that IsSpecial and IsScopeBoundary recognise.
void TreeBuilder::Push(NodeId id) {
  const Node& n = doc_.node(id);
  OpenElement e{};
  e.id = id;
  e.ns = n.ns;
  e.key = KeyFor(n.tag, n.ns);
  e.tag = n.ns == Namespace::kHtml ? TagOf(e.key) : LookupTag(Lowered(n.tag));
  PushEntry(e);
}

// The root element is never popped. Every pop loop in this file stops at one entry for the same
// reason, so none of them can empty the stack.
void TreeBuilder::Pop() {
  if (open_.size() <= 1) return;  // the root element stays
  const OpenElement& e = open_.back();
  topByKey_[e.key] = e.prevSame;
  stackPos_[e.id] = -1;
  open_.pop_back();
}

// Pops down to `index`, unwinding the per-key lists and stackPos_, then pushes `tail` again so
// that floors and prevSame are recomputed. The tail is taken by value because callers build it
// from open_ itself.
void TreeBuilder::RebuildFrom(size_t index, std::vector<OpenElement> tail) {
  while (open_.size() > index) {
    const OpenElement& e = open_.back();
    topByKey_[e.key] = e.prevSame;
    stackPos_[e.id] = -1;
    open_.pop_back();
  }
  for (OpenElement& e : tail) PushEntry(e);
}

// Removes a node from the middle of the stack. Indices below 1 (not open, or the root) are
// ignored, and the cost is the number of entries above the node.
void TreeBuilder::RemoveFromStack(NodeId id) {
  int32_t i = StackIndex(id);
  if (i < 1) return;
  std::vector<OpenElement> tail(open_.begin() + i + 1, open_.end());
  RebuildFrom(static_cast<size_t>(i), std::move(tail));
}

// Stops once an HTML element with tag t has been popped, or when only the root is left. Foreign
// elements with the same name never end the loop.
void TreeBuilder::PopUntil(Tag t) {
  while (open_.size() > 1) {
    bool hit = Is(open_.back(), t);
    Pop();
    if (hit) return;
  }
}

void TreeBuilder::PopUntilAny(std::initializer_list<Tag> tags) {
  while (open_.size() > 1) {
    const OpenElement& e = open_.back();
    bool hit = e.ns == Namespace::kHtml && std::find(tags.begin(), tags.end(), e.tag) != tags.end();
    Pop();
    if (hit) return;
  }
}

// Does nothing unless the node is open above the root. Without this check the loop would pop
// everything down to the root.
void TreeBuilder::PopUntilNode(NodeId id) {
  if (StackIndex(id) < 1) return;
  while (open_.size() > 1) {
    bool hit = open_.back().id == id;
    Pop();
    if (hit) return;
  }
}

// Pops only the listed HTML elements, and stops at the first foreign entry, the first other tag,
// or `except`. The default kOther is not among the listed tags, so it excludes nothing.
void TreeBuilder::GenerateImpliedEndTags(Tag except) {
  while (!open_.empty()) {
    const OpenElement& e = open_.back();
    if (e.ns != Namespace::kHtml || e.tag == except) return;
    switch (e.tag) {
      case kDd: case kDt: case kLi: case kOptgroup: case kOption: case kP: case kRb: case kRp:
      case kRt: case kRtc:
        Pop();
        break;
      default:
        return;
    }
    if (open_.size() <= 1) return;
  }
}

// The thorough form also closes the table parts. Template end-tag handling in InHead uses it.
void TreeBuilder::GenerateAllImpliedEndTagsThoroughly() {
  while (open_.size() > 1) {
    const OpenElement& e = open_.back();
    if (e.ns != Namespace::kHtml) return;
    switch (e.tag) {
      case kCaption: case kColgroup: case kDd: case kDt: case kLi: case kOptgroup: case kOption:
      case kP: case kRb: case kRp: case kRt: case kRtc: case kTbody: case kTd: case kTfoot:
      case kTh: case kThead: case kTr:
        Pop();
        break;
      default:
        return;
    }
  }
}

// Pops until an HTML element with one of the given tags is current. Every caller lists html, so
// the root ends the loop at the latest.
void TreeBuilder::ClearStackBackTo(std::initializer_list<Tag> tags) {
  while (open_.size() > 1) {
    const OpenElement& e = open_.back();
    if (e.ns == Namespace::kHtml && std::find(tags.begin(), tags.end(), e.tag) != tags.end()) return;
    Pop();
  }
}

// Callers check that p is in button scope first, except the p end tag, which inserts an empty p
// when none is open.
void TreeBuilder::ClosePElement() {
  GenerateImpliedEndTags(kP);
  PopUntil(kP);
}

// ---------------------------------------------------------------- nodes

TreeBuilder::Location TreeBuilder::AppropriatePlace(NodeId overrideTarget) {
  // Foster parenting matters only when the target is a table, tbody, tfoot, thead or tr HTML
  // element. It compares the stored tag text, which is lower-case for HTML.
  NodeId target = overrideTarget != kNoNode ? overrideTarget : open_.back().id;
  if (fosterParenting_) {
    const Node& tn = doc_.node(target);
    bool tableish = tn.ns == Namespace::kHtml &&
                    (tn.tag == "table" || tn.tag == "tbody" || tn.tag == "tfoot" ||
                     tn.tag == "thead" || tn.tag == "tr");
    if (tableish) {
      // Compares stack indices: a template above the topmost table takes the node as its last
      // child, because template contents are kept as ordinary children.
      int32_t lastTemplate = topByKey_[kTemplate];
      int32_t lastTable = topByKey_[kTable];
      if (lastTemplate >= 0 && (lastTable < 0 || lastTemplate > lastTable)) {
        return {open_[lastTemplate].id, kNoNode};
      }
      // With no table open, the node goes into the root element.
      if (lastTable < 0) return {open_[0].id, kNoNode};
      NodeId table = open_[lastTable].id;
      NodeId parent = doc_.node(table).parent;
      // An attached table gets the node placed just before it. A table with no parent hands the
      // node to the element below it on the stack.
      if (parent != kNoNode) return {parent, table};
      return {open_[lastTable - 1].id, kNoNode};
    }
  }
  return {target, kNoNode};
}

// A kNoNode `before` appends, as InsertBefore documents.
void TreeBuilder::InsertAt(const Location& at, NodeId node) {
  doc_.InsertBefore(at.parent, node, at.before);
}

// Text whose place is the document node itself is dropped. Otherwise it merges into a text node
// just before the insertion point, which is the parent's last child or the previous sibling of
// `before`. This is how adjacent text ends up merged.
void TreeBuilder::InsertText(std::string_view text) {
  if (text.empty()) return;
  Location at = AppropriatePlace();
  if (doc_.node(at.parent).type == NodeType::kDocument) return;
  NodeId prev = at.before == kNoNode ? doc_.node(at.parent).lastChild : doc_.node(at.before).prevSibling;
  if (prev != kNoNode && doc_.node(prev).type == NodeType::kText) {
    doc_.AppendText(prev, text);
    return;
  }
  InsertAt(at, doc_.NewText(text));
}

// An explicit parent is appended to directly, which bypasses foster parenting. The callers that
// place comments on the document or the root element use this.
void TreeBuilder::InsertComment(const Token& t, NodeId parent) {
  NodeId id = doc_.NewComment(t.data);
  if (parent != kNoNode) doc_.AppendChild(parent, id);
  else InsertAt(AppropriatePlace(), id);
}

// The place is computed against the current node before anything is pushed. The attributes are
// moved into the document and cleared from the token, so anything that needs them must read them
// before this call.
NodeId TreeBuilder::InsertElement(Token& t, Namespace ns) {
  Location at = AppropriatePlace();
  std::string_view name = t.name;
  if (ns == Namespace::kSvg) {
    for (const char* adjusted : kSvgTagNames) {
      if (EqualsFold(adjusted, name)) {
        name = adjusted;
        break;
      }
    }
  }
  if (ns != Namespace::kHtml) AdjustForeignAttributes(t.attributes, ns);
  // SVG names have been replaced by their adjusted form, and foreign attributes by theirs, before
  // they are stored.
  NodeId id = doc_.NewElement(name, ns, t.attributes);
  t.attributes.clear();
  InsertAt(at, id);
  // At the depth cap the element is inserted but not pushed. Later elements then become its
  // siblings under the same current node, which keeps the stack bounded.
  lastPushed_ = open_.size() < kMaxOpenElements;
  if (lastPushed_) Push(id);
  return id;
}

// A synthesised HTML start tag with no attributes, used for implied elements such as head, body,
// tbody, tr, colgroup and p.
NodeId TreeBuilder::InsertHtml(std::string_view name) {
  Token t;
  t.type = TokenType::kStartTag;
  t.name = name;
  return InsertElement(t);
}

// For void elements. It pops only when InsertElement pushed, because otherwise the current entry
// belongs to another element.
void TreeBuilder::InsertAndPop(Token& t, Namespace ns) {
  InsertElement(t, ns);
  if (lastPushed_) Pop();
}

// First adjusts the case of names (definitionurl for MathML, the table for SVG), then splits
// namespace prefixes. "xlink:href" becomes prefix "xlink" with name "href", while "xlink:foo"
// keeps its full name and gets no prefix.
void TreeBuilder::AdjustForeignAttributes(std::vector<TokenAttribute>& attrs, Namespace ns) {
  for (TokenAttribute& a : attrs) {
    if (ns == Namespace::kMathMl && a.name == "definitionurl") {
      a.name = "definitionURL";
    } else if (ns == Namespace::kSvg) {
      for (const char* adjusted : kSvgAttributeNames) {
        if (EqualsFold(adjusted, a.name)) {
          a.name = adjusted;
          break;
        }
      }
    }
    // The size test requires a local part after "xlink:".
    if (a.name.size() > 6 && a.name.compare(0, 6, "xlink:") == 0) {
      std::string_view local = std::string_view(a.name).substr(6);
      if (local == "actuate" || local == "arcrole" || local == "href" || local == "role" ||
          local == "show" || local == "title" || local == "type") {
        a.prefix = "xlink";
        a.name = std::string(local);
      }
    } else if (a.name == "xml:lang" || a.name == "xml:space") {
      a.prefix = "xml";
      a.name = a.name.substr(4);
    } else if (a.name == "xmlns") {
      a.prefix = "xmlns";
    } else if (a.name == "xmlns:xlink") {
      a.prefix = "xmlns";
      a.name = "xlink";
    }
  }
}

// Each clone costs 64 units plus each attribute's name and value lengths plus 16. One attribute
// class="x" costs 64 + 5 + 1 + 16 = 86. A refused clone charges nothing.
bool TreeBuilder::MayClone(std::span<const Attribute> attrs) {
  // Clones made by reconstruction and adoption are bounded in total against a hostile page
  // that reopens a formatting element with huge attributes over and over.
  size_t cost = 64;
  for (const Attribute& a : attrs) cost += a.name.size() + a.value.size() + 16;
  if (cost > cloneBudget_) return false;
  cloneBudget_ -= cost;
  return true;
}

// ---------------------------------------------------------------- formatting list

bool SameAttributes(std::span<const Attribute> a, std::span<const Attribute> b) {
  // Equality regardless of attribute order, after an equal-count check. Up to eight attributes,
  // each one is looked up by name and prefix. Larger lists are sorted by (prefix, name) and
  // compared pairwise, which avoids quadratic time on attribute-heavy pages.
  if (a.size() != b.size()) return false;
  if (a.size() <= 8) {
    for (const Attribute& x : a) {
      bool found = false;
      for (const Attribute& y : b) {
        if (x.name == y.name && x.prefix == y.prefix) {
          found = x.value == y.value;
          break;
        }
      }
      if (!found) return false;
    }
    return true;
  }
  auto sorted = [](std::span<const Attribute> v) {
    std::vector<const Attribute*> r;
    for (const Attribute& x : v) r.push_back(&x);
    std::sort(r.begin(), r.end(), [](const Attribute* x, const Attribute* y) {
      return std::pair(x->prefix.view(), x->name.view()) < std::pair(y->prefix.view(), y->name.view());
    });
    return r;
  };
  auto sa = sorted(a), sb = sorted(b);
  for (size_t i = 0; i < sa.size(); ++i) {
    if (sa[i]->name != sb[i]->name || sa[i]->prefix != sb[i]->prefix || sa[i]->value != sb[i]->value) return false;
  }
  return true;
}

// Records a new formatting element. It looks only past the last marker, counts the earlier entries
// with the same tag, name, namespace and attributes, and drops the earliest of them when there are
// already three. The fourth identical b therefore removes the first.
void TreeBuilder::PushFormatting(NodeId id, Tag tag) {
  // Ends just after the last marker, or at 0 when there is none.
  size_t lastMarker = fmt_.size();
  while (lastMarker > 0 && fmt_[lastMarker - 1].id != kNoNode) --lastMarker;
  // At most three equal entries after the last marker: the earliest goes.
  int equal = 0;
  size_t earliest = 0;
  const Node& n = doc_.node(id);
  for (size_t i = fmt_.size(); i > lastMarker; --i) {
    const FormattingEntry& f = fmt_[i - 1];
    if (f.tag != tag) continue;
    const Node& other = doc_.node(f.id);
    if (other.tag == n.tag && other.ns == n.ns && SameAttributes(other.attributes(), n.attributes())) {
      ++equal;
      earliest = i - 1;
    }
  }
  if (equal >= 3) fmt_.erase(fmt_.begin() + static_cast<ptrdiff_t>(earliest));
  // Caps the entries after the last marker at kMaxFormattingEntries by dropping the oldest of
  // them. Reconstruction work therefore stays bounded.
  if (fmt_.size() - lastMarker >= kMaxFormattingEntries) {
    fmt_.erase(fmt_.begin() + static_cast<ptrdiff_t>(lastMarker));
  }
  fmt_.push_back({id, tag});
}

// Removes entries up to and including the last marker. With no marker, the whole list is emptied.
void TreeBuilder::ClearFormattingToMarker() {
  while (!fmt_.empty()) {
    bool marker = fmt_.back().id == kNoNode;
    fmt_.pop_back();
    if (marker) return;
  }
}

// Searches from the end, and returns -1 when the node has no entry.
int32_t TreeBuilder::FormattingIndex(NodeId id) const {
  for (size_t i = fmt_.size(); i > 0; --i) {
    if (fmt_[i - 1].id == id) return static_cast<int32_t>(i - 1);
  }
  return -1;
}

// The latest entry with the tag after the last marker, or -1. Only HTML formatting elements are
// ever recorded.
int32_t TreeBuilder::FormattingAfterMarker(Tag tag) const {
  for (size_t i = fmt_.size(); i > 0; --i) {
    if (fmt_[i - 1].id == kNoNode) return -1;
    if (fmt_[i - 1].tag == tag) return static_cast<int32_t>(i - 1);
  }
  return -1;
}

// When the last entry is neither a marker nor open, this walks back to the entry just after the
// latest marker or open element. It then clones each entry from there in order, nesting each clone
// in the one before. With [marker, b, i] and both closed, b is cloned and then i inside it.
void TreeBuilder::ReconstructFormatting() {
  if (fmt_.empty()) return;
  const FormattingEntry& last = fmt_.back();
  if (last.id == kNoNode || StackIndex(last.id) >= 0) return;
  size_t i = fmt_.size() - 1;
  while (i > 0) {
    const FormattingEntry& prev = fmt_[i - 1];
    if (prev.id == kNoNode || StackIndex(prev.id) >= 0) break;
    --i;
  }
  for (; i < fmt_.size(); ++i) {
    // Stops early when the clone budget or the depth cap runs out, and leaves the remaining
    // entries as they are.
    if (!MayClone(doc_.node(fmt_[i].id).attributes()) || open_.size() >= kMaxOpenElements) return;
    Location at = AppropriatePlace();
    NodeId id = doc_.CloneElement(fmt_[i].id, true);
    InsertAt(at, id);
    // The depth check above guarantees the push, so lastPushed_ is true here.
    lastPushed_ = true;
    Push(id);
    fmt_[i].id = id;
  }
}

// Finds the topmost open HTML element with the token's exact name. It acts only if that element is
// at or above the nearest special element, and otherwise ignores the token. A known name is
// excluded from the implied end tags. An unknown one maps to kTagCount, which no entry carries.
void TreeBuilder::AnyOtherEndTag(Token& t) {
  int32_t key = FindKey(t.name);
  if (key < 0) return;
  int32_t top = topByKey_[key];
  if (top < 0 || top < open_.back().specialFloor) return;
  GenerateImpliedEndTags(TagOf(key) == kOther ? kTagCount : TagOf(key));
  // Unknown names never appear among the implied end tags, so popping stops at the match.
  NodeId target = open_[top].id;
  PopUntilNode(target);
}

// Returns false only when no formatting element with this tag exists after the last marker; the
// caller then runs AnyOtherEndTag. First, a matching current node that has no formatting entry is
// simply popped.
bool TreeBuilder::AdoptionAgency(Token& t) {
  Tag subject = tokenTag_;
  const OpenElement& cur = open_.back();
  if (Is(cur, subject) && FormattingIndex(cur.id) < 0) {
    Pop();
    return true;
  }
  // At most eight outer rounds, which bounds the work per end tag.
  for (int outer = 0; outer < 8; ++outer) {
    int32_t fi = FormattingAfterMarker(subject);
    if (fi < 0) return false;
    NodeId fe = fmt_[fi].id;
    int32_t feIndex = StackIndex(fe);
    // A listed element that is no longer open loses its entry. An open element outside default
    // scope leaves the token ignored.
    if (feIndex < 0) {
      fmt_.erase(fmt_.begin() + fi);
      return true;
    }
    if (!InScopeNode(fe, kScopeDefault)) return true;
    int32_t fbIndex = -1;
    // The furthest block is the lowest special element above the formatting element.
    for (size_t i = static_cast<size_t>(feIndex) + 1; i < open_.size(); ++i) {
      if (IsSpecial(open_[i].tag, open_[i].ns)) {
        fbIndex = static_cast<int32_t>(i);
        break;
      }
    }
    // With no furthest block, the formatting element and everything above it are popped, and its
    // entry is removed.
    if (fbIndex < 0) {
      PopUntilNode(fe);
      int32_t idx = FormattingIndex(fe);
      if (idx >= 0) fmt_.erase(fmt_.begin() + idx);
      return true;
    }
    // feIndex is at least 1 here, because the root html is never a formatting entry. So the common
    // ancestor is the element directly below it.
    NodeId commonAncestor = open_[feIndex - 1].id;
    NodeId furthestBlock = open_[fbIndex].id;
    int32_t bookmark = fi;
    // Work on a copy of the stack segment above the formatting element; rebuilt once.
    std::vector<OpenElement> segment(open_.begin() + feIndex, open_.end());
    // segment[0] is the formatting element; segment[fb] the furthest block.
    size_t fb = static_cast<size_t>(fbIndex - feIndex);
    // Walks down from the furthest block. Each step looks at the next lower entry, and index 0 is
    // the formatting element.
    size_t nodePos = fb;
    NodeId lastNode = furthestBlock;
    for (int inner = 1;; ++inner) {
      --nodePos;
      NodeId node = segment[nodePos].id;
      if (nodePos == 0) break;  // reached the formatting element
      int32_t nodeFmt = FormattingIndex(node);
      // After the third step, a formatting element's entry is removed, with the bookmark moved
      // down if the entry lay before it. The element is then treated like one that was never
      // listed.
      if (inner > 3 && nodeFmt >= 0) {
        fmt_.erase(fmt_.begin() + nodeFmt);
        if (nodeFmt < bookmark) --bookmark;
        nodeFmt = -1;
      }
      // Elements without entries leave the segment, so RebuildFrom pops them. fb shifts down
      // because they lie below the furthest block.
      if (nodeFmt < 0) {
        segment.erase(segment.begin() + static_cast<ptrdiff_t>(nodePos));
        --fb;
        continue;
      }
      // The clone copies attributes only when the budget allows, and otherwise gets none. The
      // clone replaces the node in both the list and the segment.
      NodeId clone = doc_.CloneElement(node, MayClone(doc_.node(node).attributes()));
      fmt_[nodeFmt].id = clone;
      segment[nodePos].id = clone;
      // The bookmark moves just after the first cloned entry, which is the one nearest the
      // furthest block.
      if (lastNode == furthestBlock) bookmark = nodeFmt + 1;
      doc_.AppendChild(clone, lastNode);
      lastNode = clone;
    }
    // Insert lastNode where it belongs under the common ancestor (foster parenting applies).
    {
      // Foster parenting is decided by the common ancestor alone, and the caller's setting is
      // restored afterwards.
      bool savedFoster = fosterParenting_;
      const Node& ca = doc_.node(commonAncestor);
      bool tableish = ca.ns == Namespace::kHtml &&
                      (ca.tag == "table" || ca.tag == "tbody" || ca.tag == "tfoot" ||
                       ca.tag == "thead" || ca.tag == "tr");
      fosterParenting_ = tableish;
      doc_.Detach(lastNode);
      InsertAt(AppropriatePlace(commonAncestor), lastNode);
      fosterParenting_ = savedFoster;
    }
    // The replacement for the formatting element takes all the furthest block's children and then
    // becomes its only child.
    NodeId replacement = doc_.CloneElement(fe, MayClone(doc_.node(fe).attributes()));
    // Move the furthest block's children into the new element.
    while (doc_.node(furthestBlock).firstChild != kNoNode) {
      doc_.AppendChild(replacement, doc_.node(furthestBlock).firstChild);
    }
    doc_.AppendChild(furthestBlock, replacement);
    // The list of active formatting elements: replace fe by the new element at the bookmark.
    int32_t feFmt = FormattingIndex(fe);
    if (feFmt >= 0) {
      fmt_.erase(fmt_.begin() + feFmt);
      if (feFmt < bookmark) --bookmark;
    }
    bookmark = std::clamp<int32_t>(bookmark, 0, static_cast<int32_t>(fmt_.size()));
    fmt_.insert(fmt_.begin() + bookmark, FormattingEntry{replacement, subject});
    // The stack: drop fe, put the new element just above the furthest block.
    OpenElement entry = segment[0];
    entry.id = replacement;
    segment.erase(segment.begin());
    --fb;
    segment.insert(segment.begin() + static_cast<ptrdiff_t>(fb) + 1, entry);
    // One rebuild recomputes the floors for everything above feIndex. Then the next outer round
    // runs.
    RebuildFrom(static_cast<size_t>(feIndex), std::move(segment));
  }
  return true;
}

// ---------------------------------------------------------------- dispatch

bool TreeBuilder::IsHtmlIntegrationPoint(const OpenElement& e) const {
  // SVG foreignObject, desc and title are always integration points. MathML annotation-xml is one
  // only when its encoding attribute equals "text/html" or "application/xhtml+xml", ignoring case.
  if (e.ns == Namespace::kSvg) return e.tag == kForeignObject || e.tag == kDesc || e.tag == kTitle;
  if (e.ns == Namespace::kMathMl && e.tag == kAnnotationXml) {
    const StoredText* enc = doc_.attribute(e.id, "encoding");
    return enc && (EqualsFold(*enc, "text/html") || EqualsFold(*enc, "application/xhtml+xml"));
  }
  return false;
}

// Foreign rules apply only while the current node is foreign. The exceptions are start tags and
// characters at integration points, svg inside annotation-xml, and end of file, which always goes
// by the mode.
bool TreeBuilder::UseForeignRules(const Token& t) const {
  if (open_.empty()) return false;
  const OpenElement& acn = open_.back();
  if (acn.ns == Namespace::kHtml) return false;
  if (IsMathMlTextIntegrationPoint(acn)) {
    if (t.type == TokenType::kStartTag && tokenTag_ != kMglyph && tokenTag_ != kMalignmark) return false;
    if (t.type == TokenType::kCharacters) return false;
  }
  if (acn.ns == Namespace::kMathMl && acn.tag == kAnnotationXml && t.type == TokenType::kStartTag &&
      tokenTag_ == kSvg) {
    return false;
  }
  if (IsHtmlIntegrationPoint(acn) && (t.type == TokenType::kStartTag || t.type == TokenType::kCharacters)) {
    return false;
  }
  if (t.type == TokenType::kEof) return false;
  return true;
}

void TreeBuilder::Process(Token& t) {
  // The tag is looked up once per token. Handlers that rename the token keep it current through
  // SetTokenName.
  tokenTag_ = (t.type == TokenType::kStartTag || t.type == TokenType::kEndTag) ? LookupTag(t.name) : kOther;
  if (t.type == TokenType::kCharacters) {
    std::string_view text = t.text;
    // Only the first character token after pre, listing or textarea loses a leading LF. The flag
    // is cleared whether or not an LF was there.
    if (skipNewline_) {
      skipNewline_ = false;
      if (!text.empty() && text[0] == '\n') text.remove_prefix(1);
    }
    // Split into classes; each piece goes through the dispatcher on its own.
    while (!text.empty()) {
      // "a \0b" becomes four pieces: "a" (other), " " (space), one NUL, and "b" (other).
      size_t n = 0;
      if (text[0] == '\0') {
        charClass_ = CharClass::kNull;
        n = 1;
      } else if (IsSpaceChar(text[0])) {
        charClass_ = CharClass::kSpace;
        while (n < text.size() && IsSpaceChar(text[n])) ++n;
      } else {
        charClass_ = CharClass::kOther;
        while (n < text.size() && text[n] != '\0' && !IsSpaceChar(text[n])) ++n;
      }
      t.text = text.substr(0, n);
      text.remove_prefix(n);
      // A character piece gets at most 64 dispatches. After that it stays unprocessed, with no
      // error raised.
      for (int guard = 0; guard < 64; ++guard) {
        bool again = UseForeignRules(t) ? Foreign(t) : ByMode(t);
        if (!again) break;
      }
    }
    return;
  }
  // Any non-character token cancels a pending newline skip.
  skipNewline_ = false;
  // Reprocessing moves between modes a bounded number of times, except an end of file that
  // closes one template per round.
  for (size_t guard = 0; guard < 64 + kMaxOpenElements; ++guard) {
    bool again = UseForeignRules(t) ? Foreign(t) : ByMode(t);
    if (!again) return;
  }
  // Only tokens other than characters can get here, and only once the guard is exhausted.
  throw errorsXe::RuntimeFault("html: tree builder did not settle");
}

// Each handler returns true when the token must be reprocessed, usually after it has changed
// mode_.
bool TreeBuilder::ByMode(Token& t) {
  switch (mode_) {
    case Mode::kInitial: return Initial(t);
    case Mode::kBeforeHtml: return BeforeHtml(t);
    case Mode::kBeforeHead: return BeforeHead(t);
    case Mode::kInHead: return InHead(t);
    case Mode::kAfterHead: return AfterHead(t);
    case Mode::kInBody: return InBody(t);
    case Mode::kText: return TextMode(t);
    case Mode::kInTable: return InTable(t);
    case Mode::kInTableText: return InTableText(t);
    case Mode::kInCaption: return InCaption(t);
    case Mode::kInColumnGroup: return InColumnGroup(t);
    case Mode::kInTableBody: return InTableBody(t);
    case Mode::kInRow: return InRow(t);
    case Mode::kInCell: return InCell(t);
    case Mode::kInTemplate: return InTemplate(t);
    case Mode::kAfterBody: return AfterBody(t);
    case Mode::kInFrameset: return InFrameset(t);
    case Mode::kAfterFrameset: return AfterFrameset(t);
    case Mode::kAfterAfterBody: return AfterAfterBody(t);
    case Mode::kAfterAfterFrameset: return AfterAfterFrameset(t);
  }
  return false;
}

// Walks down from the current node. `last` marks the root entry: td, th and head count only above
// it, and reaching it unmatched gives in body. Foreign entries are skipped. html chooses before
// head or after head depending on whether head_ was ever set.
void TreeBuilder::ResetInsertionMode() {
  for (size_t i = open_.size(); i > 0; --i) {
    const OpenElement& e = open_[i - 1];
    bool last = i == 1;
    if (e.ns != Namespace::kHtml) {
      if (last) { mode_ = Mode::kInBody; return; }
      continue;
    }
    switch (e.tag) {
      case kTd: case kTh:
        if (!last) { mode_ = Mode::kInCell; return; }
        break;
      case kTr: mode_ = Mode::kInRow; return;
      case kTbody: case kThead: case kTfoot: mode_ = Mode::kInTableBody; return;
      case kCaption: mode_ = Mode::kInCaption; return;
      case kColgroup: mode_ = Mode::kInColumnGroup; return;
      case kTable: mode_ = Mode::kInTable; return;
      case kTemplate:
        mode_ = templateModes_.empty() ? Mode::kInBody : templateModes_.back();
        return;
      case kHead:
        if (!last) { mode_ = Mode::kInHead; return; }
        break;
      case kBody: mode_ = Mode::kInBody; return;
      case kFrameset: mode_ = Mode::kInFrameset; return;
      case kHtml:
        mode_ = head_ == kNoNode ? Mode::kBeforeHead : Mode::kAfterHead;
        return;
      default:
        break;
    }
    if (last) { mode_ = Mode::kInBody; return; }
  }
  mode_ = Mode::kInBody;
}

// Saves the mode for TextMode to return to, and switches the tokenizer so that the content up to
// the end tag arrives as characters.
void TreeBuilder::GenericText(Token& t, TokenizerState state) {
  InsertElement(t);
  tokenizer_.SetState(state);
  originalMode_ = mode_;
  mode_ = Mode::kText;
}

// ---------------------------------------------------------------- modes before the body

bool TreeBuilder::Initial(Token& t) {
  // Without a doctype the document is in full quirks mode, and the token is reprocessed in before
  // html.
  if (IsSpaceToken(t)) return false;
  if (t.type == TokenType::kComment) { InsertComment(t, doc_.root()); return false; }
  if (t.type == TokenType::kDoctype) {
    NodeId id = doc_.NewDoctype(t.name, t.hasPublic ? &t.publicId : nullptr, t.hasSystem ? &t.systemId : nullptr);
    doc_.AppendChild(doc_.root(), id);
    quirks_ = DoctypeQuirks(t);
    mode_ = Mode::kBeforeHtml;
    return false;
  }
  quirks_ = Quirks::kFull;
  mode_ = Mode::kBeforeHtml;
  return true;
}

// Comments and white space before html go to the document. A missing html start tag is implied,
// but stray end tags other than head, body, html and br are ignored.
bool TreeBuilder::BeforeHtml(Token& t) {
  if (t.type == TokenType::kDoctype || IsSpaceToken(t)) return false;
  if (t.type == TokenType::kComment) { InsertComment(t, doc_.root()); return false; }
  if (IsStart(t, kHtml)) {
    NodeId id = doc_.NewElement("html", Namespace::kHtml, t.attributes);
    doc_.AppendChild(doc_.root(), id);
    Push(id);
    mode_ = Mode::kBeforeHead;
    return false;
  }
  if (t.type == TokenType::kEndTag && !EndIn(t, {kHead, kBody, kHtml, kBr})) return false;
  // An empty span of the document's own Attribute type meets NewElement's requirement of a sized
  // range of named members.
  NodeId id = doc_.NewElement("html", Namespace::kHtml, std::span<const Attribute>());
  doc_.AppendChild(doc_.root(), id);
  Push(id);
  mode_ = Mode::kBeforeHead;
  return true;
}

// A start tag other than head, or an accepted end tag, implies an empty head. The token is then
// reprocessed in head.
bool TreeBuilder::BeforeHead(Token& t) {
  if (IsSpaceToken(t) || t.type == TokenType::kDoctype) return false;
  if (t.type == TokenType::kComment) { InsertComment(t); return false; }
  if (IsStart(t, kHtml)) return InBody(t);
  if (IsStart(t, kHead)) {
    head_ = InsertElement(t);
    mode_ = Mode::kInHead;
    return false;
  }
  if (t.type == TokenType::kEndTag && !EndIn(t, {kHead, kBody, kHtml, kBr})) return false;
  head_ = InsertHtml("head");
  mode_ = Mode::kInHead;
  return true;
}

// Head-only elements are inserted and popped, or switch the tokenizer through GenericText.
// Anything unexpected closes the head and is reprocessed after head.
bool TreeBuilder::InHead(Token& t) {
  if (IsSpaceToken(t)) { InsertText(t.text); return false; }
  if (t.type == TokenType::kComment) { InsertComment(t); return false; }
  if (t.type == TokenType::kDoctype) return false;
  if (IsStart(t, kHtml)) return InBody(t);
  if (StartIn(t, {kBase, kBasefont, kBgsound, kLink, kMeta})) { InsertAndPop(t); return false; }
  if (IsStart(t, kTitle)) { GenericText(t, TokenizerState::kRcdata); return false; }
  if (StartIn(t, {kNoscript, kNoframes, kStyle})) { GenericText(t, TokenizerState::kRawtext); return false; }
  if (IsStart(t, kScript)) { GenericText(t, TokenizerState::kScriptData); return false; }
  // The current node here is the head, so one pop closes it.
  if (IsEnd(t, kHead)) {
    Pop();
    mode_ = Mode::kAfterHead;
    return false;
  }
  // The marker keeps formatting elements outside the template from being reconstructed inside it.
  if (IsStart(t, kTemplate)) {
    InsertElement(t);
    PushMarker();
    framesetOk_ = false;
    mode_ = Mode::kInTemplate;
    templateModes_.push_back(Mode::kInTemplate);
    return false;
  }
  if (IsEnd(t, kTemplate)) {
    // With no template open, the end tag is ignored. Otherwise everything down to the template is
    // closed, the formatting list is cleared to its marker, and the mode is recomputed.
    if (!HasOpen(kTemplate)) return false;
    GenerateAllImpliedEndTagsThoroughly();
    PopUntil(kTemplate);
    ClearFormattingToMarker();
    if (!templateModes_.empty()) templateModes_.pop_back();
    ResetInsertionMode();
    return false;
  }
  if (IsStart(t, kHead)) return false;
  if (t.type == TokenType::kEndTag && !EndIn(t, {kBody, kHtml, kBr})) return false;
  Pop();
  mode_ = Mode::kAfterHead;
  return true;
}

// After head, body and frameset start tags open their element. Anything else implies a body and is
// reprocessed.
bool TreeBuilder::AfterHead(Token& t) {
  if (IsSpaceToken(t)) { InsertText(t.text); return false; }
  if (t.type == TokenType::kComment) { InsertComment(t); return false; }
  if (t.type == TokenType::kDoctype) return false;
  if (IsStart(t, kHtml)) return InBody(t);
  if (IsStart(t, kBody)) {
    InsertElement(t);
    framesetOk_ = false;
    mode_ = Mode::kInBody;
    return false;
  }
  if (IsStart(t, kFrameset)) {
    InsertElement(t);
    mode_ = Mode::kInFrameset;
    return false;
  }
  // The head is pushed again so that these elements land inside it. It is then removed from
  // wherever it now sits, which need not be the top. This step is skipped when there is no head or
  // the stack is at its cap.
  if (StartIn(t, {kBase, kBasefont, kBgsound, kLink, kMeta, kNoframes, kScript, kStyle, kTemplate, kTitle})) {
    if (head_ == kNoNode || open_.size() >= kMaxOpenElements) return false;
    Push(head_);
    bool again = InHead(t);
    RemoveFromStack(head_);
    return again;
  }
  if (IsEnd(t, kTemplate)) return InHead(t);
  if (IsStart(t, kHead)) return false;
  if (t.type == TokenType::kEndTag && !EndIn(t, {kBody, kHtml, kBr})) return false;
  InsertHtml("body");
  mode_ = Mode::kInBody;
  return true;
}

// ---------------------------------------------------------------- in body

bool TreeBuilder::InBody(Token& t) {
  // Character pieces arrive one class at a time. NULs are dropped, and only non-space text turns
  // framesetOk_ off.
  switch (t.type) {
    case TokenType::kCharacters:
      if (charClass_ == CharClass::kNull) return false;
      ReconstructFormatting();
      InsertText(t.text);
      if (charClass_ == CharClass::kOther) framesetOk_ = false;
      return false;
    case TokenType::kComment:
      InsertComment(t);
      return false;
    case TokenType::kDoctype:
      return false;
    case TokenType::kStartTag:
      return InBodyStart(t);
    case TokenType::kEndTag:
      return InBodyEnd(t);
    case TokenType::kEof:
      // End of file with templates open is handled by InTemplate. Otherwise parsing ends.
      if (!templateModes_.empty()) return InTemplate(t);
      done_ = true;
      return false;
  }
  return false;
}

bool TreeBuilder::InBodyStart(Token& t) {
  switch (tokenTag_) {
    // Attributes of a later html tag are added to the root only where absent. Inside a template
    // they are ignored.
    case kHtml: {
      if (HasOpen(kTemplate)) return false;
      for (const TokenAttribute& a : t.attributes) {
        if (!doc_.attribute(open_[0].id, a.name)) doc_.AddAttribute(open_[0].id, a.name, a.value, a.prefix);
      }
      return false;
    }
    case kBase: case kBasefont: case kBgsound: case kLink: case kMeta: case kNoframes:
    case kScript: case kStyle: case kTemplate: case kTitle:
      return InHead(t);
    case kBody: {
      // Only when the second stack entry is an HTML body. Its existing attributes are kept, and
      // new names are added.
      if (open_.size() < 2 || !Is(open_[1], kBody) || HasOpen(kTemplate)) return false;
      framesetOk_ = false;
      NodeId body = open_[1].id;
      for (const TokenAttribute& a : t.attributes) {
        if (!doc_.attribute(body, a.name)) doc_.AddAttribute(body, a.name, a.value, a.prefix);
      }
      return false;
    }
    case kFrameset: {
      // Replaces the body: it is detached from its parent, the stack is cut back to the root, and
      // the frameset is inserted there.
      if (open_.size() < 2 || !Is(open_[1], kBody) || !framesetOk_) return false;
      doc_.Detach(open_[1].id);
      while (open_.size() > 1) Pop();
      InsertElement(t);
      mode_ = Mode::kInFrameset;
      return false;
    }
    case kAddress: case kArticle: case kAside: case kBlockquote: case kCenter: case kDetails:
    case kDialog: case kDir: case kDiv: case kDl: case kFieldset: case kFigcaption:
    case kFigure: case kFooter: case kHeader: case kHgroup: case kMain: case kMenu: case kNav:
    case kOl: case kP: case kSearch: case kSection: case kSummary: case kUl:
      if (InScope(kP, kScopeButton)) ClosePElement();
      InsertElement(t);
      return false;
    case kH1: case kH2: case kH3: case kH4: case kH5: case kH6: {
      if (InScope(kP, kScopeButton)) ClosePElement();
      // A heading directly inside a heading closes the outer one first.
      const OpenElement& c = Current();
      if (c.ns == Namespace::kHtml && c.tag >= kH1 && c.tag <= kH6) Pop();
      InsertElement(t);
      return false;
    }
    case kPre: case kListing:
      if (InScope(kP, kScopeButton)) ClosePElement();
      InsertElement(t);
      skipNewline_ = true;
      framesetOk_ = false;
      return false;
    case kForm:
      if (form_ != kNoNode && !HasOpen(kTemplate)) return false;
      if (InScope(kP, kScopeButton)) ClosePElement();
      {
        NodeId id = InsertElement(t);
        if (!HasOpen(kTemplate)) form_ = id;
      }
      return false;
    // The open li, or dd/dt, closes only if it lies at or above liFloor, the nearest special
    // element other than address, div and p. Take ul(2) li(3) div(4): the li closes. Take ul(2)
    // li(3) table(4): it stays open.
    case kLi: case kDd: case kDt: {
      framesetOk_ = false;
      const OpenElement& top = Current();
      int32_t floor = top.liFloor;
      if (tokenTag_ == kLi) {
        int32_t li = topByKey_[kLi];
        if (li >= 0 && li >= floor) {
          GenerateImpliedEndTags(kLi);
          PopUntil(kLi);
        }
      } else {
        int32_t dd = topByKey_[kDd], dt = topByKey_[kDt];
        int32_t hit = std::max(dd, dt);
        if (hit >= 0 && hit >= floor) {
          // Whichever of dd and dt is higher on the stack is the one closed.
          Tag which = dd > dt ? kDd : kDt;
          GenerateImpliedEndTags(which);
          PopUntil(which);
        }
      }
      if (InScope(kP, kScopeButton)) ClosePElement();
      InsertElement(t);
      return false;
    }
    case kPlaintext:
      if (InScope(kP, kScopeButton)) ClosePElement();
      InsertElement(t);
      tokenizer_.SetState(TokenizerState::kPlaintext);
      return false;
    case kButton:
      if (InScope(kButton, kScopeDefault)) {
        GenerateImpliedEndTags();
        PopUntil(kButton);
      }
      ReconstructFormatting();
      InsertElement(t);
      framesetOk_ = false;
      return false;
    case kA: {
      // An a already open in formatting context is closed through the adoption agency. If it
      // survives that, it is removed from the list and the stack anyway.
      int32_t fi = FormattingAfterMarker(kA);
      if (fi >= 0) {
        NodeId old = fmt_[fi].id;
        Token end;
        end.type = TokenType::kEndTag;
        end.name = "a";
        // AdoptionAgency takes its subject from tokenTag_, so it is set explicitly around the call
        // and restored afterwards.
        Tag saved = tokenTag_;
        tokenTag_ = kA;
        if (!AdoptionAgency(end)) AnyOtherEndTag(end);
        tokenTag_ = saved;
        int32_t idx = FormattingIndex(old);
        if (idx >= 0) fmt_.erase(fmt_.begin() + idx);
        RemoveFromStack(old);
      }
      ReconstructFormatting();
      NodeId id = InsertElement(t);
      // An entry is recorded only when the element was pushed, so every entry starts out open.
      if (lastPushed_) PushFormatting(id, kA);
      return false;
    }
    case kB: case kBig: case kCode: case kEm: case kFont: case kI: case kS: case kSmall:
    case kStrike: case kStrong: case kTt: case kU: {
      ReconstructFormatting();
      Tag tag = tokenTag_;
      NodeId id = InsertElement(t);
      if (lastPushed_) PushFormatting(id, tag);
      return false;
    }
    case kNobr: {
      ReconstructFormatting();
      if (InScope(kNobr, kScopeDefault)) {
        Token end;
        end.type = TokenType::kEndTag;
        end.name = "nobr";
        if (!AdoptionAgency(end)) AnyOtherEndTag(end);
        ReconstructFormatting();
      }
      NodeId id = InsertElement(t);
      if (lastPushed_) PushFormatting(id, kNobr);
      return false;
    }
    case kApplet: case kMarquee: case kObject:
      ReconstructFormatting();
      InsertElement(t);
      // The marker is pushed only with its element, so the end tag's clear-to-marker pairs with
      // it.
      if (lastPushed_) PushMarker();
      framesetOk_ = false;
      return false;
    case kTable:
      if (quirks_ != Quirks::kFull && InScope(kP, kScopeButton)) ClosePElement();
      InsertElement(t);
      framesetOk_ = false;
      mode_ = Mode::kInTable;
      return false;
    case kArea: case kBr: case kEmbed: case kImg: case kKeygen: case kWbr:
      ReconstructFormatting();
      InsertAndPop(t);
      framesetOk_ = false;
      return false;
    case kInput: {
      // An input cannot sit inside a select: it closes the select.
      if (InScope(kSelect, kScopeDefault)) PopUntil(kSelect);
      ReconstructFormatting();
      // The type attribute is read before InsertAndPop, which clears the token's attributes.
      const std::string* type = nullptr;
      for (const TokenAttribute& a : t.attributes) {
        if (a.name == "type") { type = &a.value; break; }
      }
      bool hidden = type && EqualsFold(*type, "hidden");
      InsertAndPop(t);
      if (!hidden) framesetOk_ = false;
      return false;
    }
    case kParam: case kSource: case kTrack:
      InsertAndPop(t);
      return false;
    case kHr:
      if (InScope(kP, kScopeButton)) ClosePElement();
      // Inside a select, an hr first closes an open option or optgroup.
      if (InScope(kSelect, kScopeDefault)) GenerateImpliedEndTags();
      InsertAndPop(t);
      framesetOk_ = false;
      return false;
    case kImage:
      // Reprocessed as img under the new name.
      SetTokenName(t, "img");
      return true;
    case kTextarea:
      InsertElement(t);
      skipNewline_ = true;
      // Like GenericText, but the newline skip and frameset flag are set after the element is
      // inserted.
      tokenizer_.SetState(TokenizerState::kRcdata);
      originalMode_ = mode_;
      framesetOk_ = false;
      mode_ = Mode::kText;
      return false;
    case kXmp:
      if (InScope(kP, kScopeButton)) ClosePElement();
      ReconstructFormatting();
      framesetOk_ = false;
      GenericText(t, TokenizerState::kRawtext);
      return false;
    case kIframe:
      framesetOk_ = false;
      GenericText(t, TokenizerState::kRawtext);
      return false;
    case kNoembed: case kNoscript:
      GenericText(t, TokenizerState::kRawtext);
      return false;
    case kSelect:
      // A select opened inside another closes the open one and is dropped.
      if (InScope(kSelect, kScopeDefault)) {
        PopUntil(kSelect);
        return false;
      }
      ReconstructFormatting();
      InsertElement(t);
      framesetOk_ = false;
      return false;
    case kOptgroup: case kOption:
      // Inside a select an option ends the open option (and an optgroup the open optgroup
      // too); whatever else the select holds stays open around them.
      if (InScope(kSelect, kScopeDefault))
        GenerateImpliedEndTags(tokenTag_ == kOption ? kOptgroup : kOther);
      else if (CurrentIs(kOption))
        Pop();
      ReconstructFormatting();
      InsertElement(t);
      return false;
    case kRb: case kRtc:
      if (InScope(kRuby, kScopeDefault)) GenerateImpliedEndTags();
      InsertElement(t);
      return false;
    case kRp: case kRt:
      if (InScope(kRuby, kScopeDefault)) GenerateImpliedEndTags(kRtc);
      InsertElement(t);
      return false;
    // Self-closing math or svg is popped at once, but only if it was pushed.
    case kMath: case kSvg: {
      ReconstructFormatting();
      Namespace ns = tokenTag_ == kMath ? Namespace::kMathMl : Namespace::kSvg;
      InsertElement(t, ns);
      if (t.selfClosing && lastPushed_) Pop();
      return false;
    }
    // Table parts, frame and head are ignored in body.
    case kCaption: case kCol: case kColgroup: case kFrame: case kHead: case kTbody: case kTd:
    case kTfoot: case kTh: case kThead: case kTr:
      return false;
    default:
      // Unknown and ordinary elements reconstruct formatting first, so they nest inside reopened
      // formatting elements.
      ReconstructFormatting();
      InsertElement(t);
      return false;
  }
}

bool TreeBuilder::InBodyEnd(Token& t) {
  switch (tokenTag_) {
    case kTemplate:
      return InHead(t);
    case kBody:
      // Requires body in scope. The html end tag also reprocesses itself in after body.
      if (!InScope(kBody, kScopeDefault)) return false;
      mode_ = Mode::kAfterBody;
      return false;
    case kHtml:
      if (!InScope(kBody, kScopeDefault)) return false;
      mode_ = Mode::kAfterBody;
      return true;
    case kAddress: case kArticle: case kAside: case kBlockquote: case kButton: case kCenter:
    case kDetails: case kDialog: case kDir: case kDiv: case kDl: case kFieldset:
    case kFigcaption: case kFigure: case kFooter: case kHeader: case kHgroup: case kListing:
    case kMain: case kMenu: case kNav: case kOl: case kPre: case kSearch: case kSection:
    // Closes the named element only when it is in default scope, after the implied end tags.
    case kSelect: case kSummary: case kUl: {
      Tag tag = tokenTag_;
      if (!InScope(tag, kScopeDefault)) return false;
      GenerateImpliedEndTags();
      PopUntil(tag);
      return false;
    }
    case kForm:
      // Outside templates, form_ is cleared either way. The form element is removed from wherever
      // it sits, which need not be the top.
      if (!HasOpen(kTemplate)) {
        NodeId node = form_;
        form_ = kNoNode;
        if (node == kNoNode || !InScopeNode(node, kScopeDefault)) return false;
        GenerateImpliedEndTags();
        RemoveFromStack(node);
      } else {
        if (!InScope(kForm, kScopeDefault)) return false;
        GenerateImpliedEndTags();
        PopUntil(kForm);
      }
      return false;
    case kP:
      // A p end tag with no p in button scope inserts an empty p and closes it.
      if (!InScope(kP, kScopeButton)) InsertHtml("p");
      ClosePElement();
      return false;
    case kLi:
      if (!InScope(kLi, kScopeListItem)) return false;
      GenerateImpliedEndTags(kLi);
      PopUntil(kLi);
      return false;
    case kDd: case kDt: {
      Tag tag = tokenTag_;
      if (!InScope(tag, kScopeDefault)) return false;
      GenerateImpliedEndTags(tag);
      PopUntil(tag);
      return false;
    }
    case kH1: case kH2: case kH3: case kH4: case kH5: case kH6:
      if (!HeadingInScope()) return false;
      GenerateImpliedEndTags();
      // Any open heading level closes, not only the matching one.
      PopUntilAny({kH1, kH2, kH3, kH4, kH5, kH6});
      return false;
    case kA: case kB: case kBig: case kCode: case kEm: case kFont: case kI: case kNobr: case kS:
    case kSmall: case kStrike: case kStrong: case kTt: case kU:
      // Formatting end tags go through the adoption agency, with AnyOtherEndTag as the fallback
      // when the subject is not in the list.
      if (!AdoptionAgency(t)) AnyOtherEndTag(t);
      return false;
    case kApplet: case kMarquee: case kObject: {
      Tag tag = tokenTag_;
      if (!InScope(tag, kScopeDefault)) return false;
      GenerateImpliedEndTags();
      PopUntil(tag);
      ClearFormattingToMarker();
      return false;
    }
    case kBr:
      // An end br becomes a start br with no attributes and is reprocessed.
      t.type = TokenType::kStartTag;
      t.attributes.clear();
      t.selfClosing = false;
      return true;
    default:
      AnyOtherEndTag(t);
      return false;
  }
}

// Text goes into the raw-text element. Any end tag, and end of file, close the element and restore
// the saved mode; end of file is reprocessed there.
bool TreeBuilder::TextMode(Token& t) {
  if (IsChars(t)) {
    InsertText(t.text);
    return false;
  }
  if (t.type == TokenType::kEof) {
    Pop();
    mode_ = originalMode_;
    return true;
  }
  if (t.type == TokenType::kEndTag) {
    Pop();
    mode_ = originalMode_;
  }
  return false;
}

// ---------------------------------------------------------------- tables

bool TreeBuilder::InTableAnythingElse(Token& t) {
  // Body rules with foster parenting on, so that misplaced content lands before the table rather
  // than inside it.
  fosterParenting_ = true;
  bool again = InBody(t);
  fosterParenting_ = false;
  return again;
}

bool TreeBuilder::InTable(Token& t) {
  if (IsChars(t)) {
    // Characters directly in a table part are collected in table text mode. Elsewhere they follow
    // body rules with foster parenting.
    const OpenElement& c = Current();
    if (c.ns == Namespace::kHtml &&
        (c.tag == kTable || c.tag == kTbody || c.tag == kTemplate || c.tag == kTfoot ||
         c.tag == kThead || c.tag == kTr)) {
      pendingTableText_.clear();
      pendingTableNonSpace_ = false;
      originalMode_ = mode_;
      mode_ = Mode::kInTableText;
      return true;
    }
    return InTableAnythingElse(t);
  }
  if (t.type == TokenType::kComment) { InsertComment(t); return false; }
  if (t.type == TokenType::kDoctype) return false;
  if (t.type == TokenType::kStartTag) {
    switch (tokenTag_) {
      case kCaption:
        // Each table part clears the stack back to the table first. Col, td, th and tr then imply
        // a colgroup or tbody and are reprocessed in the new mode.
        ClearStackBackTo({kTable, kTemplate, kHtml});
        PushMarker();
        InsertElement(t);
        mode_ = Mode::kInCaption;
        return false;
      case kColgroup:
        ClearStackBackTo({kTable, kTemplate, kHtml});
        InsertElement(t);
        mode_ = Mode::kInColumnGroup;
        return false;
      case kCol:
        ClearStackBackTo({kTable, kTemplate, kHtml});
        InsertHtml("colgroup");
        mode_ = Mode::kInColumnGroup;
        return true;
      case kTbody: case kTfoot: case kThead:
        ClearStackBackTo({kTable, kTemplate, kHtml});
        InsertElement(t);
        mode_ = Mode::kInTableBody;
        return false;
      case kTd: case kTh: case kTr:
        ClearStackBackTo({kTable, kTemplate, kHtml});
        InsertHtml("tbody");
        mode_ = Mode::kInTableBody;
        return true;
      case kTable:
        // A nested table start closes the open table and is reprocessed. It is ignored when no
        // table is in table scope.
        if (!InScope(kTable, kScopeTable)) return false;
        PopUntil(kTable);
        ResetInsertionMode();
        return true;
      case kStyle: case kScript: case kTemplate:
        return InHead(t);
      case kInput: {
        const std::string* type = nullptr;
        for (const TokenAttribute& a : t.attributes) {
          if (a.name == "type") { type = &a.value; break; }
        }
        // Only hidden inputs sit in a table directly, inserted and popped. Any other input is
        // foster parented.
        if (!type || !EqualsFold(*type, "hidden")) return InTableAnythingElse(t);
        InsertAndPop(t);
        return false;
      }
      case kForm:
        // The form is recorded and popped immediately, so it stays empty. It is ignored inside a
        // template or when a form is already set.
        if (HasOpen(kTemplate) || form_ != kNoNode) return false;
        form_ = InsertElement(t);
        if (lastPushed_) Pop();
        return false;
      default:
        return InTableAnythingElse(t);
    }
  }
  if (t.type == TokenType::kEndTag) {
    switch (tokenTag_) {
      case kTable:
        if (!InScope(kTable, kScopeTable)) return false;
        PopUntil(kTable);
        ResetInsertionMode();
        return false;
      case kBody: case kCaption: case kCol: case kColgroup: case kHtml: case kTbody: case kTd:
      case kTfoot: case kTh: case kThead: case kTr:
        return false;
      case kTemplate:
        return InHead(t);
      default:
        return InTableAnythingElse(t);
    }
  }
  // Only end of file is left, and body rules handle it.
  return InBody(t);  // end of file
}

// Collects the character pieces until another token arrives. If any piece had non-space text, the
// whole run is foster parented after formatting is reconstructed; all-space runs stay in the
// table.
bool TreeBuilder::InTableText(Token& t) {
  if (IsChars(t)) {
    if (charClass_ == CharClass::kNull) return false;
    pendingTableText_.append(t.text);
    if (charClass_ == CharClass::kOther) pendingTableNonSpace_ = true;
    return false;
  }
  if (pendingTableNonSpace_) {
    // Foster-parented the way "in body" handles characters.
    fosterParenting_ = true;
    ReconstructFormatting();
    InsertText(pendingTableText_);
    framesetOk_ = false;
    fosterParenting_ = false;
  } else {
    InsertText(pendingTableText_);
  }
  pendingTableText_.clear();
  pendingTableNonSpace_ = false;
  mode_ = originalMode_;
  // Returns to the saved mode and reprocesses the token that ended the run.
  return true;
}

bool TreeBuilder::InCaption(Token& t) {
  // End caption is consumed here. The other closers also close the caption but are reprocessed in
  // table mode.
  bool endCaption = IsEnd(t, kCaption);
  bool closes = StartIn(t, {kCaption, kCol, kColgroup, kTbody, kTd, kTfoot, kTh, kThead, kTr}) ||
                IsEnd(t, kTable);
  if (endCaption || closes) {
    if (!InScope(kCaption, kScopeTable)) return false;
    GenerateImpliedEndTags();
    PopUntil(kCaption);
    ClearFormattingToMarker();
    mode_ = Mode::kInTable;
    return closes;
  }
  if (EndIn(t, {kBody, kCol, kColgroup, kHtml, kTbody, kTd, kTfoot, kTh, kThead, kTr})) return false;
  return InBody(t);
}

bool TreeBuilder::InColumnGroup(Token& t) {
  if (IsSpaceToken(t)) { InsertText(t.text); return false; }
  if (t.type == TokenType::kComment) { InsertComment(t); return false; }
  if (t.type == TokenType::kDoctype) return false;
  if (IsStart(t, kHtml)) return InBody(t);
  if (IsStart(t, kCol)) { InsertAndPop(t); return false; }
  if (IsEnd(t, kColgroup)) {
    if (!CurrentIs(kColgroup)) return false;
    Pop();
    mode_ = Mode::kInTable;
    return false;
  }
  if (IsEnd(t, kCol)) return false;
  if (IsStart(t, kTemplate) || IsEnd(t, kTemplate)) return InHead(t);
  if (t.type == TokenType::kEof) return InBody(t);
  // Anything else closes the colgroup when it is current and is reprocessed in table. When the
  // colgroup is not current, the token is ignored.
  if (!CurrentIs(kColgroup)) return false;
  Pop();
  mode_ = Mode::kInTable;
  return true;
}

bool TreeBuilder::InTableBody(Token& t) {
  // Cells without a row imply a tr, and the cell is reprocessed in row.
  if (IsStart(t, kTr)) {
    ClearStackBackTo({kTbody, kTfoot, kThead, kTemplate, kHtml});
    InsertElement(t);
    mode_ = Mode::kInRow;
    return false;
  }
  if (StartIn(t, {kTh, kTd})) {
    ClearStackBackTo({kTbody, kTfoot, kThead, kTemplate, kHtml});
    InsertHtml("tr");
    mode_ = Mode::kInRow;
    return true;
  }
  if (EndIn(t, {kTbody, kTfoot, kThead})) {
    if (!InScope(tokenTag_, kScopeTable)) return false;
    ClearStackBackTo({kTbody, kTfoot, kThead, kTemplate, kHtml});
    Pop();
    mode_ = Mode::kInTable;
    return false;
  }
  if (StartIn(t, {kCaption, kCol, kColgroup, kTbody, kTfoot, kThead}) || IsEnd(t, kTable)) {
    // Needs any one of tbody, thead and tfoot in table scope. The section is closed, and the token
    // is reprocessed in table.
    if (!InScope(kTbody, kScopeTable) && !InScope(kThead, kScopeTable) && !InScope(kTfoot, kScopeTable)) {
      return false;
    }
    ClearStackBackTo({kTbody, kTfoot, kThead, kTemplate, kHtml});
    Pop();
    mode_ = Mode::kInTable;
    return true;
  }
  if (EndIn(t, {kBody, kCaption, kCol, kColgroup, kHtml, kTd, kTh, kTr})) return false;
  return InTable(t);
}

bool TreeBuilder::InRow(Token& t) {
  // Each cell gets a marker, which the cell's closing clears.
  if (StartIn(t, {kTh, kTd})) {
    ClearStackBackTo({kTr, kTemplate, kHtml});
    InsertElement(t);
    mode_ = Mode::kInCell;
    PushMarker();
    return false;
  }
  if (IsEnd(t, kTr)) {
    if (!InScope(kTr, kScopeTable)) return false;
    ClearStackBackTo({kTr, kTemplate, kHtml});
    Pop();
    mode_ = Mode::kInTableBody;
    return false;
  }
  if (StartIn(t, {kCaption, kCol, kColgroup, kTbody, kTfoot, kThead, kTr}) || IsEnd(t, kTable)) {
    if (!InScope(kTr, kScopeTable)) return false;
    ClearStackBackTo({kTr, kTemplate, kHtml});
    Pop();
    mode_ = Mode::kInTableBody;
    return true;
  }
  if (EndIn(t, {kTbody, kTfoot, kThead})) {
    // The section must be in table scope, and so must the row, which is closed before the token is
    // reprocessed.
    if (!InScope(tokenTag_, kScopeTable)) return false;
    if (!InScope(kTr, kScopeTable)) return false;
    ClearStackBackTo({kTr, kTemplate, kHtml});
    Pop();
    mode_ = Mode::kInTableBody;
    return true;
  }
  if (EndIn(t, {kBody, kCaption, kCol, kColgroup, kHtml, kTd, kTh})) return false;
  return InTable(t);
}

// Closes whichever of td and th is open, and returns to row mode.
void TreeBuilder::CloseCell() {
  GenerateImpliedEndTags();
  PopUntilAny({kTd, kTh});
  ClearFormattingToMarker();
  mode_ = Mode::kInRow;
}

bool TreeBuilder::InCell(Token& t) {
  if (EndIn(t, {kTd, kTh})) {
    Tag tag = tokenTag_;
    if (!InScope(tag, kScopeTable)) return false;
    GenerateImpliedEndTags();
    PopUntil(tag);
    ClearFormattingToMarker();
    mode_ = Mode::kInRow;
    return false;
  }
  if (StartIn(t, {kCaption, kCol, kColgroup, kTbody, kTd, kTfoot, kTh, kThead, kTr})) {
    // A table-part start tag closes the open cell and is reprocessed in row.
    if (!InScope(kTd, kScopeTable) && !InScope(kTh, kScopeTable)) return false;
    CloseCell();
    return true;
  }
  if (EndIn(t, {kBody, kCaption, kCol, kColgroup, kHtml})) return false;
  if (EndIn(t, {kTable, kTbody, kTfoot, kThead, kTr})) {
    // Table-part end tags close the cell only when their own element is in table scope.
    if (!InScope(tokenTag_, kScopeTable)) return false;
    CloseCell();
    return true;
  }
  return InBody(t);
}

// ---------------------------------------------------------------- template

bool TreeBuilder::InTemplate(Token& t) {
  // A start tag chooses the template's mode from its tag, replaces the top of templateModes_, and
  // is reprocessed in that mode.
  switch (t.type) {
    case TokenType::kCharacters: case TokenType::kComment: case TokenType::kDoctype:
      return InBody(t);
    case TokenType::kStartTag: {
      Mode next;
      switch (tokenTag_) {
        case kBase: case kBasefont: case kBgsound: case kLink: case kMeta: case kNoframes:
        case kScript: case kStyle: case kTemplate: case kTitle:
          return InHead(t);
        case kCaption: case kColgroup: case kTbody: case kTfoot: case kThead:
          next = Mode::kInTable;
          break;
        case kCol: next = Mode::kInColumnGroup; break;
        case kTr: next = Mode::kInTableBody; break;
        case kTd: case kTh: next = Mode::kInRow; break;
        default: next = Mode::kInBody; break;
      }
      if (!templateModes_.empty()) templateModes_.pop_back();
      templateModes_.push_back(next);
      mode_ = next;
      return true;
    }
    case TokenType::kEndTag:
      if (tokenTag_ == kTemplate) return InHead(t);
      return false;
    case TokenType::kEof:
      // End of file closes one template per round and is reprocessed. Process's guard allows up to
      // kMaxOpenElements such rounds.
      if (!HasOpen(kTemplate)) {
        done_ = true;
        return false;
      }
      PopUntil(kTemplate);
      ClearFormattingToMarker();
      if (!templateModes_.empty()) templateModes_.pop_back();
      ResetInsertionMode();
      return true;
  }
  return false;
}

// ---------------------------------------------------------------- after the body, framesets

bool TreeBuilder::AfterBody(Token& t) {
  // Comments after the body go into the root element, not the document. Anything unexpected
  // returns to body and is reprocessed.
  if (IsSpaceToken(t)) return InBody(t);
  if (t.type == TokenType::kComment) { InsertComment(t, open_[0].id); return false; }
  if (t.type == TokenType::kDoctype) return false;
  if (IsStart(t, kHtml)) return InBody(t);
  if (IsEnd(t, kHtml)) { mode_ = Mode::kAfterAfterBody; return false; }
  if (t.type == TokenType::kEof) { done_ = true; return false; }
  mode_ = Mode::kInBody;
  return true;
}

// White space is kept, and frame elements are inserted and popped. Closing the last nested
// frameset moves to after frameset; the root is never popped.
bool TreeBuilder::InFrameset(Token& t) {
  if (IsSpaceToken(t)) { InsertText(t.text); return false; }
  if (t.type == TokenType::kComment) { InsertComment(t); return false; }
  if (t.type == TokenType::kDoctype) return false;
  if (IsStart(t, kHtml)) return InBody(t);
  if (IsStart(t, kFrameset)) { InsertElement(t); return false; }
  if (IsEnd(t, kFrameset)) {
    if (open_.size() <= 1) return false;
    Pop();
    if (!CurrentIs(kFrameset)) mode_ = Mode::kAfterFrameset;
    return false;
  }
  if (IsStart(t, kFrame)) { InsertAndPop(t); return false; }
  if (IsStart(t, kNoframes)) return InHead(t);
  if (t.type == TokenType::kEof) { done_ = true; return false; }
  return false;
}

bool TreeBuilder::AfterFrameset(Token& t) {
  if (IsSpaceToken(t)) { InsertText(t.text); return false; }
  if (t.type == TokenType::kComment) { InsertComment(t); return false; }
  if (t.type == TokenType::kDoctype) return false;
  if (IsStart(t, kHtml)) return InBody(t);
  if (IsEnd(t, kHtml)) { mode_ = Mode::kAfterAfterFrameset; return false; }
  if (IsStart(t, kNoframes)) return InHead(t);
  if (t.type == TokenType::kEof) { done_ = true; return false; }
  return false;
}

// Comments here go to the document. Anything else other than white space, doctype and html returns
// to body and is reprocessed.
bool TreeBuilder::AfterAfterBody(Token& t) {
  if (t.type == TokenType::kComment) { InsertComment(t, doc_.root()); return false; }
  if (t.type == TokenType::kDoctype || IsSpaceToken(t) || IsStart(t, kHtml)) return InBody(t);
  if (t.type == TokenType::kEof) { done_ = true; return false; }
  mode_ = Mode::kInBody;
  return true;
}

// Stray tokens after the frameset are ignored, except comments, noframes, and what body rules
// take.
bool TreeBuilder::AfterAfterFrameset(Token& t) {
  if (t.type == TokenType::kComment) { InsertComment(t, doc_.root()); return false; }
  if (t.type == TokenType::kDoctype || IsSpaceToken(t) || IsStart(t, kHtml)) return InBody(t);
  if (t.type == TokenType::kEof) { done_ = true; return false; }
  if (IsStart(t, kNoframes)) return InHead(t);
  return false;
}

// ---------------------------------------------------------------- foreign content

bool TreeBuilder::Foreign(Token& t) {
  // A NUL piece is inserted as the replacement bytes rather than dropped, unlike in body.
  if (IsChars(t)) {
    if (charClass_ == CharClass::kNull) {
      InsertText("\xEF\xBF\xBD");
      return false;
    }
    InsertText(t.text);
    if (charClass_ == CharClass::kOther) framesetOk_ = false;
    return false;
  }
  if (t.type == TokenType::kComment) { InsertComment(t); return false; }
  if (t.type == TokenType::kDoctype) return false;
  if (t.type == TokenType::kStartTag) {
    bool breakout = false;
    // These HTML tags end foreign content. font does so only with a color, face or size attribute.
    switch (tokenTag_) {
      case kB: case kBig: case kBlockquote: case kBody: case kBr: case kCenter: case kCode:
      case kDd: case kDiv: case kDl: case kDt: case kEm: case kEmbed: case kH1: case kH2:
      case kH3: case kH4: case kH5: case kH6: case kHead: case kHr: case kI: case kImg:
      case kLi: case kListing: case kMenu: case kMeta: case kNobr: case kOl: case kP: case kPre:
      case kRuby: case kS: case kSmall: case kSpan: case kStrong: case kStrike: case kSub:
      case kSup: case kTable: case kTt: case kU: case kUl: case kVar:
        breakout = true;
        break;
      case kFont:
        for (const TokenAttribute& a : t.attributes) {
          if (a.name == "color" || a.name == "face" || a.name == "size") breakout = true;
        }
        break;
      default:
        break;
    }
    if (breakout) {
      // Pops foreign elements until an HTML element or an integration point is current, then lets
      // the mode handle the token.
      while (open_.size() > 1) {
        const OpenElement& c = open_.back();
        if (c.ns == Namespace::kHtml || IsMathMlTextIntegrationPoint(c) || IsHtmlIntegrationPoint(c)) break;
        Pop();
      }
      return ByMode(t);
    }
    // Foreign start tags take the namespace of the current node, since the token's own tag only
    // says how to adjust names.
    Namespace ns = Current().ns;
    InsertElement(t, ns);
    if (t.selfClosing && lastPushed_) Pop();
    return false;
  }
  if (t.type == TokenType::kEndTag) {
    // br and p end tags break out the same way as the start tags above.
    if (tokenTag_ == kBr || tokenTag_ == kP) {
      while (open_.size() > 1) {
        const OpenElement& c = open_.back();
        if (c.ns == Namespace::kHtml || IsMathMlTextIntegrationPoint(c) || IsHtmlIntegrationPoint(c)) break;
        Pop();
      }
      return ByMode(t);
    }
    const OpenElement& c = Current();
    // An svg script end tag is matched by the exact stored name and popped at once.
    if (c.ns == Namespace::kSvg && doc_.node(c.id).tag == "script" && t.name == "script") {
      Pop();
      return false;
    }
    // The topmost run of foreign elements is searched for the name, in any case.
    keyBuffer_.assign("\x01");
    for (char ch : t.name) keyBuffer_.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch);
    auto it = names_.find(keyBuffer_);
    int32_t top = it == names_.end() ? -1 : topByKey_[it->second];
    // Only a foreign element above the nearest HTML entry is closed here. Any other end tag goes
    // to the insertion mode.
    if (top > 0 && top > open_.back().htmlFloor) {
      PopUntilNode(open_[top].id);
      return false;
    }
    return ByMode(t);
  }
  return false;
}

Document TreeBuilder::Run() {
  Token t;
  while (!done_) {
    // CDATA sections are allowed only while the current node is foreign. This is updated before
    // every token.
    tokenizer_.SetCdataAllowed(!open_.empty() && open_.back().ns != Namespace::kHtml);
    tokenizer_.Next(t);
    Process(t);
    if (t.type == TokenType::kEof) break;
  }
  // Leaves doc_ empty. The Run loop also ends on the end-of-file token even if done_ is not set.
  return std::move(doc_);
}

}  // namespace

Document Parse(std::string_view utf8) {
  std::string normalised;
  // The normalised copy is used only when NormaliseInput reports that it wrote one. Otherwise the
  // caller's bytes are read directly.
  std::string_view input = NormaliseInput(utf8, &normalised) ? std::string_view(normalised) : utf8;
  // The clone budget uses the original length, not the normalised one.
  TreeBuilder builder(input, utf8.size());
  return builder.Run();
}

Document ParseOwned(std::string&& utf8) {
  std::string input = std::move(utf8);
  const size_t size = input.size();
  // When in-place normalisation returns false, the string goes through Parse instead, which calls
  // NormaliseInput on it.
  if (!NormaliseInputInPlace(input)) return Parse(std::string_view(input));
  // The builder reads `input`, which lives until Run returns. The document has copied every string
  // it keeps.
  TreeBuilder builder(input, size);
  return builder.Run();
}

}  // namespace platform::html5
