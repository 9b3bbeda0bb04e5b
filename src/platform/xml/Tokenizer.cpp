/*
 * Splits XML text into start, end, character-data and other tokens, checking well-formedness,
 * UTF-8 and references as it goes while keeping every token's text as views into the input. It
 * works over either one whole string or a ByteSource read into a growing window; in the second
 * case Next rescans a token from a saved ScanStart after each Refill until it is known to be
 * complete. Open element names live in one string addressed by offsets in stack_, and namespace
 * bindings form a stack chained per prefix through innermost_, popped as elements close. Decoding
 * of references and line ends is deferred until AppendText or AppendValue is called, and only when
 * the scan flagged it as needed.
 */
#include "platform/xml/Tokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "util/Text.h"

namespace platform::xml {
namespace {

// Byte classes for the scanning loops. Plain bytes need no attention; everything else stops
// the loop.
enum : uint8_t { kPlain = 0, kLt, kAmp, kCr, kBracket, kQuote, kHigh, kBad };

// Control bytes other than tab and LF are illegal; CR gets its own class because it must be
// normalised to LF, and every byte from 0x80 up must be checked as UTF-8.
constexpr std::array<uint8_t, 256> MakeTable(bool attribute) {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kBad;
  t['\t'] = kPlain;
  t['\n'] = kPlain;
  t['\r'] = kCr;
  t['<'] = kLt;
  t['&'] = kAmp;
  // Quotes only matter inside attribute values, where the loop must find the closing one; ']' only
  // in text, where "]]>" is forbidden.
  if (attribute) {
    t['"'] = kQuote;
    t['\''] = kQuote;
  } else {
    t[']'] = kBracket;
  }
  for (int c = 0x80; c < 0x100; ++c) t[c] = kHigh;
  return t;
}
constexpr auto kTextClass = MakeTable(false);
constexpr auto kAttrClass = MakeTable(true);

// Name bytes: 1 may start a name, 2 may continue one, 3 non-ASCII (checked as UTF-8).
constexpr std::array<uint8_t, 256> MakeNameTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = 1;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = 1;
  t['_'] = 1;
  t[':'] = 1;
  for (int c = '0'; c <= '9'; ++c) t[c] = 2;
  t['-'] = 2;
  t['.'] = 2;
  // Class 0 marks bytes that can never appear in a name; ScanReference also relies on that to find
  // where an entity name ends.
  for (int c = 0x80; c < 0x100; ++c) t[c] = 3;
  return t;
}
constexpr auto kNameClass = MakeNameTable();

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Accepts the code points of the XML Char production: tab, LF, CR, and the ranges that leave out
// the other controls, the surrogates, and U+FFFE and U+FFFF.
inline bool IsXmlChar(uint32_t cp) {
  if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
  if (cp <= 0xD7FF) return true;
  if (cp < 0xE000) return false;
  if (cp <= 0xFFFD) return true;
  return cp >= 0x10000 && cp <= 0x10FFFF;
}

// Decodes one UTF-8 sequence starting with a byte >= 0x80; 0 length when invalid.
inline size_t DecodeUtf8(std::string_view s, size_t p, uint32_t& cp) {
  auto b = [&](size_t i) -> uint8_t { return static_cast<uint8_t>(s[i]); };
  uint8_t c = b(p);
  size_t left = s.size() - p;
  // Lead bytes C0 and C1 are excluded because they could only encode overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) {
    if (left < 2 || (b(p + 1) & 0xC0) != 0x80) return 0;
    cp = ((c & 0x1Fu) << 6) | (b(p + 1) & 0x3Fu);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3) return 0;
    uint8_t c1 = b(p + 1), c2 = b(p + 2);
    if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80) return 0;
    // These range checks on the second byte reject overlong three-byte forms (after E0),
    // surrogates (after ED), overlong four-byte forms (after F0) and values above U+10FFFF (after
    // F4).
    if (c == 0xE0 && c1 < 0xA0) return 0;
    if (c == 0xED && c1 > 0x9F) return 0;
    cp = ((c & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4) return 0;
    uint8_t c1 = b(p + 1), c2 = b(p + 2), c3 = b(p + 3);
    if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80 || (c3 & 0xC0) != 0x80) return 0;
    if (c == 0xF0 && c1 < 0x90) return 0;
    if (c == 0xF4 && c1 > 0x8F) return 0;
    cp = ((c & 0x07u) << 18) | ((c1 & 0x3Fu) << 12) | ((c2 & 0x3Fu) << 6) | (c3 & 0x3Fu);
    return 4;
  }
  return 0;
}

