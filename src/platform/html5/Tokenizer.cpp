/*
 * Turns UTF-8 text into HTML tokens. NormaliseInput and NormaliseInputInPlace rewrite CR and CRLF
 * as LF; the copying form also replaces ill-formed UTF-8. Tokenizer::Next runs a state machine
 * over in_ from pos_, keeping state_ and the buffers of the tag, comment or doctype it is building
 * from one call to the next. Characters gather in text_. A finished tag, comment, doctype or end
 * of input is staged in pendingToken_ with pending_ set, and TakePending moves it out on the call
 * after the characters.
 */
#include "platform/html5/Tokenizer.h"

#include <cstring>

#include "platform/html5/Entities.h"

namespace platform::html5 {
namespace {

// Appended wherever a NUL or an ill-formed byte sequence is replaced.
constexpr char kReplacement[] = "\xEF\xBF\xBD";
// Above this many attributes on one tag, duplicates are found through a hash set.
constexpr size_t kLinearAttributeCheck = 16;
// Characters are handed to the tree builder in chunks of at most about this size.
constexpr size_t kTextChunk = 1 << 16;

// '\r' is not listed because the normalisers below rewrite CR as LF. These helpers test ASCII
// only, so bytes of 0x80 and above never match.
bool IsSpace(int c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }
bool IsAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsAlnum(int c) { return IsAlpha(c) || IsDigit(c); }
char Lower(int c) { return static_cast<char>(IsUpper(c) ? c + 32 : c); }

// Windows-1252 meanings of numeric references in 0x80..0x9F.
constexpr uint16_t kC1Replacements[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Length of a valid UTF-8 sequence at s (0 when invalid).
size_t ValidSequence(const unsigned char* s, size_t left) {
  unsigned char b = s[0];
  if (b < 0x80) return 1;
  // C0, C1, F5..FF, bare continuation bytes and sequences cut short by `left` all return 0.
  if (b >= 0xC2 && b <= 0xDF) return left >= 2 && (s[1] & 0xC0) == 0x80 ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (left < 3 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80) return 0;
    // E0 needs a second byte of at least A0 and F0 one of at least 90, which rules out overlong
    // forms. ED capped at 9F excludes surrogates, and F4 capped at 8F keeps the value at or below
    // U+10FFFF. Example: ED A0 80 returns 0.
    if (b == 0xE0 && s[1] < 0xA0) return 0;
    if (b == 0xED && s[1] > 0x9F) return 0;
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (left < 4 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80 || (s[3] & 0xC0) != 0x80)
      return 0;
    if (b == 0xF0 && s[1] < 0x90) return 0;
    if (b == 0xF4 && s[1] > 0x8F) return 0;
    return 4;
  }
  return 0;
}

// Length of the maximal invalid prefix to replace by one U+FFFD (WHATWG decoder behaviour).
size_t InvalidSequence(const unsigned char* s, size_t left) {
  unsigned char b = s[0];
  size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) need = 1;
  else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    // A byte that cannot start a sequence is replaced on its own.
    return 1;
  }
  // Counts the lead byte plus each following byte that fits its position, up to `need` of them.
  // Only the first continuation byte uses the narrowed lo/hi range. Example: E0 A0 41 gives 2, so
  // E0 A0 become one replacement and 41 stays 'A'; F0 80 gives 1. The result is at least 1, so the
  // caller always moves forward.
  size_t i = 1;
  for (; i <= need && i < left; ++i) {
    unsigned char c = s[i];
    if (c < lo || c > hi) break;
    lo = 0x80;
    hi = 0xBF;
  }
  return i;
}

}  // namespace

// Returns false and leaves *out untouched when `in` has no CR and is valid UTF-8, so the caller
// can use `in` as it is. Otherwise *out gets the normalised copy. The first loop finds the first
// byte that needs a change, so the clean prefix before it is copied in one append.
bool NormaliseInput(std::string_view in, std::string* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  size_t n = in.size();
  size_t i = 0;
  for (; i < n; ++i) {
    if (s[i] == '\r') break;
    if (s[i] >= 0x80) {
      size_t len = ValidSequence(s + i, n - i);
      if (len == 0) break;
      i += len - 1;
    }
  }
  if (i == n) return false;
  out->clear();
  // Only a hint: each replaced byte grows from one byte to three, while CRLF pairs shrink.
  out->reserve(n + 16);
  out->append(in.substr(0, i));
  while (i < n) {
    unsigned char b = s[i];
    // CRLF becomes one LF and a lone CR becomes LF, so "a\r\nb\rc" gives "a\nb\nc".
    if (b == '\r') {
      out->push_back('\n');
      i += (i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
    } else if (b < 0x80) {
      out->push_back(static_cast<char>(b));
      ++i;
    } else if (size_t len = ValidSequence(s + i, n - i)) {
      out->append(in.substr(i, len));
      i += len;
    } else {
      out->append(kReplacement);
      i += InvalidSequence(s + i, n - i);
    }
  }
  return true;
}

// Returns false with text unchanged when any sequence is ill-formed, leaving such input to
// NormaliseInput. The whole text is checked before anything is written. Otherwise it rewrites CRs
// in place and returns true, even when nothing changed. The write index never passes the read
// index, because each CR or CRLF yields one byte.
bool NormaliseInputInPlace(std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t firstCr = n;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '\r' && firstCr == n) firstCr = i;
    if (s[i] >= 0x80) {
      size_t len = ValidSequence(s + i, n - i);
      if (len == 0) return false;
      i += len - 1;
    }
  }
  // Bytes before the first CR are already in place. With no CR, firstCr is n, so the loop and the
  // resize do nothing.
  size_t out = firstCr;
  for (size_t i = firstCr; i < n;) {
    if (text[i] == '\r') {
      text[out++] = '\n';
      i += (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
    } else {
      text[out++] = text[i++];
    }
  }
  text.resize(out);
  return true;
}

