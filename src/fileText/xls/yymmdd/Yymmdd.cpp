/*
 * Turns a spreadsheet date and time format into a token list once, then prints moments from that
 * list. The Lexer scans the text up to the first ';'. It merges neighbouring literal characters
 * into one token and turns letter runs, AM/PM markers, bracketed elapsed codes and fractions into
 * typed tokens. A last pass turns short month runs into minutes when the fields around them call
 * for it. Pattern keeps the tokens and whether any AM/PM marker occurs, and Format walks the
 * tokens once per moment, appending each field through AppendNumber or a name table.
 */
#include "fileText/xls/yymmdd/Yymmdd.h"

#include <cstdlib>
#include <vector>

#include "util/Text.h"

namespace fileText::xls::yymmdd {

namespace {

using Kind = Pattern::Kind;
using Token = Pattern::Token;

// Lowers ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text side is folded, so `word` must already be lower case; callers pass pos below the
// text size, which keeps the subtraction from wrapping.
bool StartsWithFold(std::string_view text, size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (Lower(text[pos + k]) != word[k]) return false;
  return true;
}

// The byte length of the UTF-8 character at `pos` (1 for an invalid byte).
size_t CharLength(std::string_view text, size_t pos) {
  size_t next = pos;
  util::NextCodePoint(text, next);
  return next - pos;
}

// Literals, AM/PM markers and fractions are see-through when resolveMinutes looks for a
// neighbouring field; every other kind counts, including the elapsed kinds and kMinute.
bool IsDateKind(Kind k) { return k != Kind::kLiteral && k != Kind::kAmPm && k != Kind::kFraction; }

class Lexer {
 public:
  explicit Lexer(std::string_view format) : f_(format) {}

  // Example: "hh:mm AM/PM" lexes to Hour(2), Literal ":", Month(2), Literal " ", AmPm(5), and
  // resolveMinutes then makes the Month a Minute because the nearest field before it is an hour.
  std::vector<Token> Run() {
    while (pos_ < f_.size()) {
      const char c = f_[pos_];
      const char lc = Lower(c);
      if (c == ';') break;  // only the first section
      if (c == '"') {
        // A quote that is never closed takes the rest of the format as literal text.
        const size_t close = f_.find('"', pos_ + 1);
        const size_t end = close == std::string_view::npos ? f_.size() : close;
        literal(f_.substr(pos_ + 1, end - pos_ - 1));
        pos_ = close == std::string_view::npos ? f_.size() : close + 1;
      } else if (c == '\\') {
        // A backslash at the very end adds nothing.
        ++pos_;
        if (pos_ < f_.size()) {
          const size_t n = CharLength(f_, pos_);
          literal(f_.substr(pos_, n));
          pos_ += n;
        }
      } else if (c == '_' || c == '*') {
        // The character after '_' or '*' is consumed whole even when it is multi-byte; '_' leaves
        // one space in its place and '*' leaves nothing.
        ++pos_;
        if (pos_ < f_.size()) pos_ += CharLength(f_, pos_);
        if (c == '_') literal(" ");
      } else if (c == '[') {
        bracket();
      } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
        size_t run = 0;
        while (pos_ + run < f_.size() && Lower(f_[pos_ + run]) == lc) ++run;
        pos_ += run;
        push(lc == 'y' ? Kind::kYear : lc == 'm' ? Kind::kMonth : lc == 'd' ? Kind::kDay : lc == 'h' ? Kind::kHour : Kind::kSecond, run);
      } else if (lc == 'a' && StartsWithFold(f_, pos_, "am/pm")) {
        Token t{Kind::kAmPm, 5, std::string(f_.substr(pos_, 5))};
        tokens_.push_back(t);
        pos_ += 5;
      } else if (lc == 'a' && StartsWithFold(f_, pos_, "a/p")) {
        Token t{Kind::kAmPm, 3, std::string(f_.substr(pos_, 3))};
        tokens_.push_back(t);
        pos_ += 3;
      } else if (c == '.' && afterSeconds() && pos_ + 1 < f_.size() && f_[pos_ + 1] == '0') {
        size_t run = 0;
        while (pos_ + 1 + run < f_.size() && f_[pos_ + 1 + run] == '0') ++run;
        push(Kind::kFraction, run);
        pos_ += 1 + run;
      } else {
        const size_t n = CharLength(f_, pos_);
        literal(f_.substr(pos_, n));
        pos_ += n;
      }
    }
    // This pass must wait until the whole format is read, because a month can become a minute on
    // account of a second that comes after it.
    resolveMinutes();
    return std::move(tokens_);
  }

