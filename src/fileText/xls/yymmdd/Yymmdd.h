// Spreadsheet number formats for dates and times: a format text such as yyyy-mm-dd hh:mm:ss
// or [h]:mm printed for one moment. Only the format's first section is used. Tokens:
// y (yy, yyyy), m (month, or minute right after an hour or right before a second), d (day,
// ddd/dddd weekday names), h, s, AM/PM and A/P (12-hour clock), [h] [m] [s] (elapsed time),
// .0 to .000 after seconds (fraction); quoted text and backslash escapes print as written,
// "_x" prints a space and "*x" nothing, other bracketed codes ([$-409], [Red]) nothing.
// Letters compare without regard to case. Thread-safe; no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fileText::xls::yymmdd {

// One moment split into its fields, with the time elapsed since the date system's day zero.
struct Moment {
  int year = 0, month = 1, day = 1;  // month 1 to 12
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int weekday = 0;  // 0 Sunday to 6 Saturday
  int64_t elapsedMs = 0;
};

// A format read once, printed for many moments: printing costs the tokens it prints, not the
// length of the format text.
class Pattern {
 public:
  explicit Pattern(std::string_view format);
  // True when the first section holds a date or time token (see HasDateToken).
  bool HasDateToken() const;
  std::string Format(const Moment& moment) const;

  enum class Kind { kLiteral, kYear, kMonth, kMinute, kDay, kHour, kSecond, kAmPm, kElapsedH, kElapsedM, kElapsedS, kFraction };
  struct Token {
    Kind kind = Kind::kLiteral;
    size_t length = 0;  // letters in the run
    std::string text;   // literal text, or the AM/PM marker as written
  };

 private:
  std::vector<Token> tokens_;
  bool twelveHour_ = false;
};

// True when the first section holds a y, m, d, h or s token outside quotes, escapes and
// brackets: only then is a number with this format a date.
bool HasDateToken(std::string_view format);

// The moment printed by the format's first section.
std::string Format(const Moment& moment, std::string_view format);

}  // namespace fileText::xls::yymmdd