// Reads the reference at raw[p] == '&'; returns the code point and advances p past ';'.
// Only called on references the tokenizer has checked; anything else gives false.
bool DecodeReference(std::string_view raw, size_t& p, uint32_t& cp) {
  // A malformed reference makes the caller write a literal '&' and continue, so nothing is lost
  // even if an unchecked reference reaches here.
  size_t semi = raw.find(';', p);
  if (semi == std::string_view::npos) return false;
  std::string_view body = raw.substr(p + 1, semi - p - 1);
  if (!body.empty() && body[0] == '#') {
    uint32_t v = 0;
    bool hex = body.size() > 1 && body[1] == 'x';
    for (size_t i = hex ? 2 : 1; i < body.size(); ++i) {
      char c = body[i];
      uint32_t d;
      if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
      else if (hex && c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
      else return false;
      v = v * (hex ? 16 : 10) + d;
      // Stopping above U+10FFFF also keeps `v` from overflowing on a long run of digits.
      if (v > 0x10FFFF) return false;
    }
    cp = v;
  } else if (body == "lt") {
    cp = '<';
  } else if (body == "gt") {
    cp = '>';
  } else if (body == "amp") {
    cp = '&';
  } else if (body == "apos") {
    cp = '\'';
  } else if (body == "quot") {
    cp = '"';
  } else {
    return false;
  }
  p = semi + 1;
  return true;
}

// CDATA text gets only line-end normalisation: each CR or CRLF becomes one LF, so "a\r\nb" becomes
// "a\nb".
void AppendCdata(std::string_view raw, std::string& out) {
  size_t i = 0;
  while (i < raw.size()) {
    size_t cr = raw.find('\r', i);
    if (cr == std::string_view::npos) {
      out.append(raw.substr(i));
      return;
    }
    out.append(raw.substr(i, cr - i));
    out.push_back('\n');
    i = cr + 1;
    if (i < raw.size() && raw[i] == '\n') ++i;
  }
}

}  // namespace

// Copies runs free of '&' and CR in one append, then handles the stopping byte: CR or CRLF becomes
// LF, and a reference becomes its code point in UTF-8.
void AppendDecoded(std::string_view raw, std::string& out) {
  size_t i = 0;
  const size_t n = raw.size();
  while (i < n) {
    size_t j = i;
    while (j < n && raw[j] != '&' && raw[j] != '\r') ++j;
    out.append(raw.data() + i, j - i);
    if (j >= n) break;
    if (raw[j] == '\r') {
      out.push_back('\n');
      ++j;
      if (j < n && raw[j] == '\n') ++j;
    } else {
      uint32_t cp;
      size_t p = j;
      if (DecodeReference(raw, p, cp)) {
        util::AppendUtf8(out, static_cast<char32_t>(cp));
        j = p;
      } else {
        out.push_back('&');
        ++j;
      }
    }
    i = j;
  }
}

Tokenizer::Tokenizer(std::string_view input) : data_(input) {
  // The reservations only spare early reallocations; nesting beyond these sizes still works.
  stack_.reserve(64);
  attrs_.reserve(16);
}

Tokenizer::Tokenizer(ByteSource& source) : source_(&source), sourceDone_(false) {
  stack_.reserve(64);
  attrs_.reserve(16);
}

// innermost_ maps each prefix to the newest binding for it; the new binding records the one it
// hides in `shadowed`, so PopBinding can restore it. Prefix and URI are stored back to back in
// bindingText_ and addressed by offsets.
void Tokenizer::PushBinding(std::string_view prefix, std::string_view uri, size_t depth) {
  auto scope = innermost_.find(prefix);
  if (scope == innermost_.end()) scope = innermost_.emplace(prefix, kNoBinding).first;
  const size_t prefixBegin = bindingText_.size();
  bindingText_.append(prefix);
  const size_t uriBegin = bindingText_.size();
  bindingText_.append(uri);
  bindings_.push_back({prefixBegin, uriBegin, bindingText_.size(), depth, scope->second});
  scope->second = bindings_.size() - 1;
}

// Bindings must be popped newest first: the prefix is looked up before bindingText_ is cut back to
// where this binding's text began.
void Tokenizer::PopBinding() {
  const Binding& b = bindings_.back();
  auto scope = innermost_.find(std::string_view(bindingText_).substr(b.prefixBegin, b.uriBegin - b.prefixBegin));
  if (b.shadowed == kNoBinding) innermost_.erase(scope);
  else scope->second = b.shadowed;
  bindingText_.resize(b.prefixBegin);
  bindings_.pop_back();
}