 private:
  void literal(std::string_view text) {
    // Joining onto the previous literal keeps each stretch of plain text as a single token.
    if (!tokens_.empty() && tokens_.back().kind == Kind::kLiteral) {
      tokens_.back().text += text;
    } else {
      tokens_.push_back(Token{Kind::kLiteral, 0, std::string(text)});
    }
  }
  void push(Kind kind, size_t length) { tokens_.push_back(Token{kind, length, {}}); }

  // [h], [mm], [ss]: elapsed time; any other bracketed code prints nothing.
  void bracket() {
    // An unclosed '[' ends the scan, so nothing after it is read.
    const size_t close = f_.find(']', pos_ + 1);
    if (close == std::string_view::npos) {
      pos_ = f_.size();
      return;
    }
    const std::string_view inner = f_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    if (inner.empty()) return;
    const char lc = Lower(inner[0]);
    // Mixed letters such as "[hm]" or "[Red]" give no token; "[hhh]" gives elapsed hours printed
    // at a width of 3.
    for (char c : inner)
      if (Lower(c) != lc) return;
    if (lc == 'h') push(Kind::kElapsedH, inner.size());
    if (lc == 'm') push(Kind::kElapsedM, inner.size());
    if (lc == 's') push(Kind::kElapsedS, inner.size());
  }

  bool afterSeconds() const {
    // Walks back from the last token, skipping literals, and decides on the nearest non-literal
    // token alone.
    for (size_t k = tokens_.size(); k-- > 0;) {
      if (tokens_[k].kind == Kind::kLiteral) continue;
      return tokens_[k].kind == Kind::kSecond || tokens_[k].kind == Kind::kElapsedS;
    }
    return false;
  }

  // m and mm are minutes right after an hour or right before a second, else months.
  void resolveMinutes() {
    for (size_t k = 0; k < tokens_.size(); ++k) {
      // Only runs of one or two letters are considered; mmm and longer always stay month names.
      if (tokens_[k].kind != Kind::kMonth || tokens_[k].length > 2) continue;
      bool minute = false;
      // The nearest field before the run decides first; the forward search below runs only when
      // that did not already make it a minute.
      for (size_t j = k; j-- > 0;) {
        if (!IsDateKind(tokens_[j].kind)) continue;
        minute = tokens_[j].kind == Kind::kHour || tokens_[j].kind == Kind::kElapsedH;
        break;
      }
      for (size_t j = k + 1; !minute && j < tokens_.size(); ++j) {
        if (!IsDateKind(tokens_[j].kind)) continue;
        minute = tokens_[j].kind == Kind::kSecond || tokens_[j].kind == Kind::kElapsedS;
        break;
      }
      if (minute) tokens_[k].kind = Kind::kMinute;
    }
  }

