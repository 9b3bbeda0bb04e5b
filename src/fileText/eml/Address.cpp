// The address grammar of mail headers: a small tokenizer (dot-atoms, atoms, quoted strings,
// specials) and mailbox lists with groups, read the simple way the reader has always read them.
#include <vector>

#include "fileText/eml/Decode.h"
#include "fileText/eml/Mail.h"
#include "util/Text.h"

namespace fileText::eml {
namespace {

using Tokens = std::vector<std::string_view>;

// Letters, digits and !#$%&'*+-/=?^_`{|}~; bytes of 0x80 and above too, so display names in
// raw UTF-8 read as words.
bool IsAtomChar(unsigned char c) {
  // Any byte of 0x80 or above counts as an atom character, so a UTF-8 display name such as "José"
  // reads as one token and is never rejected as unidentifiable.
  if (c >= 0x80) return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '/': case '=': case '?': case '^': case '_': case '`': case '{': case '|': case '}': case '~':
      return true;
    default:
      return false;
  }
}

// The dot and the double quote are specials too: a lone "." or a '"' with no closing quote becomes
// a token of one byte here.
bool IsSpecial(char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case ':': case ';':
    case '@': case ',': case '.': case '"':
      return true;
    default:
      return false;
  }
}

// Length of the token at the start of `rest`, the four kinds tried in order; 0 when none fits.
size_t TokenLength(std::string_view rest) {
  // The cast to unsigned char keeps bytes above 0x7F from turning negative before IsAtomChar
  // compares them.
  const auto at = [&](size_t i) { return static_cast<unsigned char>(rest[i]); };
  // Dots only continue a token begun by an atom character: "a.b.c" is one token of length 5, while
  // ".a" yields "." and then "a".
  if (IsAtomChar(at(0))) {
    size_t n = 1;
    while (n < rest.size() && (IsAtomChar(at(n)) || rest[n] == '.')) ++n;
    return n;  // a dot-atom when longer than one, else an atom
  }
  if (rest[0] == '"') {
    // The longest quoted string: it may end at any quote, and must end at the first one that
    // no backslash escapes.
    size_t lastQuote = 0;
    // Traced: for "a\"b" (quote, a, backslash, quote, b, quote) the quote at 3 follows a backslash
    // and is skipped, and the quote at 5 ends it with length 6; for "" the quote at 1 ends it with
    // length 2.
    for (size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] != '"') continue;
      lastQuote = i;
      if (rest[i - 1] != '\\' || i == 1) return i + 1;
    }
    // Every later quote was escaped, so the last quote seen closes the string.
    if (lastQuote > 0) return lastQuote + 1;
  }
  return IsSpecial(rest[0]) ? 1 : 0;
}

// Whitespace between tokens is dropped; a byte that starts no token, such as a backslash outside
// quotes, clears every token gathered so far and fails the whole value.
errorsXe::Error tokenize(std::string_view value, Tokens& tokens) {
  for (;;) {
    value = util::TrimSpace(value);
    if (value.empty()) return {};
    size_t n = TokenLength(value);
    if (n == 0) {
      tokens.clear();
      return errorsXe::Error::Plain("unidentifiable token");
    }
    tokens.push_back(value.substr(0, n));
    value.remove_prefix(n);
  }
}

// Tokens are joined with single spaces, so "John" "." "Smith" becomes "John . Smith", and the
// trailing space is trimmed off.
std::string JoinTrimmed(Tokens::const_iterator begin, Tokens::const_iterator end) {
  std::string out;
  for (auto it = begin; it != end; ++it) {
    out.append(*it);
    out.push_back(' ');
  }
  return std::string(util::TrimSpace(out));
}

errorsXe::Error parseSimpleAddr(const Tokens& tokens, MailboxAddr& box) {
  // The local part is exactly one token; the domain is all the rest, and with only two tokens it
  // is empty.
  if (tokens.size() < 2 || tokens[1] != "@") return errorsXe::Error::Plain("invalid simpleAddr");
  box.local = std::string(tokens[0]);
  box.domain = JoinTrimmed(tokens.begin() + 2, tokens.end());
  return {};
}