// Encodes one code point as UTF-8 for values up to 0x10FFFF. CharacterReference brings numeric
// values into that range before calling.
void Tokenizer::AppendCodePoint(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Compares the input at pos_ with `word`, ignoring ASCII case, without moving pos_. Only the input
// is folded, so `word` must be lowercase. Requires pos_ <= in_.size(), because the size check
// subtracts unsigned values.
bool Tokenizer::StartsWithFold(std::string_view word) const {
  if (in_.size() - pos_ < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Lower(static_cast<unsigned char>(in_[pos_ + i])) != word[i]) return false;
  }
  return true;
}

// Resets the per-tag buffers, attrNames_ included, so duplicate checks never see names from an
// earlier tag.
void Tokenizer::StartTag(bool end) {
  isStartTag_ = !end;
  selfClosing_ = false;
  tagName_.clear();
  attrs_.clear();
  attrOpen_ = false;
  attrNames_.clear();
}

// Commits the attribute being built, unless it was marked a duplicate, and opens an empty one.
// attrs_ therefore holds every attribute except the open one, which EmitTag flushes.
void Tokenizer::StartAttribute() {
  if (attrOpen_ && !attrDuplicate_) {
    attrs_.push_back(TokenAttribute{std::move(attrName_), std::move(attrValue_), {}});
  }
  attrName_.clear();
  attrValue_.clear();
  attrOpen_ = true;
  attrDuplicate_ = false;
}

void Tokenizer::FinishAttributeName() {
  // Called when the name is complete: a second attribute of the same name is dropped.
  if (attrs_.size() < kLinearAttributeCheck) {
    for (const TokenAttribute& a : attrs_) {
      if (a.name == attrName_) {
        attrDuplicate_ = true;
        return;
      }
    }
    return;
  }
  // After kLinearAttributeCheck committed attributes, the set is filled once from attrs_ and then
  // gains each name as it completes. Duplicates never reach attrs_, so the set matches attrs_ plus
  // the open attribute.
  if (attrNames_.empty()) {
    for (const TokenAttribute& a : attrs_) attrNames_.insert(a.name);
  }
  if (!attrNames_.insert(attrName_).second) attrDuplicate_ = true;
}

bool Tokenizer::EmitTag() {
  // Flushes the last attribute into attrs_. StartAttribute leaves attrOpen_ set, so it is reset
  // here.
  if (attrOpen_) {
    StartAttribute();
    attrOpen_ = false;
  }
  Token& t = pendingToken_;
  t.type = isStartTag_ ? TokenType::kStartTag : TokenType::kEndTag;
  t.name = tagName_;
  t.selfClosing = selfClosing_;
  t.attributes.clear();
  // lastStartTag_ keeps the name of the latest start tag. Attributes parsed on an end tag are
  // dropped by the clear below.
  if (isStartTag_) {
    lastStartTag_ = tagName_;
    t.attributes.swap(attrs_);
  }
  attrs_.clear();
  // Staged rather than returned, so characters gathered before the tag go out first.
  pending_ = true;
  return true;
}

void Tokenizer::EmitComment() {
  Token& t = pendingToken_;
  t.type = TokenType::kComment;
  t.data = comment_;
  pending_ = true;
}

void Tokenizer::EmitDoctype() {
  Token& t = pendingToken_;
  t.type = TokenType::kDoctype;
  t.name = doctypeName_;
  t.hasName = dHasName_;
  t.hasPublic = dHasPublic_;
  t.hasSystem = dHasSystem_;
  t.publicId = publicId_;
  t.systemId = systemId_;
  t.forceQuirks = dQuirks_;
  pending_ = true;
}