// stack_ holds, for each open element, the offset in openNames_ where its name starts, so the
// innermost name runs from the last offset to the end.
std::string_view Tokenizer::OpenName() const { return std::string_view(openNames_).substr(stack_.back()); }

// Undoes a partial scan: bindings pushed by an attribute read since `start` are dropped and any
// error is cleared so the token can be scanned again.
void Tokenizer::Restore(const ScanStart& start) {
  pos_ = start.pos;
  while (bindings_.size() > start.bindings) PopBinding();
  sawDocType_ = start.sawDocType;
  started_ = start.started;
  attrs_.clear();
  err_ = errorsXe::Error();
}

// Bytes before `keep` are dropped unless ReadInner has pinned an earlier position; their newlines
// are counted first so error line numbers stay correct, and pos_ and pin_ shift down by the same
// amount.
void Tokenizer::Refill(size_t keep) {
  keep = std::min(keep, pin_);
  linesBefore_ += static_cast<size_t>(std::count(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(keep), '\n'));
  window_.erase(0, keep);
  consumed_ += keep;
  pos_ -= keep;
  if (pin_ != SIZE_MAX) pin_ -= keep;
  // Reading at least as many new bytes as the window already holds makes the window double, so a
  // long token needs only a logarithmic number of rescans.
  const size_t want = std::max<size_t>(window_.size(), 1);
  const size_t before = window_.size();
  while (!sourceDone_ && window_.size() - before < want) {
    if (auto err = source_->Read(window_, sourceDone_)) {
      sourceDone_ = true;
      err_ = std::move(err);
    }
  }
  // data_ views window_ again, since erase and Read may have moved its storage.
  data_ = window_;
}

bool Tokenizer::FailAt(size_t pos, std::string message) {
  // A bare "EOF" is the plain end-of-document signal, so it carries no line number.
  if (message == "EOF") {
    err_ = errorsXe::Error::Plain("EOF");
    return false;
  }
  size_t upto = std::min(pos, data_.size());
  // The line is one plus the newlines dropped from earlier windows plus those before `pos` in this
  // one.
  size_t line = 1 + linesBefore_ + static_cast<size_t>(std::count(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(upto), '\n'));
  err_ = errorsXe::Error::Plain("XML syntax error on line " + std::to_string(line) + ": " + message);
  return false;
}

bool Tokenizer::Fail(std::string message) { return FailAt(pos_, std::move(message)); }

bool Tokenizer::OtherToken(size_t end) {
  pos_ = end;
  kind_ = TokenKind::kOther;
  text_ = data_.substr(tokenBegin_, pos_ - tokenBegin_);
  return true;
}

const Attribute* Tokenizer::FindAttribute(std::string_view local) const {
  // Searching from the end returns the last attribute with that local name, whatever its prefix.
  for (size_t i = attrs_.size(); i-- > 0;)
    if (attrs_[i].local == local) return &attrs_[i];
  return nullptr;
}

const Attribute* Tokenizer::FindUnprefixed(std::string_view local) const {
  for (size_t i = attrs_.size(); i-- > 0;)
    if (attrs_[i].prefix.empty() && attrs_[i].local == local) return &attrs_[i];
  return nullptr;
}

std::string_view Tokenizer::NamespaceOf(std::string_view prefix) const {
  const auto scope = innermost_.find(prefix);
  if (scope == innermost_.end()) return {};
  const Binding& b = bindings_[scope->second];
  return std::string_view(bindingText_).substr(b.uriBegin, b.uriEnd - b.uriBegin);
}

void Tokenizer::AppendText(std::string& out) const {
  if (cdata_) AppendCdata(text_, out);
  else if (textNeedsDecode_) AppendDecoded(text_, out);
  else out.append(text_);
}

void Tokenizer::AppendValue(const Attribute& attr, std::string& out) {
  if (attr.needsDecode) AppendDecoded(attr.raw, out);
  else out.append(attr.raw);
}

std::string Tokenizer::Value(const Attribute& attr) {
  std::string out;
  AppendValue(attr, out);
  return out;
}

// A name with no colon, a leading colon or a trailing one has no prefix; otherwise the first colon
// splits it, so "a:b:c" gives prefix "a" and local "b:c".
void Tokenizer::SplitName(std::string_view name, std::string_view& prefix, std::string_view& local) const {
  size_t colon = name.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) {
    prefix = {};
    local = name;
  } else {
    prefix = name.substr(0, colon);
    local = name.substr(colon + 1);
  }
}