  std::string_view f_;
  size_t pos_ = 0;
  std::vector<Token> tokens_;
};

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Zeros go after the sign: 7 at width 2 gives "07" and -5 at width 3 gives "-005"; widths 0 and 1
// add no zeros, and longer numbers are never cut.
void AppendNumber(std::string& out, int64_t value, size_t width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

Pattern::Pattern(std::string_view format) : tokens_(Lexer(format).Run()) {
  // A single AM/PM marker anywhere in the section switches every hour token to the 12-hour clock.
  for (const Token& t : tokens_) twelveHour_ = twelveHour_ || t.kind == Kind::kAmPm;
}

// Elapsed and fraction tokens do not count as date tokens here.
bool Pattern::HasDateToken() const {
  for (const Token& t : tokens_) {
    switch (t.kind) {
      case Kind::kYear:
      case Kind::kMonth:
      case Kind::kMinute:
      case Kind::kDay:
      case Kind::kHour:
      case Kind::kSecond:
        return true;
      default:
        break;
    }
  }
  return false;
}

bool HasDateToken(std::string_view format) { return Pattern(format).HasDateToken(); }

std::string Format(const Moment& m, std::string_view format) { return Pattern(format).Format(m); }

std::string Pattern::Format(const Moment& m) const {
  const bool twelveHour = twelveHour_;
  // An out-of-range month or weekday falls back to index 0 for the name tables only; the numeric
  // month prints m.month as stored.
  const int month = m.month >= 1 && m.month <= 12 ? m.month - 1 : 0;
  const int weekday = m.weekday >= 0 && m.weekday <= 6 ? m.weekday : 0;
  std::string out;
  for (const Token& t : tokens_) {
    const size_t n = t.length;
    switch (t.kind) {
      case Kind::kLiteral:
        out += t.text;
        break;
      case Kind::kYear:
        // yy prints the year modulo 100 padded to two digits (2024 gives "24"); yyy and longer
        // print at least four digits.
        if (n <= 2) AppendNumber(out, m.year % 100, 2);
        else AppendNumber(out, m.year, 4);
        break;
      case Kind::kMonth:
        // m pads to width 1 and mm to width 2, so March is "3" or "03"; mmm gives "Mar", mmmm
        // gives "March", and five or more letters give only "M".
        if (n <= 2) AppendNumber(out, m.month, n);
        else if (n == 3) out.append(kMonths[month], 3);
        else if (n == 4) out += kMonths[month];
        else out += kMonths[month][0];
        break;
      case Kind::kMinute:
        AppendNumber(out, m.minute, n);
        break;
      case Kind::kDay:
        // ddd gives the first three letters of the weekday name, and dddd or longer gives the full
        // name.
        if (n <= 2) AppendNumber(out, m.day, n);
        else if (n == 3) out.append(kWeekdays[weekday], 3);
        else out += kWeekdays[weekday];
        break;
      case Kind::kHour: {
        int hour = m.hour;
        // On the 12-hour clock, hour 0 prints 12, 13 prints 1 and 12 stays 12; the width is capped
        // at 2 even for hhh.
        if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
        AppendNumber(out, hour, std::min<size_t>(n, 2));
        break;
      }
      case Kind::kSecond:
        AppendNumber(out, m.second, std::min<size_t>(n, 2));
        break;
      case Kind::kAmPm: {
        // Hours from 12 onward take the second half of the marker.
        const bool pm = m.hour >= 12;
        // The marker keeps the case it is written in: AM/PM, am/pm, A/P, a/p.
        if (t.length == 5) out += pm ? t.text.substr(3, 2) : t.text.substr(0, 2);
        else out += pm ? t.text.substr(2, 1) : t.text.substr(0, 1);
        break;
      }
      case Kind::kElapsedH:
        // Elapsed fields are totals, not remainders: 90,000,000 ms prints 25 for [h] and 1500 for
        // [mm].
        AppendNumber(out, m.elapsedMs / 3600000, n);
        break;
      case Kind::kElapsedM:
        AppendNumber(out, m.elapsedMs / 60000, n);
        break;
      case Kind::kElapsedS:
        AppendNumber(out, m.elapsedMs / 1000, n);
        break;
      case Kind::kFraction: {
        std::string digits;
        // The milliseconds are padded to three digits, then cut or zero-extended to n: 45 ms gives
        // ".0" for .0, ".04" for .00 and ".0450" for .0000.
        AppendNumber(digits, m.millisecond, 3);
        digits.resize(n, '0');
        out += '.';
        out += digits;
        break;
      }
    }
  }
  return out;
}

}  // namespace fileText::xls::yymmdd