// Called with pos_ just past '&', and writes to the attribute value or to text_. At the end of
// input, or when no letter, digit or '#' follows, only '&' is written and pos_ stays put, so the
// next character is read as usual.
void Tokenizer::CharacterReference(bool inAttribute) {
  std::string& out = inAttribute ? attrValue_ : text_;
  if (pos_ >= in_.size()) {
    out.push_back('&');
    return;
  }
  int c = static_cast<unsigned char>(in_[pos_]);
  if (IsAlnum(c)) {
    // Scans at most 32 letters and digits plus an optional ';', then takes the longest entity name
    // that is a prefix of them. Example: "&ampx" scans "ampx", matches the legacy "amp" with len
    // 3, writes its code point and leaves pos_ on 'x'.
    size_t start = pos_, end = pos_;
    while (end < in_.size() && end - start < 32 && IsAlnum(static_cast<unsigned char>(in_[end]))) ++end;
    if (end < in_.size() && in_[end] == ';') ++end;
    size_t len = 0;
    const NamedEntity* e = LongestEntityPrefix(in_.substr(start, end - start), &len);
    if (!e) {
      // Not a reference: the ampersand stays and the letters follow as ordinary text.
      out.push_back('&');
      return;
    }
    size_t after = start + len;
    // In an attribute, a match without ';' that is followed by '=' or by a letter or digit stays
    // literal text, so "&ampx" in a value keeps "&amp". in_[after - 1] is in range because len is
    // at least 1.
    if (inAttribute && in_[after - 1] != ';' && after < in_.size() &&
        (in_[after] == '=' || IsAlnum(static_cast<unsigned char>(in_[after])))) {
      out.push_back('&');
      out.append(in_.substr(start, len));
      pos_ = after;
      return;
    }
    AppendCodePoint(e->codePoints[0], out);
    if (e->codePoints[1]) AppendCodePoint(e->codePoints[1], out);
    pos_ = after;
    return;
  }
  if (c != '#') {
    out.push_back('&');
    return;
  }
  size_t p = pos_ + 1;
  bool hex = false;
  if (p < in_.size() && (in_[p] == 'x' || in_[p] == 'X')) {
    hex = true;
    ++p;
  }
  size_t digitsStart = p;
  uint32_t value = 0;
  while (p < in_.size()) {
    int d = static_cast<unsigned char>(in_[p]);
    uint32_t v;
    if (IsDigit(d)) v = d - '0';
    else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
    else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
    else break;
    // Saturating keeps long digit strings from overflowing: 0x110000 * 16 + 15 still fits in
    // uint32_t, and the next test pulls the value back, so "&#99999999999" ends at 0x110000.
    value = value * (hex ? 16 : 10) + v;
    if (value > 0x10FFFF) value = 0x110000;  // saturate: stays out of range
    ++p;
  }
  if (p == digitsStart) {
    // No digits: "&#" or "&#x" stays as text.
    out.push_back('&');
    out.append(in_.substr(pos_, p - pos_));
    pos_ = p;
    return;
  }
  if (p < in_.size() && in_[p] == ';') ++p;
  pos_ = p;
  // Zero, values above 0x10FFFF and surrogates become U+FFFD. 0x80..0x9F are looked up in
  // kC1Replacements, so &#150; is 0x96 and reads entry 0x16. Other values, control characters
  // included, are written as they are.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    value = 0xFFFD;
  } else if (value >= 0x80 && value <= 0x9F) {
    value = kC1Replacements[value - 0x80];
  }
  AppendCodePoint(value, out);
}

// The swap gives pendingToken_ the caller's old buffers, so their capacity is reused. Fields the
// token kind does not use keep whatever the caller's token held before. Characters and end of
// input carry only their type.
void Tokenizer::TakePending(Token& token) {
  // Swaps only what the token kind uses: tokens are handed out by the thousand.
  pending_ = false;
  Token& p = pendingToken_;
  token.type = p.type;
  switch (p.type) {
    case TokenType::kStartTag:
    case TokenType::kEndTag:
      token.name.swap(p.name);
      token.attributes.swap(p.attributes);
      token.selfClosing = p.selfClosing;
      break;
    case TokenType::kComment:
      token.data.swap(p.data);
      break;
    case TokenType::kDoctype:
      token.name.swap(p.name);
      token.publicId.swap(p.publicId);
      token.systemId.swap(p.systemId);
      token.hasName = p.hasName;
      token.hasPublic = p.hasPublic;
      token.hasSystem = p.hasSystem;
      token.forceQuirks = p.forceQuirks;
      break;
    default:
      break;
  }
}