bool Tokenizer::ScanNonAscii(size_t& p) {
  uint32_t cp = 0;
  size_t len = DecodeUtf8(data_, p, cp);
  // The error is placed at the first byte of the bad sequence.
  if (len == 0) return FailAt(p, "invalid UTF-8");
  if (!IsXmlChar(cp)) return FailAt(p, "illegal character code U+" + std::to_string(cp));
  p += len;
  return true;
}

bool Tokenizer::ScanName(std::string_view& name) {
  size_t p = pos_;
  const size_t n = data_.size();
  if (p >= n) return FailAt(p, "unexpected EOF");
  uint8_t c = kNameClass[static_cast<uint8_t>(data_[p])];
  // Class 2 bytes (digits, '-', '.') may continue a name but not start one.
  if (c == 1) ++p;
  else if (c == 3) {
    if (!ScanNonAscii(p)) return false;
  } else {
    return FailAt(p, "invalid name");
  }
  while (p < n) {
    c = kNameClass[static_cast<uint8_t>(data_[p])];
    if (c == 1 || c == 2) ++p;
    else if (c == 3) {
      if (!ScanNonAscii(p)) return false;
    } else {
      break;
    }
  }
  name = data_.substr(pos_, p - pos_);
  pos_ = p;
  return true;
}