errorsXe::Error parseMailboxAddr(const Tokens& tokens, MailboxAddr& box) {
  // Angle form: the name is every token before the first "<", the address every token between it
  // and the final ">".
  if (!tokens.empty() && tokens.back() == ">") {
    auto open = std::find(tokens.begin(), tokens.end(), std::string_view("<"));
    if (open == tokens.end()) return errorsXe::Error::Plain("split token not found");
    box.name = JoinTrimmed(tokens.begin(), open);
    return parseSimpleAddr(Tokens(open + 1, tokens.end() - 1), box);
  }
  return parseSimpleAddr(tokens, box);
}

errorsXe::Error parseAddress(const Tokens& tokens, Address& out) {
  // A group is a list that ends in ";". Its members end at a "," or ";", and empty members are
  // skipped, so "List:;" is a group with no mailboxes.
  if (!tokens.empty() && tokens.back() == ";") {
    auto colon = std::find(tokens.begin(), tokens.end(), std::string_view(":"));
    if (colon == tokens.end()) return errorsXe::Error::Plain("split token not found");
    GroupAddr group;
    group.name = JoinTrimmed(tokens.begin(), colon);
    Tokens after(colon + 1, tokens.end());
    size_t start = 0;
    for (size_t i = 1; i < after.size(); ++i) {
      if (after[i] != "," && after[i] != ";") continue;
      Tokens member(after.begin() + static_cast<std::ptrdiff_t>(start), after.begin() + static_cast<std::ptrdiff_t>(i));
      start = i + 1;
      if (member.empty()) continue;
      MailboxAddr box;
      if (errorsXe::Error err = parseMailboxAddr(member, box)) return err;
      group.boxes.push_back(std::move(box));
    }
    out = std::move(group);
    return {};
  }
  MailboxAddr box;
  // The partly filled mailbox is stored even when parsing fails, together with the error.
  errorsXe::Error err = parseMailboxAddr(tokens, box);
  out = std::move(box);
  return err;
}

}  // namespace

std::string EmailOf(const Address& address) {
  return std::visit([](const auto& a) { return a.Email(); }, address);
}

std::string NameOf(const Address& address) {
  return std::visit([](const auto& a) { return a.Name(); }, address);
}

// Splits at each top-level ",". The bound i == tokens.size() flushes the last piece. The first
// failing piece stops the parse, and the addresses read before it stay in the list.
AddressListResult parseAddressList(std::string_view value) {
  AddressListResult result;
  Tokens tokens;
  if (errorsXe::Error err = tokenize(value, tokens)) {
    result.err = err;
    return result;
  }
  size_t start = 0;
  for (size_t i = 0; i <= tokens.size(); ++i) {
    if (i < tokens.size() && tokens[i] != ",") continue;
    Tokens piece(tokens.begin() + static_cast<std::ptrdiff_t>(start), tokens.begin() + static_cast<std::ptrdiff_t>(i));
    start = i + 1;
    if (piece.empty()) continue;
    Address address;
    if (errorsXe::Error err = parseAddress(piece, address)) {
      result.err = err;
      return result;
    }
    result.list.push_back(std::move(address));
  }
  return result;
}

std::string JoinAddress(const std::vector<Address>& addresses, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (i > 0) out.append(separator);
    const std::string name = NameOf(addresses[i]);
    std::string charset, encoding;
    // Only a UTF-8 encoded word with an encoding other than B or Q leaves out the name and writes
    // the bare email.
    if (IsEncodedWord(name, &charset, &encoding) && encoding != "B" && encoding != "b" && encoding != "Q" &&
        encoding != "q" && util::EqualFold(charset, "utf-8")) {
      out.append(EmailOf(addresses[i]));
      continue;
    }
    out.append(DecodeHeader(name).bytes);
    out.push_back('<');
    out.append(EmailOf(addresses[i]));
    out.push_back('>');
  }
  return out;
}

}  // namespace fileText::eml