// Produces one token per call. Characters gathered before a token are returned first, as
// kCharacters, and the staged token comes on the next call. Once the end-of-input token has been
// handed out, every later call returns kEof.
void Tokenizer::Next(Token& token) {
  if (pending_) {
    // Any characters before the pending token were handed out last time.
    text_.clear();
    TakePending(token);
    return;
  }
  text_.clear();
  if (eofEmitted_) {
    token.type = TokenType::kEof;
    return;
  }
  using S = TokenizerState;
  const size_t n = in_.size();
  auto appendRun = [&](const char* stops) {
    // Copies ordinary characters up to the next one the state cares about.
    size_t start = pos_;
    while (pos_ < n && !std::strchr(stops, in_[pos_])) ++pos_;
    text_.append(in_.data() + start, pos_ - start);
  };

  // Each pass runs one step of the state machine. The loop ends when a token is staged or, in the
  // text states listed, when text_ has reached kTextChunk. The size is only checked between steps,
  // so one run can take text_ well past it.
  while (!pending_) {
    if (text_.size() >= kTextChunk &&
        (state_ == S::kData || state_ == S::kRcdata || state_ == S::kRawtext ||
         state_ == S::kScriptData || state_ == S::kPlaintext || state_ == S::kCdataSection)) {
      break;
    }
    int c;
    switch (state_) {
      case S::kData:
        // strchr also stops at NUL, which the data state passes on as is.
        appendRun("<&");
        // A negative item marks the end of input. Here it stages the end-of-input token and sets
        // eofEmitted_, which the other text states do as well.
        c = Get();
        if (c == '&') CharacterReference(false);
        else if (c == '<') state_ = S::kTagOpen;
        else if (c == 0) text_.push_back('\0');
        else if (c < 0) { pendingToken_.type = TokenType::kEof; pending_ = true; eofEmitted_ = true; }
        break;
      case S::kRcdata:
        appendRun("<&");
        c = Get();
        if (c == '&') CharacterReference(false);
        else if (c == '<') state_ = S::kRcdataLessThan;
        else if (c == 0) text_.append(kReplacement);
        else if (c < 0) { pendingToken_.type = TokenType::kEof; pending_ = true; eofEmitted_ = true; }
        break;
      case S::kRawtext:
      case S::kScriptData:
        appendRun("<");
        c = Get();
        if (c == '<') state_ = state_ == S::kRawtext ? S::kRawtextLessThan : S::kScriptLessThan;
        else if (c == 0) text_.append(kReplacement);
        else if (c < 0) { pendingToken_.type = TokenType::kEof; pending_ = true; eofEmitted_ = true; }
        break;
      case S::kPlaintext:
        appendRun("");
        c = Get();
        if (c == 0) text_.append(kReplacement);
        else if (c < 0) { pendingToken_.type = TokenType::kEof; pending_ = true; eofEmitted_ = true; }
        break;
      case S::kTagOpen:
        c = Get();
        // A letter is put back so kTagName lowers and stores it. "<?" starts a bogus comment that
        // keeps the '?'. Any other '<' is literal text, and the character is read again in kData.
        if (c == '!') state_ = S::kMarkupDeclarationOpen;
        else if (c == '/') state_ = S::kEndTagOpen;
        else if (IsAlpha(c)) { StartTag(false); Unget(c); state_ = S::kTagName; }
        else if (c == '?') { comment_.clear(); Unget(c); state_ = S::kBogusComment; }
        else { text_.push_back('<'); Unget(c); state_ = S::kData; }
        break;
      case S::kEndTagOpen:
        c = Get();
        // "</>" is dropped entirely. At the end of input "</" becomes text. Any other character
        // that is not a letter starts a bogus comment.
        if (IsAlpha(c)) { StartTag(true); Unget(c); state_ = S::kTagName; }
        else if (c == '>') state_ = S::kData;
        else if (c < 0) text_.append("</");
        else { comment_.clear(); Unget(c); state_ = S::kBogusComment; }
        if (c < 0) state_ = S::kData;
        break;
      case S::kTagName:
        // At the end of input the half-built tag is dropped, and kData reads the end again and
        // stages it.
        c = Get();
        if (IsSpace(c)) state_ = S::kBeforeAttrName;
        else if (c == '/') state_ = S::kSelfClosingStartTag;
        else if (c == '>') { state_ = S::kData; EmitTag(); }
        else if (c == 0) tagName_.append(kReplacement);
        else if (c < 0) state_ = S::kData;  // tag dropped; EOF next round
        else tagName_.push_back(Lower(c));
        break;
      case S::kRcdataLessThan:
      case S::kRawtextLessThan: {
        bool rc = state_ == S::kRcdataLessThan;
        c = Get();
        if (c == '/') { tempBuffer_.clear(); state_ = rc ? S::kRcdataEndTagOpen : S::kRawtextEndTagOpen; }
        else { text_.push_back('<'); Unget(c); state_ = rc ? S::kRcdata : S::kRawtext; }
        break;
      }
      case S::kRcdataEndTagOpen:
      case S::kRawtextEndTagOpen:
      case S::kScriptEndTagOpen:
      case S::kScriptEscapedEndTagOpen: {
        // The four end-tag-open states share one body. `back` is the text state to return to and
        // `name` is the state that reads the tag name.
        S back = state_ == S::kRcdataEndTagOpen ? S::kRcdata
                 : state_ == S::kRawtextEndTagOpen ? S::kRawtext
                 : state_ == S::kScriptEndTagOpen ? S::kScriptData : S::kScriptEscaped;
        S name = state_ == S::kRcdataEndTagOpen ? S::kRcdataEndTagName
                 : state_ == S::kRawtextEndTagOpen ? S::kRawtextEndTagName
                 : state_ == S::kScriptEndTagOpen ? S::kScriptEndTagName : S::kScriptEscapedEndTagName;
        c = Get();
        if (IsAlpha(c)) { StartTag(true); Unget(c); state_ = name; }
        else { text_.append("</"); Unget(c); state_ = back; }
        break;
      }
      case S::kRcdataEndTagName:
      case S::kRawtextEndTagName:
      case S::kScriptEndTagName:
      case S::kScriptEscapedEndTagName: {
        S back = state_ == S::kRcdataEndTagName ? S::kRcdata
                 : state_ == S::kRawtextEndTagName ? S::kRawtext
                 : state_ == S::kScriptEndTagName ? S::kScriptData : S::kScriptEscaped;
        // Letters go lowercased into tagName_ and as typed into tempBuffer_. Only when
        // AppropriateEndTag returns true does a space, '/' or '>' finish the tag. Otherwise "</"
        // and tempBuffer_ are written back as text, so "</TitlX>" comes back as typed, and the
        // character is read again in the text state.
        c = Get();
        if (IsSpace(c) && AppropriateEndTag()) state_ = S::kBeforeAttrName;
        else if (c == '/' && AppropriateEndTag()) state_ = S::kSelfClosingStartTag;
        else if (c == '>' && AppropriateEndTag()) { state_ = S::kData; EmitTag(); }
        else if (IsAlpha(c)) { tagName_.push_back(Lower(c)); tempBuffer_.push_back(static_cast<char>(c)); }
        else {
          text_.append("</");
          text_.append(tempBuffer_);
          Unget(c);
          state_ = back;
        }
        break;
      }
      case S::kScriptLessThan:
        c = Get();
        // "</" may close the script. "<!" may open an escaped section, and both characters are
        // kept as script text.
        if (c == '/') { tempBuffer_.clear(); state_ = S::kScriptEndTagOpen; }
        else if (c == '!') { text_.append("<!"); state_ = S::kScriptEscapeStart; }
        else { text_.push_back('<'); Unget(c); state_ = S::kScriptData; }
        break;
      case S::kScriptEscapeStart:
      case S::kScriptEscapeStartDash:
        c = Get();
        // "<!-" moves to the dash state and "<!--" to kScriptEscapedDashDash. Any other character
        // is read again as script data.
        if (c == '-') {
          text_.push_back('-');
          state_ = state_ == S::kScriptEscapeStart ? S::kScriptEscapeStartDash : S::kScriptEscapedDashDash;
        } else {
          Unget(c);
          state_ = S::kScriptData;
        }
        break;
      case S::kScriptEscaped:
        // In escaped script text, "-->" returns to script data and the end of input goes to kData,
        // which stages it.
        appendRun("-<");
        c = Get();
        if (c == '-') { text_.push_back('-'); state_ = S::kScriptEscapedDash; }
        else if (c == '<') state_ = S::kScriptEscapedLessThan;
        else if (c == 0) text_.append(kReplacement);
        else if (c < 0) state_ = S::kData;
        break;
      case S::kScriptEscapedDash:
      case S::kScriptEscapedDashDash:
        c = Get();
        if (c == '-') { text_.push_back('-'); state_ = S::kScriptEscapedDashDash; }
        else if (c == '<') state_ = S::kScriptEscapedLessThan;
        else if (c == '>' && state_ == S::kScriptEscapedDashDash) { text_.push_back('>'); state_ = S::kScriptData; }
        else if (c == 0) { text_.append(kReplacement); state_ = S::kScriptEscaped; }
        else if (c < 0) state_ = S::kData;
        else { text_.push_back(static_cast<char>(c)); state_ = S::kScriptEscaped; }
        break;
      case S::kScriptEscapedLessThan:
        c = Get();
        // "</" may end the script. '<' followed by a letter may open a nested script tag, which
        // kScriptDoubleEscapeStart checks letter by letter.
        if (c == '/') { tempBuffer_.clear(); state_ = S::kScriptEscapedEndTagOpen; }
        else if (IsAlpha(c)) { tempBuffer_.clear(); text_.push_back('<'); Unget(c); state_ = S::kScriptDoubleEscapeStart; }
        else { text_.push_back('<'); Unget(c); state_ = S::kScriptEscaped; }
        break;
      case S::kScriptDoubleEscapeStart:
      case S::kScriptDoubleEscapeEnd: {
        bool start = state_ == S::kScriptDoubleEscapeStart;
        c = Get();
        // Letters gather lowercased in tempBuffer_ and as typed in text_. When a space, '/' or '>'
        // ends a word equal to "script", the start state enters double-escaped text and the end
        // state leaves it. So "<!--<script>" enters it, and a later "</script>" returns to escaped
        // text.
        if (IsSpace(c) || c == '/' || c == '>') {
          text_.push_back(static_cast<char>(c));
          bool isScript = tempBuffer_ == "script";
          if (start) state_ = isScript ? S::kScriptDoubleEscaped : S::kScriptEscaped;
          else state_ = isScript ? S::kScriptEscaped : S::kScriptDoubleEscaped;
        } else if (IsAlpha(c)) {
          tempBuffer_.push_back(Lower(c));
          text_.push_back(static_cast<char>(c));
        } else {
          Unget(c);
          state_ = start ? S::kScriptEscaped : S::kScriptDoubleEscaped;
        }
        break;
      }
      case S::kScriptDoubleEscaped:
        appendRun("-<");
        c = Get();
        if (c == '-') { text_.push_back('-'); state_ = S::kScriptDoubleEscapedDash; }
        else if (c == '<') { text_.push_back('<'); state_ = S::kScriptDoubleEscapedLessThan; }
        else if (c == 0) text_.append(kReplacement);
        else if (c < 0) state_ = S::kData;
        break;
      case S::kScriptDoubleEscapedDash:
      case S::kScriptDoubleEscapedDashDash:
        c = Get();
        if (c == '-') { text_.push_back('-'); state_ = S::kScriptDoubleEscapedDashDash; }
        else if (c == '<') { text_.push_back('<'); state_ = S::kScriptDoubleEscapedLessThan; }
        else if (c == '>' && state_ == S::kScriptDoubleEscapedDashDash) { text_.push_back('>'); state_ = S::kScriptData; }
        else if (c == 0) { text_.append(kReplacement); state_ = S::kScriptDoubleEscaped; }
        else if (c < 0) state_ = S::kData;
        else { text_.push_back(static_cast<char>(c)); state_ = S::kScriptDoubleEscaped; }
        break;
      case S::kScriptDoubleEscapedLessThan:
        c = Get();
        if (c == '/') { tempBuffer_.clear(); text_.push_back('/'); state_ = S::kScriptDoubleEscapeEnd; }
        else { Unget(c); state_ = S::kScriptDoubleEscaped; }
        break;
      case S::kBeforeAttrName:
        c = Get();
        if (IsSpace(c)) break;
        // '/', '>' and the end of input are read again in kAfterAttrName. A leading '=' becomes
        // part of the name, so "<a =x>" has an attribute named "=x".
        if (c == '/' || c == '>' || c < 0) { Unget(c); state_ = S::kAfterAttrName; break; }
        StartAttribute();
        if (c == '=') attrName_.push_back('=');
        else Unget(c);
        state_ = S::kAttrName;
        break;
      case S::kAttrName: {
        // One scan skips the bytes that go into the name unchanged. The byte that stops it is then
        // handled alone: uppercase is lowered, NUL is replaced, and quotes and '<' are appended as
        // they are.
        size_t start = pos_;
        while (pos_ < n) {
          char ch = in_[pos_];
          if (IsSpace(ch) || ch == '/' || ch == '>' || ch == '=' || ch == 0 || IsUpper(ch) ||
              ch == '"' || ch == '\'' || ch == '<') break;
          ++pos_;
        }
        attrName_.append(in_.data() + start, pos_ - start);
        c = Get();
        // FinishAttributeName runs whichever character ends the name, so the duplicate check
        // always sees the whole name.
        if (IsSpace(c) || c == '/' || c == '>' || c < 0) { FinishAttributeName(); Unget(c); state_ = S::kAfterAttrName; }
        else if (c == '=') { FinishAttributeName(); state_ = S::kBeforeAttrValue; }
        else if (c == 0) attrName_.append(kReplacement);
        else attrName_.push_back(Lower(c));
        break;
      }
      case S::kAfterAttrName:
        // A new name after a name with no '=' commits the previous attribute with an empty value.
        // The end of input drops the tag.
        c = Get();
        if (IsSpace(c)) break;
        if (c == '/') state_ = S::kSelfClosingStartTag;
        else if (c == '=') state_ = S::kBeforeAttrValue;
        else if (c == '>') { state_ = S::kData; EmitTag(); }
        else if (c < 0) state_ = S::kData;
        else { StartAttribute(); Unget(c); state_ = S::kAttrName; }
        break;
      case S::kBeforeAttrValue:
        c = Get();
        if (IsSpace(c)) break;
        if (c == '"') state_ = S::kAttrValueDouble;
        else if (c == '\'') state_ = S::kAttrValueSingle;
        else if (c == '>') { state_ = S::kData; EmitTag(); }
        else { Unget(c); state_ = S::kAttrValueUnquoted; }
        break;
      case S::kAttrValueDouble:
      case S::kAttrValueSingle: {
        char quote = state_ == S::kAttrValueDouble ? '"' : '\'';
        // The scan stops at the closing quote, '&' and NUL. At the end of input the tag is
        // dropped.
        size_t start = pos_;
        while (pos_ < n && in_[pos_] != quote && in_[pos_] != '&' && in_[pos_] != 0) ++pos_;
        attrValue_.append(in_.data() + start, pos_ - start);
        c = Get();
        if (c == quote) state_ = S::kAfterAttrValueQuoted;
        else if (c == '&') CharacterReference(true);
        else if (c == 0) attrValue_.append(kReplacement);
        else if (c < 0) state_ = S::kData;
        break;
      }
      case S::kAttrValueUnquoted:
        c = Get();
        if (IsSpace(c)) state_ = S::kBeforeAttrName;
        else if (c == '&') CharacterReference(true);
        else if (c == '>') { state_ = S::kData; EmitTag(); }
        else if (c == 0) attrValue_.append(kReplacement);
        else if (c < 0) state_ = S::kData;
        else attrValue_.push_back(static_cast<char>(c));
        break;
      case S::kAfterAttrValueQuoted:
        // A character right after the closing quote is read again as the start of a new name, so
        // a="1"b="2" gives two attributes.
        c = Get();
        if (IsSpace(c)) state_ = S::kBeforeAttrName;
        else if (c == '/') state_ = S::kSelfClosingStartTag;
        else if (c == '>') { state_ = S::kData; EmitTag(); }
        else if (c < 0) state_ = S::kData;
        else { Unget(c); state_ = S::kBeforeAttrName; }
        break;
      case S::kSelfClosingStartTag:
        c = Get();
        if (c == '>') { selfClosing_ = true; state_ = S::kData; EmitTag(); }
        else if (c < 0) state_ = S::kData;
        else { Unget(c); state_ = S::kBeforeAttrName; }
        break;
      case S::kBogusComment: {
        // Runs to '>' or to the end of input, and either one emits the comment. NUL is replaced.
        size_t start = pos_;
        while (pos_ < n && in_[pos_] != '>' && in_[pos_] != 0) ++pos_;
        comment_.append(in_.data() + start, pos_ - start);
        c = Get();
        if (c == '>') { state_ = S::kData; EmitComment(); }
        else if (c < 0) { state_ = S::kData; EmitComment(); }
        else comment_.append(kReplacement);
        break;
      }
      case S::kMarkupDeclarationOpen:
        // comment_ is cleared first. "doctype" is matched ignoring case, but "[CDATA[" must match
        // exactly. "[CDATA[" opens a CDATA section only while cdataAllowed_ is set; otherwise it
        // starts a bogus comment that begins with that text. Anything else is a bogus comment
        // starting right after "<!".
        comment_.clear();
        if (in_.substr(pos_, 2) == "--") {
          pos_ += 2;
          state_ = S::kCommentStart;
        } else if (StartsWithFold("doctype")) {
          pos_ += 7;
          state_ = S::kDoctype;
        } else if (in_.substr(pos_, 7) == "[CDATA[") {
          pos_ += 7;
          if (cdataAllowed_) {
            state_ = S::kCdataSection;
          } else {
            comment_ = "[CDATA[";
            state_ = S::kBogusComment;
          }
        } else {
          state_ = S::kBogusComment;
        }
        break;
      case S::kCommentStart:
        c = Get();
        if (c == '-') state_ = S::kCommentStartDash;
        else if (c == '>') { state_ = S::kData; EmitComment(); }
        else { Unget(c); state_ = S::kComment; }
        break;
      case S::kCommentStartDash:
        c = Get();
        if (c == '-') state_ = S::kCommentEnd;
        else if (c == '>') { state_ = S::kData; EmitComment(); }
        else if (c < 0) { state_ = S::kData; EmitComment(); }
        else { comment_.push_back('-'); Unget(c); state_ = S::kComment; }
        break;
      case S::kComment: {
        // Fast scan to the next '<', '-' or NUL. The end of input emits the comment as it stands.
        size_t start = pos_;
        while (pos_ < n && in_[pos_] != '<' && in_[pos_] != '-' && in_[pos_] != 0) ++pos_;
        comment_.append(in_.data() + start, pos_ - start);
        c = Get();
        if (c == '<') { comment_.push_back('<'); state_ = S::kCommentLessThan; }
        else if (c == '-') state_ = S::kCommentEndDash;
        else if (c == 0) comment_.append(kReplacement);
        else if (c < 0) { state_ = S::kData; EmitComment(); }
        break;
      }
      case S::kCommentLessThan:
        c = Get();
        // Tracks "<!--" inside a comment. "<!" is kept in comment_, and the dashes are passed to
        // the comment-end states, which write them back unless '>' ends the comment.
        if (c == '!') { comment_.push_back('!'); state_ = S::kCommentLessThanBang; }
        else if (c == '<') comment_.push_back('<');
        else { Unget(c); state_ = S::kComment; }
        break;
      case S::kCommentLessThanBang:
        c = Get();
        if (c == '-') state_ = S::kCommentLessThanBangDash;
        else { Unget(c); state_ = S::kComment; }
        break;
      case S::kCommentLessThanBangDash:
        c = Get();
        if (c == '-') state_ = S::kCommentLessThanBangDashDash;
        else { Unget(c); state_ = S::kCommentEndDash; }
        break;
      case S::kCommentLessThanBangDashDash:
        c = Get();
        Unget(c);
        state_ = S::kCommentEnd;
        break;
      case S::kCommentEndDash:
        c = Get();
        if (c == '-') state_ = S::kCommentEnd;
        else if (c < 0) { state_ = S::kData; EmitComment(); }
        else { comment_.push_back('-'); Unget(c); state_ = S::kComment; }
        break;
      case S::kCommentEnd:
        c = Get();
        // "--" followed by other text is kept, so "<!--a--b-->" gives "a--b". Each extra dash adds
        // one '-', and "--!" is kept unless '>' follows it.
        if (c == '>') { state_ = S::kData; EmitComment(); }
        else if (c == '!') state_ = S::kCommentEndBang;
        else if (c == '-') comment_.push_back('-');
        else if (c < 0) { state_ = S::kData; EmitComment(); }
        else { comment_.append("--"); Unget(c); state_ = S::kComment; }
        break;
      case S::kCommentEndBang:
        c = Get();
        if (c == '-') { comment_.append("--!"); state_ = S::kCommentEndDash; }
        else if (c == '>') { state_ = S::kData; EmitComment(); }
        else if (c < 0) { state_ = S::kData; EmitComment(); }
        else { comment_.append("--!"); Unget(c); state_ = S::kComment; }
        break;
      case S::kDoctype:
        // Entering kDoctype resets every doctype field, so nothing carries over from an earlier
        // doctype. A missing space, as in "<!DOCTYPEhtml>", is accepted, and the character is read
        // again as the start of the name.
        doctypeName_.clear();
        publicId_.clear();
        systemId_.clear();
        dHasName_ = dHasPublic_ = dHasSystem_ = dQuirks_ = false;
        c = Get();
        if (IsSpace(c)) state_ = S::kBeforeDoctypeName;
        else if (c < 0) { dQuirks_ = true; state_ = S::kData; EmitDoctype(); }
        else { Unget(c); state_ = S::kBeforeDoctypeName; }
        break;
      case S::kBeforeDoctypeName:
        c = Get();
        if (IsSpace(c)) break;
        if (c == '>') { dQuirks_ = true; state_ = S::kData; EmitDoctype(); }
        else if (c < 0) { dQuirks_ = true; state_ = S::kData; EmitDoctype(); }
        else {
          dHasName_ = true;
          if (c == 0) doctypeName_.append(kReplacement);
          else doctypeName_.push_back(Lower(c));
          state_ = S::kDoctypeName;
        }
        break;
      case S::kDoctypeName:
        c = Get();
        if (IsSpace(c)) state_ = S::kAfterDoctypeName;
        else if (c == '>') { state_ = S::kData; EmitDoctype(); }
        else if (c == 0) doctypeName_.append(kReplacement);
        else if (c < 0) { dQuirks_ = true; state_ = S::kData; EmitDoctype(); }
        else doctypeName_.push_back(Lower(c));
        break;
      case S::kAfterDoctypeName:
        c = Get();
        if (IsSpace(c)) break;
        if (c == '>') { state_ = S::kData; EmitDoctype(); }
        else if (c < 0) { dQuirks_ = true; state_ = S::kData; EmitDoctype(); }
        else {
          // The character is put back so StartsWithFold sees the whole keyword. Anything else
          // skips one character and makes the doctype bogus, with forceQuirks set.
          Unget(c);
          if (StartsWithFold("public")) { pos_ += 6; state_ = S::kAfterDoctypePublicKeyword; }
          else if (StartsWithFold("system")) { pos_ += 6; state_ = S::kAfterDoctypeSystemKeyword; }
          else { ++pos_; dQuirks_ = true; state_ = S::kBogusDoctype; }
        }
        break;
      case S::kAfterDoctypePublicKeyword:
      case S::kBeforeDoctypePublicId:
      case S::kAfterDoctypeSystemKeyword:
      case S::kBeforeDoctypeSystemId: {
        // Four states share one body: `pub` picks the identifier, and `keyword` tells the state
        // right after the keyword from the one after its spaces. A quote straight after the
        // keyword is still accepted. '>' or other text before an identifier sets forceQuirks.
        bool pub = state_ == S::kAfterDoctypePublicKeyword || state_ == S::kBeforeDoctypePublicId;
        bool keyword = state_ == S::kAfterDoctypePublicKeyword || state_ == S::kAfterDoctypeSystemKeyword;
        c = Get();
        if (IsSpace(c)) {
          if (keyword) state_ = pub ? S::kBeforeDoctypePublicId : S::kBeforeDoctypeSystemId;
        } else if (c == '"' || c == '\'') {
          if (pub) { dHasPublic_ = true; publicId_.clear(); state_ = c == '"' ? S::kDoctypePublicIdDouble : S::kDoctypePublicIdSingle; }
          else { dHasSystem_ = true; systemId_.clear(); state_ = c == '"' ? S::kDoctypeSystemIdDouble : S::kDoctypeSystemIdSingle; }
        } else if (c == '>') { dQuirks_ = true; state_ = S::kData; EmitDoctype(); }
        else if (c < 0) { dQuirks_ = true; state_ = S::kData; EmitDoctype(); }
        else { dQuirks_ = true; Unget(c); state_ = S::kBogusDoctype; }
        break;
      }
      case S::kDoctypePublicIdDouble:
      case S::kDoctypePublicIdSingle:
      case S::kDoctypeSystemIdDouble:
      case S::kDoctypeSystemIdSingle: {
        bool pub = state_ == S::kDoctypePublicIdDouble || state_ == S::kDoctypePublicIdSingle;
        char quote = (state_ == S::kDoctypePublicIdDouble || state_ == S::kDoctypeSystemIdDouble) ? '"' : '\'';
        std::string& id = pub ? publicId_ : systemId_;
        c = Get();
        if (c == quote) state_ = pub ? S::kAfterDoctypePublicId : S::kAfterDoctypeSystemId;
        else if (c == 0) id.append(kReplacement);
        else if (c == '>') { dQuirks_ = true; state_ = S::kData; EmitDoctype(); }
        else if (c < 0) { dQuirks_ = true; state_ = S::kData; EmitDoctype(); }
        else id.push_back(static_cast<char>(c));
        break;
      }
      case S::kAfterDoctypePublicId:
      case S::kBetweenDoctypePublicAndSystem: {
        c = Get();
        // A system identifier may follow the public one, with or without a space between them. '>'
        // ends the doctype without forcing quirks.
        if (IsSpace(c)) { state_ = S::kBetweenDoctypePublicAndSystem; break; }
        if (c == '>') { state_ = S::kData; EmitDoctype(); }
        else if (c == '"' || c == '\'') {
          dHasSystem_ = true;
          systemId_.clear();
          state_ = c == '"' ? S::kDoctypeSystemIdDouble : S::kDoctypeSystemIdSingle;
        } else if (c < 0) { dQuirks_ = true; state_ = S::kData; EmitDoctype(); }
        else { dQuirks_ = true; Unget(c); state_ = S::kBogusDoctype; }
        break;
      }
      case S::kAfterDoctypeSystemId:
        c = Get();
        if (IsSpace(c)) break;
        if (c == '>') { state_ = S::kData; EmitDoctype(); }
        else if (c < 0) { dQuirks_ = true; state_ = S::kData; EmitDoctype(); }
        else { Unget(c); state_ = S::kBogusDoctype; }  // not force-quirks
        break;
      case S::kBogusDoctype:
        c = Get();
        // Skips to '>' or the end of input. forceQuirks stays as it was on entry, which is false
        // when coming from kAfterDoctypeSystemId.
        if (c == '>' || c < 0) { state_ = S::kData; EmitDoctype(); }
        break;
      case S::kCdataSection: {
        size_t start = pos_;
        while (pos_ < n && in_[pos_] != ']') ++pos_;
        text_.append(in_.data() + start, pos_ - start);
        c = Get();
        if (c == ']') state_ = S::kCdataSectionBracket;
        else if (c < 0) state_ = S::kData;
        break;
      }
      case S::kCdataSectionBracket:
        c = Get();
        if (c == ']') state_ = S::kCdataSectionEnd;
        else { text_.push_back(']'); Unget(c); state_ = S::kCdataSection; }
        break;
      case S::kCdataSectionEnd:
        c = Get();
        // Each extra ']' before '>' adds one literal ']', so "a]]]>" gives "a]". Any other
        // character puts "]]" back as text.
        if (c == ']') text_.push_back(']');
        else if (c == '>') state_ = S::kData;
        else { text_.append("]]"); Unget(c); state_ = S::kCdataSection; }
        break;
    }
  }
  // Characters go out before the staged token, which stays pending for the next call. The loop
  // ends only with a token staged or text_ non-empty, so TakePending below always has a token.
  if (!text_.empty()) {
    token.type = TokenType::kCharacters;
    token.text = text_;
    return;
  }
  TakePending(token);
}

}  // namespace platform::html5