bool Tokenizer::ScanReference(size_t& p) {
  // data_[p] == '&'
  const size_t n = data_.size();
  size_t q = p + 1;
  if (q >= n) return FailAt(q, "unexpected EOF");
  if (data_[q] == '#') {
    ++q;
    bool hex = q < n && data_[q] == 'x';
    if (hex) ++q;
    uint32_t v = 0;
    size_t digits = 0;
    while (q < n) {
      char c = data_[q];
      uint32_t d;
      if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
      else if (hex && c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
      else break;
      // Once `v` passes U+10FFFF it stops growing, so it stays out of range without overflowing
      // and IsXmlChar rejects it below.
      if (v <= 0x10FFFF) v = v * (hex ? 16 : 10) + d;
      ++digits;
      ++q;
    }
    // Reaching the end while still in the digits counts as EOF, so a streaming caller can read
    // more and scan again.
    if (q >= n) return FailAt(q, "unexpected EOF");
    if (digits == 0 || data_[q] != ';') return FailAt(p, "invalid character reference");
    if (!IsXmlChar(v)) return FailAt(p, "invalid character reference");
    p = q + 1;
    return true;
  }
  size_t start = q;
  while (q < n && kNameClass[static_cast<uint8_t>(data_[q])] != 0 && data_[q] != ';') ++q;
  if (q >= n) return FailAt(q, "unexpected EOF");
  std::string_view name = data_.substr(start, q - start);
  // Only the five predefined entities are accepted; the message says whether the semicolon was
  // missing.
  if (data_[q] != ';' || !(name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot"))
    return FailAt(p, "invalid character entity &" + std::string(name) + (data_[q] == ';' ? ";" : " (no semicolon)"));
  p = q + 1;
  return true;
}

bool Tokenizer::ScanChars(size_t from, size_t to) {
  size_t p = from;
  while (p < to) {
    uint8_t c = static_cast<uint8_t>(data_[p]);
    if (c >= 0x80) {
      if (!ScanNonAscii(p)) return false;
      continue;
    }
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return FailAt(p, "illegal character code U+" + std::to_string(c));
    ++p;
  }
  return true;
}

bool Tokenizer::Next() {
  if (err_) return false;
  // Over a whole string nothing more can arrive, so one scan settles the token.
  if (!source_) return Scan();
  // A token is scanned again, in a longer window, while it fails or its text runs to the end of
  // the window before the source is done: its end may lie in bytes not read yet.
  ScanStart start{pos_, bindings_.size(), sawDocType_, started_};
  for (;;) {
    // The byte order mark and the declaration are only recognised at the very start.
    constexpr size_t kDeclarationStart = 9;
    // Nine bytes cover a byte order mark, "<?xml" and the space after it, so the start is not
    // examined until they are present or the source has ended.
    const bool needMore = !sourceDone_ && !started_ && window_.size() < kDeclarationStart;
    if (!needMore) {
      const bool scanned = Scan();
      // Character data that reaches the window's end may continue in unread bytes, so it is not
      // returned until more is read or the source is done.
      const bool textMayGoOn = scanned && kind_ == TokenKind::kCharData && !cdata_ && pos_ == data_.size();
      if (sourceDone_ || (scanned && !textMayGoOn)) return scanned;
      // A failure or an unfinished token is rolled back and scanned again after the refill; only
      // at the source's end is a failure final.
      Restore(start);
    }
    Refill(pos_);
    if (err_) return false;  // the source failed
    // Refill shifted pos_ down, so the saved start must follow it.
    start.pos = pos_;
  }
}

bool Tokenizer::Scan() {
  selfClosing_ = false;
  cdata_ = false;
  // A self-closing element yields its end token on the next call without consuming any bytes.
  if (pendingEnd_) {
    pendingEnd_ = false;
    tokenBegin_ = pos_;
    PopEnd(qname_);
    return true;
  }
  if (!started_) {
    started_ = true;
    if (data_.size() >= 3 && data_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    // The declaration is only recognised when "<?xml" is followed by white space, so a target such
    // as "xml-stylesheet" is scanned as an ordinary processing instruction.
    if (data_.size() - pos_ >= 6 && data_.substr(pos_, 5) == "<?xml" && IsSpace(data_[pos_ + 5])) {
      tokenBegin_ = pos_;
      return XmlDeclaration();
    }
  }
  tokenBegin_ = pos_;
  if (pos_ >= data_.size()) {
    // Ending with elements still open is a syntax error; ending after the root closed is the plain
    // EOF signal.
    if (!stack_.empty()) return Fail("unexpected EOF");
    return Fail("EOF");
  }
  if (data_[pos_] != '<') return CharData();
  if (pos_ + 1 >= data_.size()) return FailAt(pos_ + 1, "unexpected EOF");
  switch (data_[pos_ + 1]) {
    case '/':
      return EndTag();
    case '?':
      return ProcessingInstruction();
    case '!':
      return Markup();
    default:
      return StartTag();
  }
}

void Tokenizer::PopEnd(std::string_view name) {
  kind_ = TokenKind::kEnd;
  qname_ = name;
  SplitName(qname_, prefix_, local_);
  openNames_.resize(stack_.back());
  stack_.pop_back();
  while (!bindings_.empty() && bindings_.back().depth > stack_.size()) PopBinding();
}

bool Tokenizer::XmlDeclaration() {
  const size_t n = data_.size();
  size_t p = pos_ + 5;
  auto skipSpace = [&]() {
    size_t s = p;
    while (p < n && IsSpace(data_[p])) ++p;
    return p > s;
  };
  // One pseudo-attribute: name = "value".
  auto pseudo = [&](std::string_view want, std::string_view& value) -> bool {
    // A pseudo-attribute that does not fully match puts `p` back, letting the caller decide
    // whether its absence is an error.
    size_t save = p;
    if (data_.substr(p, want.size()) != want) return false;
    p += want.size();
    skipSpace();
    if (p >= n || data_[p] != '=') {
      p = save;
      return false;
    }
    ++p;
    skipSpace();
    if (p >= n || (data_[p] != '"' && data_[p] != '\'')) {
      p = save;
      return false;
    }
    char q = data_[p++];
    size_t end = data_.find(q, p);
    if (end == std::string_view::npos) {
      p = save;
      return false;
    }
    value = data_.substr(p, end - p);
    p = end + 1;
    return true;
  };
  std::string_view version, encoding, standalone;
  skipSpace();
  if (!pseudo("version", version)) return FailAt(p, "bad XML declaration");
  if (!std::all_of(version.begin(), version.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '-';
      }))
    return FailAt(p, "bad XML declaration");
  // Encoding and standalone are optional, but each needs white space before it.
  bool space = skipSpace();
  if (space && pseudo("encoding", encoding)) {
    bool okName = !encoding.empty() && ((encoding[0] >= 'a' && encoding[0] <= 'z') || (encoding[0] >= 'A' && encoding[0] <= 'Z'));
    for (char c : encoding)
      okName = okName && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-');
    if (!okName) return FailAt(p, "bad XML declaration");
    // The comparison ignores case, so "UTF-8" and "utf-8" both pass.
    if (!util::EqualFold(encoding, "utf-8"))
      return FailAt(p, "encoding \"" + std::string(encoding) + "\" declared but only UTF-8 is read");
    space = skipSpace();
  }
  if (space && pseudo("standalone", standalone)) {
    if (standalone != "yes" && standalone != "no") return FailAt(p, "bad XML declaration");
    skipSpace();
  }
  // Two bytes are needed for the closing "?>".
  if (p + 1 >= n) return FailAt(n, "unexpected EOF");
  if (data_[p] != '?' || data_[p + 1] != '>') return FailAt(p, "bad XML declaration");
  return OtherToken(p + 2);
}

bool Tokenizer::StartTag() {
  const size_t n = data_.size();
  // Only one root element is allowed; any start tag after it has closed is an error.
  if (stack_.empty() && sawRoot_) return Fail("content after the root element");
  pos_ += 1;
  std::string_view name;
  if (!ScanName(name)) return false;
  attrs_.clear();
  // Namespace declarations are bound at the depth the new element will have, so they already apply
  // to the element's own name and attributes.
  const size_t newDepth = stack_.size() + 1;
  for (;;) {
    size_t p = pos_;
    while (p < n && IsSpace(data_[p])) ++p;
    bool space = p > pos_;
    pos_ = p;
    if (p >= n) return FailAt(p, "unexpected EOF");
    char c = data_[p];
    if (c == '>') {
      pos_ = p + 1;
      break;
    }
    if (c == '/') {
      if (p + 1 >= n) return FailAt(p + 1, "unexpected EOF");
      if (data_[p + 1] != '>') return FailAt(p, "expected /> in element");
      pos_ = p + 2;
      selfClosing_ = true;
      break;
    }
    // Each attribute must be separated from what precedes it by white space, so `<a b="1"c="2">`
    // fails here.
    if (!space) return FailAt(p, "expected space before attribute");
    Attribute a;
    if (!ScanName(a.qname)) return false;
    p = pos_;
    while (p < n && IsSpace(data_[p])) ++p;
    if (p >= n) return FailAt(p, "unexpected EOF");
    if (data_[p] != '=') return FailAt(p, "attribute name without = in element");
    ++p;
    while (p < n && IsSpace(data_[p])) ++p;
    if (p >= n) return FailAt(p, "unexpected EOF");
    char quote = data_[p];
    if (quote != '"' && quote != '\'') return FailAt(p, "unquoted or missing attribute value in element");
    size_t vstart = ++p;
    for (;;) {
      while (p < n && kAttrClass[static_cast<uint8_t>(data_[p])] == kPlain) ++p;
      if (p >= n) return FailAt(p, "unexpected EOF");
      uint8_t k = kAttrClass[static_cast<uint8_t>(data_[p])];
      if (k == kQuote) {
        // The other quote character is ordinary value text; only the opening one ends the value.
        if (data_[p] == quote) break;
        ++p;
      } else if (k == kAmp) {
        a.needsDecode = true;
        if (!ScanReference(p)) return false;
      } else if (k == kCr) {
        a.needsDecode = true;
        ++p;
      } else if (k == kHigh) {
        if (!ScanNonAscii(p)) return false;
      } else if (k == kLt) {
        return FailAt(p, "unescaped < inside quoted string");
      } else {
        return FailAt(p, "illegal character code U+" + std::to_string(static_cast<uint8_t>(data_[p])));
      }
    }
    a.raw = data_.substr(vstart, p - vstart);
    pos_ = p + 1;
    SplitName(a.qname, a.prefix, a.local);
    // "xmlns" binds the default namespace (empty prefix) and "xmlns:p" binds p; the raw value is
    // stored, so references in it are not decoded.
    if (a.qname == "xmlns") PushBinding(std::string_view(), a.raw, newDepth);
    else if (a.prefix == "xmlns") PushBinding(a.local, a.raw, newDepth);
    attrs_.push_back(a);
  }
  // The depth limit is checked only after the whole tag has been read.
  if (stack_.size() >= kMaxDepth) return Fail("elements nested deeper than " + std::to_string(kMaxDepth));
  stack_.push_back(openNames_.size());
  openNames_.append(name);
  sawRoot_ = true;
  kind_ = TokenKind::kStart;
  qname_ = name;
  SplitName(name, prefix_, local_);
  pendingEnd_ = selfClosing_;
  return true;
}

bool Tokenizer::EndTag() {
  const size_t n = data_.size();
  pos_ += 2;
  std::string_view name;
  if (!ScanName(name)) return false;
  size_t p = pos_;
  while (p < n && IsSpace(data_[p])) ++p;
  if (p >= n) return FailAt(p, "unexpected EOF");
  // White space may stand between the name and '>', nothing else.
  if (data_[p] != '>') return FailAt(p, "invalid characters between </" + std::string(name) + " and >");
  if (stack_.empty()) return FailAt(tokenBegin_, "unexpected end element </" + std::string(name) + ">");
  // An end tag must match the innermost open element by its full qualified name.
  if (OpenName() != name)
    return FailAt(tokenBegin_, "element <" + std::string(OpenName()) + "> closed by </" + std::string(name) + ">");
  pos_ = p + 1;
  PopEnd(name);
  return true;
}

bool Tokenizer::ProcessingInstruction() {
  const size_t n = data_.size();
  pos_ += 2;
  std::string_view target;
  if (!ScanName(target)) return false;
  // Any target equal to "xml" in any case is reserved; a declaration would only be accepted at the
  // start.
  if (util::EqualFold(target, "xml")) return FailAt(tokenBegin_, "XML declaration not at the start of the document");
  size_t p = pos_;
  size_t end;
  // "<?target?>" with nothing after the target is allowed without a space.
  if (p + 1 < n && data_[p] == '?' && data_[p + 1] == '>') {
    end = p;
  } else {
    if (p >= n) return FailAt(p, "unexpected EOF");
    if (!IsSpace(data_[p])) return FailAt(p, "expected space after processing instruction target");
    end = data_.find("?>", p);
    if (end == std::string_view::npos) return FailAt(n, "unexpected EOF");
    if (!ScanChars(p, end)) return false;
  }
  return OtherToken(end + 2);
}

bool Tokenizer::Markup() {
  const size_t n = data_.size();
  std::string_view rest = data_.substr(pos_);
  if (rest.size() >= 4 && rest.substr(0, 4) == "<!--") {
    size_t p = pos_ + 4;
    size_t dash = data_.find("--", p);
    if (dash == std::string_view::npos) return FailAt(n, "unexpected EOF");
    if (dash + 2 >= n) return FailAt(n, "unexpected EOF");
    // The first "--" after the opening must be the start of "-->", because a comment may not
    // contain "--".
    if (data_[dash + 2] != '>') return FailAt(dash, "invalid sequence \"--\" not allowed in comments");
    if (!ScanChars(p, dash)) return false;
    return OtherToken(dash + 3);
  }
  if (rest.size() >= 9 && rest.substr(0, 9) == "<![CDATA[") {
    if (stack_.empty()) return Fail("CDATA section outside the root element");
    size_t p = pos_ + 9;
    size_t end = data_.find("]]>", p);
    if (end == std::string_view::npos) return FailAt(n, "unexpected EOF");
    if (!ScanChars(p, end)) return false;
    pos_ = end + 3;
    kind_ = TokenKind::kCharData;
    text_ = data_.substr(p, end - p);
    cdata_ = true;
    return true;
  }
  if (rest.size() >= 9 && rest.substr(0, 9) == "<!DOCTYPE") {
    if (sawRoot_ || sawDocType_) return Fail("misplaced document type declaration");
    sawDocType_ = true;
    return SkipDocType();
  }
  // A window ending inside one of the known openings is reported as EOF rather than as invalid
  // markup.
  if (rest.size() < 9 && (std::string_view("<!DOCTYPE").substr(0, rest.size()) == rest ||
                          std::string_view("<![CDATA[").substr(0, rest.size()) == rest ||
                          std::string_view("<!--").substr(0, std::min<size_t>(rest.size(), 4)) == rest))
    return FailAt(n, "unexpected EOF");
  return Fail("invalid markup after <!");
}

// Quoted strings, comments and processing instructions in the internal subset are skipped whole so
// that a ']' or '>' inside them does not end the subset or the declaration.
bool Tokenizer::SkipDocType() {
  // The document type is skipped, its internal subset included; entities it declares are
  // never expanded, so references to them stay errors.
  const size_t n = data_.size();
  size_t p = pos_ + 9;
  if (p >= n) return FailAt(n, "unexpected EOF");
  if (!IsSpace(data_[p])) return FailAt(p, "expected space after <!DOCTYPE");
  auto skipQuoted = [&]() -> bool {
    char q = data_[p];
    size_t end = data_.find(q, p + 1);
    if (end == std::string_view::npos) return false;
    p = end + 1;
    return true;
  };
  while (p < n) {
    char c = data_[p];
    if (c == '"' || c == '\'') {
      if (!skipQuoted()) return FailAt(n, "unexpected EOF");
    } else if (c == '[') {
      ++p;
      for (;;) {
        if (p >= n) return FailAt(n, "unexpected EOF");
        char d = data_[p];
        if (d == ']') {
          ++p;
          break;
        }
        if (d == '"' || d == '\'') {
          if (!skipQuoted()) return FailAt(n, "unexpected EOF");
        } else if (data_.compare(p, 4, "<!--") == 0) {
          size_t end = data_.find("-->", p + 4);
          if (end == std::string_view::npos) return FailAt(n, "unexpected EOF");
          p = end + 3;
        } else if (data_.compare(p, 2, "<?") == 0) {
          size_t end = data_.find("?>", p + 2);
          if (end == std::string_view::npos) return FailAt(n, "unexpected EOF");
          p = end + 2;
        } else {
          ++p;
        }
      }
    } else if (c == '>') {
      // The characters of the whole declaration are checked only once its end is found.
      if (!ScanChars(pos_, p)) return false;
      return OtherToken(p + 1);
    } else if (c == '<') {
      return FailAt(p, "invalid document type declaration");
    } else {
      ++p;
    }
  }
  return FailAt(n, "unexpected EOF");
}

bool Tokenizer::CharData() {
  const size_t n = data_.size();
  size_t p = pos_;
  // Between top-level constructs only white space is allowed; the token still reports it, with CRs
  // marked for normalisation.
  if (stack_.empty()) {
    // Outside the root only white space may stand.
    while (p < n && IsSpace(data_[p])) ++p;
    if (p < n && data_[p] != '<') return FailAt(p, sawRoot_ ? "content after the root element" : "content before the root element");
    text_ = data_.substr(pos_, p - pos_);
    textNeedsDecode_ = text_.find('\r') != std::string_view::npos;
    pos_ = p;
    kind_ = TokenKind::kCharData;
    return true;
  }
  bool decode = false;
  for (;;) {
    while (p < n && kTextClass[static_cast<uint8_t>(data_[p])] == kPlain) ++p;
    // Text ends at '<' or at the end of the data; in streaming mode Next decides whether to read
    // further.
    if (p >= n) break;
    uint8_t k = kTextClass[static_cast<uint8_t>(data_[p])];
    if (k == kLt) break;
    switch (k) {
      case kAmp:
        decode = true;
        if (!ScanReference(p)) return false;
        break;
      case kCr:
        decode = true;
        ++p;
        break;
      case kBracket:
        // A lone ']' is ordinary text; only the full "]]>" is rejected.
        if (data_.compare(p, 3, "]]>") == 0) return FailAt(p, "unescaped ]]> not in CDATA section");
        ++p;
        break;
      case kHigh:
        if (!ScanNonAscii(p)) return false;
        break;
      default:
        return FailAt(p, "illegal character code U+" + std::to_string(static_cast<uint8_t>(data_[p])));
    }
  }
  text_ = data_.substr(pos_, p - pos_);
  textNeedsDecode_ = decode;
  pos_ = p;
  kind_ = TokenKind::kCharData;
  return true;
}

errorsXe::Error Tokenizer::ReadOwnText(std::string& out) {
  if (err_) return err_;
  if (kind_ != TokenKind::kStart) return errorsXe::Error::Plain("xml: not at a start element");
  // Only text directly inside this element is collected; text in nested elements is passed over.
  // The end token that closes this element leaves depth one below `d`.
  const size_t d = depth();
  while (Next()) {
    if (kind_ == TokenKind::kCharData) {
      if (depth() == d) AppendText(out);
    } else if (kind_ == TokenKind::kEnd && depth() + 1 == d) {
      return {};
    }
  }
  return err_;
}

errorsXe::Error Tokenizer::ReadInner(std::string_view& inner) {
  if (err_) return err_;
  if (kind_ != TokenKind::kStart) return errorsXe::Error::Plain("xml: not at a start element");
  const size_t d = depth();
  const bool empty = selfClosing_;
  // While pinned, Refill keeps every byte from here on, so the inner text can be returned as one
  // view into the window.
  pin_ = pos_;  // a window moving on keeps the inner bytes
  while (Next()) {
    if (kind_ == TokenKind::kEnd && depth() + 1 == d) {
      // The inner text runs from just after the start tag to the first byte of its end tag; a
      // self-closing element has none.
      inner = empty ? std::string_view() : data_.substr(pin_, tokenBegin_ - pin_);
      pin_ = SIZE_MAX;
      return {};
    }
  }
  // On failure the pin is released as well, so later refills can drop bytes again.
  pin_ = SIZE_MAX;
  return err_;
}

// Consumes tokens up to and including the end of the current element, nested content included.
errorsXe::Error Tokenizer::Skip() {
  if (err_) return err_;
  if (kind_ != TokenKind::kStart) return errorsXe::Error::Plain("xml: not at a start element");
  const size_t d = depth();
  while (Next())
    if (kind_ == TokenKind::kEnd && depth() + 1 == d) return {};
  return err_;
}

}  // namespace platform::xml
