/*
 * Formats and parses times by layouts written as one reference moment. Pieces such as '2006',
 * 'Jan', '15', '.000' or '-07:00' each stand for a field, and all other text is literal. NextChunk
 * splits a layout into the literal text before its next piece, the piece, and the rest, and both
 * Format and Parse loop over these chunks. Format appends the fields of the time's local wall
 * clock and its zone name or offset. Parse consumes the value chunk by chunk into loose fields,
 * then applies AM or PM, builds and checks the date, and chooses the zone from a 'Z', an offset, a
 * zone name or the given zone.
 */
#include "platform/timefmt/Layout.h"

#include <date/date.h>

#include <array>
#include <cstdint>
#include <optional>

namespace platform::timefmt {

using date::local_seconds;
using std::chrono::seconds;

namespace {

// Each value is one field form a layout can name; kNone means only literal text is left.
enum class Piece {
  kNone,
  kLongMonth, kMonth, kNumMonth, kZeroMonth,
  kLongWeekDay, kWeekDay,
  kDay, kUnderDay, kZeroDay, kUnderYearDay, kZeroYearDay,
  kHour, kHour12, kZeroHour12,
  kMinute, kZeroMinute, kSecond, kZeroSecond,
  kLongYear, kYear,
  kPM, kpm,
  kTZ,  // MST
  kISO8601TZ, kISO8601SecondsTZ, kISO8601ShortTZ, kISO8601ColonTZ, kISO8601ColonSecondsTZ,  // Z...
  kNumTZ, kNumSecondsTZ, kNumShortTZ, kNumColonTZ, kNumColonSecondsTZ,                      // -...
  kFrac0, kFrac9,
};

// One step through a layout. With piece kNone, literal holds the whole rest of the layout and rest
// stays empty, which ends the loops in Format and Parse.
struct Chunk {
  std::string_view literal;  // text before the piece
  Piece piece = Piece::kNone;
  int digits = 0;      // fractions: digits in the layout
  char separator = 0;  // fractions: "." or ","
  std::string_view text;  // the piece as written in the layout
  std::string_view rest;
};

bool StartsWith(std::string_view s, size_t i, std::string_view p) { return s.substr(i, p.size()) == p; }
bool IsDigit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// Finds the first piece of `layout`, longest match first.
Chunk NextChunk(std::string_view layout) {
  auto found = [&](size_t i, Piece p, size_t len) {
    Chunk c;
    c.literal = layout.substr(0, i);
    c.piece = p;
    c.text = layout.substr(i, len);
    c.rest = layout.substr(i + len);
    return c;
  };
  // Scans from the left and returns at the first position where any piece starts, so digits and
  // capitals inside text meant as literal are read as pieces. At one position the longer spellings
  // are tried first: 'January' before 'Jan'.
  for (size_t i = 0; i < layout.size(); ++i) {
    switch (layout[i]) {
      case 'J':
        if (StartsWith(layout, i, "January")) return found(i, Piece::kLongMonth, 7);
        if (StartsWith(layout, i, "Jan")) return found(i, Piece::kMonth, 3);
        break;
      case 'M':
        if (StartsWith(layout, i, "Monday")) return found(i, Piece::kLongWeekDay, 6);
        if (StartsWith(layout, i, "Mon")) return found(i, Piece::kWeekDay, 3);
        if (StartsWith(layout, i, "MST")) return found(i, Piece::kTZ, 3);
        break;
      case '0':
        // '01' to '06' map in order to padded month, day, 12-hour hour, minute, second and the
        // two-digit year: '05' indexes kZeroPieces[4], kZeroSecond.
        if (i + 1 < layout.size() && layout[i + 1] >= '1' && layout[i + 1] <= '6') {
          static constexpr Piece kZeroPieces[] = {Piece::kZeroMonth, Piece::kZeroDay, Piece::kZeroHour12,
                                                  Piece::kZeroMinute, Piece::kZeroSecond, Piece::kYear};
          return found(i, kZeroPieces[layout[i + 1] - '1'], 2);
        }
        // Reached only when the character after '0' is not 1 to 6.
        if (StartsWith(layout, i, "002")) return found(i, Piece::kZeroYearDay, 3);
        break;
      case '1':
        if (StartsWith(layout, i, "15")) return found(i, Piece::kHour, 2);
        // Any '1' not starting '15' is the unpadded month, and likewise any '2' not starting
        // '2006' is the unpadded day.
        return found(i, Piece::kNumMonth, 1);
      case '2':
        if (StartsWith(layout, i, "2006")) return found(i, Piece::kLongYear, 4);
        return found(i, Piece::kDay, 1);
      case '_':
        if (StartsWith(layout, i, "_2")) {
          // "_2006" is a literal "_" before the year.
          if (StartsWith(layout, i + 1, "2006")) return found(i + 1, Piece::kLongYear, 4);
          return found(i, Piece::kUnderDay, 2);
        }
        // '__2' is the day of year padded with blanks to three places; a lone '_' stays literal.
        if (StartsWith(layout, i, "__2")) return found(i, Piece::kUnderYearDay, 3);
        break;
      case '3':
        // Single '3', '4' and '5' are always pieces: hour on a 12-hour clock, minute and second.
        return found(i, Piece::kHour12, 1);
      case '4':
        return found(i, Piece::kMinute, 1);
      case '5':
        return found(i, Piece::kSecond, 1);
      case 'P':
        if (StartsWith(layout, i, "PM")) return found(i, Piece::kPM, 2);
        break;
      case 'p':
        if (StartsWith(layout, i, "pm")) return found(i, Piece::kpm, 2);
        break;
      case '-':
        // Longest forms first: '-0700' is a prefix of '-070000', so testing it first would leave
        // '00' as literal text. The same holds for the 'Z' forms below.
        if (StartsWith(layout, i, "-070000")) return found(i, Piece::kNumSecondsTZ, 7);
        if (StartsWith(layout, i, "-07:00:00")) return found(i, Piece::kNumColonSecondsTZ, 9);
        if (StartsWith(layout, i, "-0700")) return found(i, Piece::kNumTZ, 5);
        if (StartsWith(layout, i, "-07:00")) return found(i, Piece::kNumColonTZ, 6);
        if (StartsWith(layout, i, "-07")) return found(i, Piece::kNumShortTZ, 3);
        break;
      case 'Z':
        if (StartsWith(layout, i, "Z070000")) return found(i, Piece::kISO8601SecondsTZ, 7);
        if (StartsWith(layout, i, "Z07:00:00")) return found(i, Piece::kISO8601ColonSecondsTZ, 9);
        if (StartsWith(layout, i, "Z0700")) return found(i, Piece::kISO8601TZ, 5);
        if (StartsWith(layout, i, "Z07:00")) return found(i, Piece::kISO8601ColonTZ, 6);
        if (StartsWith(layout, i, "Z07")) return found(i, Piece::kISO8601ShortTZ, 3);
        break;
      case '.':
      case ',':
        // A separator and a run of only '0's or only '9's is a fraction, unless a digit follows
        // the run. '.000' is three fixed digits, while '.0001' is not read as a fraction at the
        // '.'.
        if (i + 1 < layout.size() && (layout[i + 1] == '0' || layout[i + 1] == '9')) {
          char ch = layout[i + 1];
          size_t j = i + 1;
          while (j < layout.size() && layout[j] == ch) ++j;
          if (!IsDigit(layout, j)) {
            Chunk c = found(i, ch == '0' ? Piece::kFrac0 : Piece::kFrac9, j - i);
            // digits excludes the separator: '.000' spans four characters and has 3 digits.
            c.digits = static_cast<int>(j - i - 1);
            c.separator = layout[i];
            return c;
          }
        }
        break;
      default:
        break;
    }
  }
  Chunk c;
  c.literal = layout;
  return c;
}

constexpr std::array<std::string_view, 12> kLongMonths = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

// Appends `v` in decimal, zero-padded to `width` digits (the sign before the padding).
void AppendInt(std::string& out, int64_t v, int width, char pad = '0') {
  // Negating in unsigned arithmetic lets even the most negative int64_t print without overflow.
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) out += '-';
  // Width 0 pads nothing. At width 2, 7 gives '07', or ' 7' with a blank pad; -5 at width 3 gives
  // '-005'.
  for (int i = n; i < width; ++i) out += pad;
  while (n > 0) out += buf[--n];
}

void AppendOffset(std::string& out, Piece p, int32_t offset) {
  bool iso = p == Piece::kISO8601TZ || p == Piece::kISO8601SecondsTZ || p == Piece::kISO8601ShortTZ ||
             p == Piece::kISO8601ColonTZ || p == Piece::kISO8601ColonSecondsTZ;
  // Only the ISO forms print 'Z' for a zero offset; the numeric forms print '+0000' and the like.
  if (iso && offset == 0) {
    out += 'Z';
    return;
  }
  // offset is in seconds east of UTC, and division truncates toward zero. So -5400 gives zone -90
  // minutes and '-01:30' in the colon form.
  int64_t zone = offset / 60;  // minutes
  int64_t absOffset = offset < 0 ? -static_cast<int64_t>(offset) : offset;
  if (zone < 0) {
    out += '-';
    zone = -zone;
  } else {
    out += '+';
  }
  AppendInt(out, zone / 60, 2);
  bool colon = p == Piece::kISO8601ColonTZ || p == Piece::kNumColonTZ || p == Piece::kISO8601ColonSecondsTZ ||
               p == Piece::kNumColonSecondsTZ;
  bool shortForm = p == Piece::kISO8601ShortTZ || p == Piece::kNumShortTZ;
  // Short forms stop after the hours: 19800 gives '+05'.
  if (shortForm) return;
  if (colon) out += ':';
  AppendInt(out, zone % 60, 2);
  if (p == Piece::kISO8601SecondsTZ || p == Piece::kNumSecondsTZ || p == Piece::kISO8601ColonSecondsTZ ||
      p == Piece::kNumColonSecondsTZ) {
    if (colon) out += ':';
    // Seconds come from the absolute offset: 3723 in a colon form with seconds gives '+01:02:03'.
    AppendInt(out, absOffset % 60, 2);
  }
}

void AppendFraction(std::string& out, char separator, int32_t nanosecond, int digits, bool trim) {
  char buf[9];
  uint32_t v = static_cast<uint32_t>(nanosecond);
  // All nine digits are written, leading zeros included, so the first `digits` characters of buf
  // are the most significant digits of the fraction.
  for (int i = 8; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  if (digits > 9) digits = 9;
  if (trim) {
    while (digits > 0 && buf[digits - 1] == '0') --digits;
    if (digits == 0) return;
  }
  out += separator;
  out.append(buf, static_cast<size_t>(digits));
}

}  // namespace

std::string Format(const Time& t, std::string_view layout) {
  // Every field comes from t.Local(), so the printed date and time are those at the time's own
  // offset.
  const auto wall = t.Local();
  const auto day = std::chrono::floor<date::days>(wall);
  const date::year_month_day ymd{day};
  const date::hh_mm_ss<seconds> hms{wall - day};
  const int64_t year = static_cast<int>(ymd.year());
  const int month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  const int dayOfMonth = static_cast<int>(static_cast<unsigned>(ymd.day()));
  const int hour = static_cast<int>(hms.hours().count());
  const int minute = static_cast<int>(hms.minutes().count());
  const int second = static_cast<int>(hms.seconds().count());
  // c_encoding counts Sunday as 0, matching the order of kLongDays.
  const unsigned weekday = date::weekday{day}.c_encoding();
  // Counts from 1, so 1 January is day 1 and 31 December of a leap year is 366.
  const int yearDay =
      static_cast<int>((day - date::local_days{ymd.year() / date::January / 1}).count()) + 1;

  std::string out;
  out.reserve(layout.size() + 16);
  while (!layout.empty()) {
    Chunk c = NextChunk(layout);
    out.append(c.literal);
    // Literal text is appended before this check, so text after the last piece is kept.
    if (c.piece == Piece::kNone) break;
    layout = c.rest;
    switch (c.piece) {
      case Piece::kLongYear: AppendInt(out, year, 4); break;
      // Keeps the result in 0..99 even for a negative year: -1 gives 99, 2024 gives 24.
      case Piece::kYear: AppendInt(out, ((year % 100) + 100) % 100, 2); break;
      case Piece::kLongMonth: out.append(kLongMonths[month - 1]); break;
      case Piece::kMonth: out.append(kLongMonths[month - 1].substr(0, 3)); break;
      case Piece::kNumMonth: AppendInt(out, month, 0); break;
      case Piece::kZeroMonth: AppendInt(out, month, 2); break;
      case Piece::kLongWeekDay: out.append(kLongDays[weekday]); break;
      case Piece::kWeekDay: out.append(kLongDays[weekday].substr(0, 3)); break;
      case Piece::kDay: AppendInt(out, dayOfMonth, 0); break;
      case Piece::kUnderDay: AppendInt(out, dayOfMonth, 2, ' '); break;
      case Piece::kZeroDay: AppendInt(out, dayOfMonth, 2); break;
      case Piece::kUnderYearDay: AppendInt(out, yearDay, 3, ' '); break;
      case Piece::kZeroYearDay: AppendInt(out, yearDay, 3); break;
      case Piece::kHour: AppendInt(out, hour, 2); break;
      // Hours 0 and 12 both show as 12 on the 12-hour clock.
      case Piece::kHour12: AppendInt(out, hour % 12 == 0 ? 12 : hour % 12, 0); break;
      case Piece::kZeroHour12: AppendInt(out, hour % 12 == 0 ? 12 : hour % 12, 2); break;
      case Piece::kMinute: AppendInt(out, minute, 0); break;
      case Piece::kZeroMinute: AppendInt(out, minute, 2); break;
      case Piece::kSecond: AppendInt(out, second, 0); break;
      case Piece::kZeroSecond: AppendInt(out, second, 2); break;
      case Piece::kPM: out.append(hour >= 12 ? "PM" : "AM"); break;
      case Piece::kpm: out.append(hour >= 12 ? "pm" : "am"); break;
      case Piece::kTZ:
        // 'MST' prints the zone's name, or, when there is none, a numeric offset such as '-0700'.
        if (!t.zone.empty()) {
          out.append(t.zone);
        } else {
          AppendOffset(out, Piece::kNumTZ, t.offset);
        }
        break;
      case Piece::kFrac0: AppendFraction(out, c.separator, t.nanosecond, c.digits, false); break;
      case Piece::kFrac9: AppendFraction(out, c.separator, t.nanosecond, c.digits, true); break;
      case Piece::kNone: break;
      // Every piece left here is one of the numeric or ISO offset forms.
      default: AppendOffset(out, c.piece, t.offset); break;
    }
  }
  return out;
}

namespace {

std::string Quoted(std::string_view s) {
  std::string out = "\"";
  out.append(s);
  out += '"';
  return out;
}

// valueElem is the value text left where the piece should start, and layoutElem is the layout text
// it failed to match.
errorsXe::Error CannotParse(std::string_view layout, std::string_view value, std::string_view valueElem,
                            std::string_view layoutElem) {
  return errorsXe::Error::Plain("parsing time " + Quoted(value) + " as " + Quoted(layout) + ": cannot parse " +
                                Quoted(valueElem) + " as " + Quoted(layoutElem));
}

errorsXe::Error OutOfRange(std::string_view value, std::string_view what) {
  return errorsXe::Error::Plain("parsing time " + Quoted(value) + ": " + std::string(what) + " out of range");
}

// One or two digits (exactly two when `fixed`).
std::optional<int> GetNum(std::string_view& v, bool fixed) {
  // Takes at most two digits: a month read from '123' is 12, and '3' stays for the next piece.
  if (!IsDigit(v, 0)) return std::nullopt;
  if (!IsDigit(v, 1)) {
    if (fixed) return std::nullopt;
    int n = v[0] - '0';
    v.remove_prefix(1);
    return n;
  }
  int n = (v[0] - '0') * 10 + (v[1] - '0');
  v.remove_prefix(2);
  return n;
}

// One to three digits (exactly three when `fixed`).
std::optional<int> GetNum3(std::string_view& v, bool fixed) {
  int n = 0;
  size_t i = 0;
  // Up to three digits are read, so '0451' read unfixed yields 45 and leaves '1'.
  for (; i < 3 && IsDigit(v, i); ++i) n = n * 10 + (v[i] - '0');
  if (i == 0 || (fixed && i != 3)) return std::nullopt;
  v.remove_prefix(i);
  return n;
}

// Matches layout literal text; a blank in the layout matches any run of blanks (or none at the
// end of the value).
bool SkipLiteral(std::string_view& v, std::string_view lit) {
  auto cutSpace = [](std::string_view& s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  };
  while (!lit.empty()) {
    if (lit.front() == ' ') {
      // A layout blank needs a blank or the end of the value here; then both runs of blanks are
      // dropped, so layout 'a  b' matches value 'a b'.
      if (!v.empty() && v.front() != ' ') return false;
      cutSpace(lit);
      cutSpace(v);
      continue;
    }
    if (v.empty() || v.front() != lit.front()) return false;
    lit.remove_prefix(1);
    v.remove_prefix(1);
  }
  return true;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Index of the name the value begins with (ASCII case ignored).
template <size_t N>
std::optional<int> Lookup(std::string_view& v, const std::array<std::string_view, N>& names, size_t len) {
  // The first name in table order whose compared part matches wins. With len 3 only the first
  // three letters are compared, so 'January' read as 'Jan' leaves 'uary' for the next piece.
  for (size_t i = 0; i < N; ++i) {
    std::string_view name = len ? names[i].substr(0, len) : names[i];
    if (v.size() < name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) same = AsciiLower(v[k]) == AsciiLower(name[k]);
    if (same) {
      v.remove_prefix(name.size());
      return static_cast<int>(i);
    }
  }
  return std::nullopt;
}

// Length of "+h", "-hh" (up to 24 hours) at the start of `v`, or 0.
size_t SignedOffsetLength(std::string_view v, int* hoursOut = nullptr) {
  if (v.empty() || (v[0] != '+' && v[0] != '-')) return 0;
  size_t i = 1;
  int n = 0;
  while (i < v.size() && i < 3 && IsDigit(v, i)) n = n * 10 + (v[i++] - '0');
  if (i == 1 || n > 24) return 0;
  if (hoursOut) *hoursOut = v[0] == '-' ? -n : n;
  return i;
}

// Length of a zone abbreviation at the start of `v`, or 0: three to five capitals (four or
// five ending in "T", or four beginning "UTC"), "ChST", "MeST", "GMT" with an optional
// signed hour, or a signed hour alone.
size_t ZoneNameLength(std::string_view v) {
  if (v.size() < 3) return 0;
  // substr clips at the end, so a three-character value simply fails these four-character tests.
  if (v.substr(0, 4) == "ChST" || v.substr(0, 4) == "MeST") return 4;
  if (v.substr(0, 3) == "GMT") return 3 + SignedOffsetLength(v.substr(3));
  if (v[0] == '+' || v[0] == '-') return SignedOffsetLength(v);
  size_t upper = 0;
  while (upper < v.size() && upper < 6 && v[upper] >= 'A' && v[upper] <= 'Z') ++upper;
  switch (upper) {
    case 3: return 3;
    case 4: return (v[3] == 'T' || v.substr(0, 3) == "UTC") ? 4 : 0;
    case 5: return v[4] == 'T' ? 5 : 0;
    default: return 0;
  }
}

// Reads a separator and up to nine significant digits of a fraction of length `n` (separator
// included); more digits are read and dropped.
std::optional<int32_t> Nanoseconds(std::string_view v, size_t n) {
  // n counts the separator: '.5' with n 2 gives 500000000. Capping n at 10 keeps nine digits and
  // ignores the rest, which the caller still removes from the value.
  if (n < 2 || (v[0] != '.' && v[0] != ',')) return std::nullopt;
  if (n > 10) n = 10;
  int32_t ns = 0;
  for (size_t i = 1; i < n; ++i) {
    if (!IsDigit(v, i)) return std::nullopt;
    ns = ns * 10 + (v[i] - '0');
  }
  for (size_t i = n - 1; i < 9; ++i) ns *= 10;
  return ns;
}

}  // namespace

errorsXe::Error Parse(std::string_view layout, std::string_view value, const Zone& zone, Time& out) {
  // Fields the layout lacks keep these values: year 0, midnight, and month and day -1, meaning not
  // given. The -1 fields become 1 later unless a day of year sets them.
  const std::string_view wholeLayout = layout, wholeValue = value;
  int64_t year = 0;
  int month = -1, day = -1, yearDay = -1;
  int hour = 0, minute = 0, second = 0;
  int32_t nanosecond = 0;
  bool pmSet = false, amSet = false, utcGiven = false;
  std::optional<int32_t> zoneOffset;
  std::string zoneName;

  for (;;) {
    Chunk c = NextChunk(layout);
    std::string_view before = value;
    // A literal mismatch quotes the value still unread and the layout literal.
    if (!SkipLiteral(value, c.literal)) return CannotParse(wholeLayout, wholeValue, value, c.literal);
    if (c.piece == Piece::kNone) {
      if (!value.empty())
        return errorsXe::Error::Plain("parsing time " + Quoted(wholeValue) + ": extra text: " + Quoted(value));
      break;
    }
    layout = c.rest;
    // From here `before` marks where the piece starts, which the error for a bad piece quotes.
    before = value;
    bool bad = false;
    const char* range = nullptr;
    switch (c.piece) {
      case Piece::kLongYear: {
        // Exactly four digits are needed; a fifth stays for the next piece.
        if (value.size() < 4 || !IsDigit(value, 0)) {
          bad = true;
          break;
        }
        int64_t y = 0;
        for (size_t i = 0; i < 4 && !bad; ++i) {
          if (!IsDigit(value, i)) bad = true;
          else y = y * 10 + (value[i] - '0');
        }
        if (!bad) {
          year = y;
          value.remove_prefix(4);
        }
        break;
      }
      case Piece::kYear: {
        if (!IsDigit(value, 0) || !IsDigit(value, 1)) {
          bad = true;
          break;
        }
        int y = (value[0] - '0') * 10 + (value[1] - '0');
        // 69..99 mean 1969..1999, and 00..68 mean 2000..2068.
        year = y >= 69 ? 1900 + y : 2000 + y;
        value.remove_prefix(2);
        break;
      }
      case Piece::kLongMonth:
      case Piece::kMonth: {
        auto m = Lookup(value, kLongMonths, c.piece == Piece::kMonth ? 3 : 0);
        if (!m) bad = true;
        else month = *m + 1;
        break;
      }
      case Piece::kNumMonth:
      case Piece::kZeroMonth: {
        auto m = GetNum(value, c.piece == Piece::kZeroMonth);
        if (!m) bad = true;
        else if (*m < 1 || *m > 12) range = "month";
        else month = *m;
        break;
      }
      case Piece::kLongWeekDay:
      case Piece::kWeekDay:
        // Read and ignored: the date decides the weekday.
        if (!Lookup(value, kLongDays, c.piece == Piece::kWeekDay ? 3 : 0)) bad = true;
        break;
      case Piece::kDay:
      case Piece::kUnderDay:
      case Piece::kZeroDay: {
        // '_2' skips one leading blank before one or two digits, so both ' 7' and '17' read.
        if (c.piece == Piece::kUnderDay && !value.empty() && value[0] == ' ') value.remove_prefix(1);
        auto d = GetNum(value, c.piece == Piece::kZeroDay);
        if (!d) bad = true;
        else day = *d;  // checked against the month at the end
        break;
      }
      case Piece::kUnderYearDay:
      case Piece::kZeroYearDay: {
        // '__2' skips up to two blanks, so '  5' reads as day 5.
        if (c.piece == Piece::kUnderYearDay)
          for (int i = 0; i < 2 && !value.empty() && value[0] == ' '; ++i) value.remove_prefix(1);
        auto d = GetNum3(value, c.piece == Piece::kZeroYearDay);
        if (!d) bad = true;
        else if (*d < 1 || *d > 366) range = "day-of-year";
        else yearDay = *d;
        break;
      }
      case Piece::kHour: {
        auto h = GetNum(value, false);
        if (!h) bad = true;
        else if (*h > 23) range = "hour";
        else hour = *h;
        break;
      }
      case Piece::kHour12:
      case Piece::kZeroHour12: {
        auto h = GetNum(value, c.piece == Piece::kZeroHour12);
        if (!h) bad = true;
        else if (*h > 12) range = "hour";
        else hour = *h;
        break;
      }
      case Piece::kMinute:
      case Piece::kZeroMinute:
      case Piece::kSecond:
      case Piece::kZeroSecond: {
        bool isMinute = c.piece == Piece::kMinute || c.piece == Piece::kZeroMinute;
        auto n = GetNum(value, c.piece == Piece::kZeroMinute || c.piece == Piece::kZeroSecond);
        if (!n) {
          bad = true;
        } else if (*n > 59) {
          range = isMinute ? "minute" : "second";
        } else if (isMinute) {
          minute = *n;
        } else {
          second = *n;
          // A fraction after the seconds is read even when the layout has none.
          if (value.size() >= 2 && (value[0] == '.' || value[0] == ',') && IsDigit(value, 1)) {
            // If the layout's next piece is a fraction, the digits are left to it. Otherwise
            // '10:20:30.25' under '15:04:05' gets nanoseconds 250000000.
            Piece next = NextChunk(layout).piece;
            if (next == Piece::kFrac0 || next == Piece::kFrac9) break;
            size_t n2 = 2;
            while (IsDigit(value, n2)) ++n2;
            // The test above guarantees a separator and a digit, so Nanoseconds yields a value
            // here.
            nanosecond = *Nanoseconds(value, n2);
            value.remove_prefix(n2);
          }
        }
        break;
      }
      case Piece::kPM:
      case Piece::kpm: {
        std::string_view pm = c.piece == Piece::kPM ? "PM" : "pm", am = c.piece == Piece::kPM ? "AM" : "am";
        // Case must match the layout's: a 'PM' piece does not take 'pm'.
        if (value.substr(0, 2) == pm) pmSet = true;
        else if (value.substr(0, 2) == am) amSet = true;
        else bad = true;
        if (!bad) value.remove_prefix(2);
        break;
      }
      case Piece::kISO8601TZ:
      case Piece::kISO8601SecondsTZ:
      case Piece::kISO8601ShortTZ:
      case Piece::kISO8601ColonTZ:
      case Piece::kISO8601ColonSecondsTZ:
      case Piece::kNumTZ:
      case Piece::kNumSecondsTZ:
      case Piece::kNumShortTZ:
      case Piece::kNumColonTZ:
      case Piece::kNumColonSecondsTZ: {
        bool iso = c.piece == Piece::kISO8601TZ || c.piece == Piece::kISO8601SecondsTZ ||
                   c.piece == Piece::kISO8601ShortTZ || c.piece == Piece::kISO8601ColonTZ ||
                   c.piece == Piece::kISO8601ColonSecondsTZ;
        // The ISO forms also take 'Z' for UTC.
        if (iso && !value.empty() && value[0] == 'Z') {
          value.remove_prefix(1);
          utcGiven = true;
          break;
        }
        bool colon = c.piece == Piece::kISO8601ColonTZ || c.piece == Piece::kNumColonTZ ||
                     c.piece == Piece::kISO8601ColonSecondsTZ || c.piece == Piece::kNumColonSecondsTZ;
        bool withSeconds = c.piece == Piece::kISO8601SecondsTZ || c.piece == Piece::kNumSecondsTZ ||
                           c.piece == Piece::kISO8601ColonSecondsTZ || c.piece == Piece::kNumColonSecondsTZ;
        bool shortForm = c.piece == Piece::kISO8601ShortTZ || c.piece == Piece::kNumShortTZ;
        // The expected shape: sign, then hh, [":"] mm, [":"] ss.
        std::string shape = "+hh";
        // E.g. '-07:00' gives shape '+hh:mm'. Its length is how much value is read, and the '+'
        // position takes either sign.
        if (!shortForm) shape += colon ? ":mm" : "mm";
        if (withSeconds) shape += colon ? ":ss" : "ss";
        if (value.size() < shape.size() || (value[0] != '+' && value[0] != '-')) {
          bad = true;
          break;
        }
        int parts[3] = {0, 0, 0};
        for (size_t i = 1; i < shape.size() && !bad; ++i) {
          if (shape[i] == ':') {
            if (value[i] != ':') bad = true;
            continue;
          }
          if (!IsDigit(value, i)) {
            bad = true;
            break;
          }
          // Each digit goes to the field its shape letter names: '+0530' gives 5 hours and 30
          // minutes, so the offset is (5*60+30)*60 = 19800 seconds.
          int idx = shape[i] == 'h' ? 0 : shape[i] == 'm' ? 1 : 2;
          parts[idx] = parts[idx] * 10 + (value[i] - '0');
        }
        if (bad) break;
        if (parts[0] > 24) {
          range = "time zone offset hour";
        } else if (parts[1] > 60) {
          range = "time zone offset minute";
        } else if (parts[2] > 60) {
          range = "time zone offset second";
        } else {
          int32_t off = (parts[0] * 60 + parts[1]) * 60 + parts[2];
          zoneOffset = value[0] == '-' ? -off : off;
          value.remove_prefix(shape.size());
        }
        break;
      }
      case Piece::kTZ: {
        // 'UTC' is taken before the general name test and marks the time as UTC.
        if (value.substr(0, 3) == "UTC") {
          value.remove_prefix(3);
          utcGiven = true;
          break;
        }
        size_t n = ZoneNameLength(value);
        if (n == 0) {
          bad = true;
          break;
        }
        // The name is resolved after the loop, once the wall clock is known.
        zoneName = std::string(value.substr(0, n));
        value.remove_prefix(n);
        break;
      }
      case Piece::kFrac0: {
        // '.000' needs exactly the separator and three digits; further digits remain for the next
        // layout part.
        size_t n = 1 + static_cast<size_t>(c.digits);
        if (value.size() < n) {
          bad = true;
          break;
        }
        auto ns = Nanoseconds(value, n);
        if (!ns) bad = true;
        else {
          nanosecond = *ns;
          value.remove_prefix(n);
        }
        break;
      }
      case Piece::kFrac9: {
        // The fraction may be left out.
        if (value.size() < 2 || (value[0] != '.' && value[0] != ',') || !IsDigit(value, 1)) break;
        // Unlike '.000', any number of digits is read: '.5' and '.123456789012' both read, with
        // the digits past nine dropped.
        size_t n = 1;
        while (IsDigit(value, n)) ++n;
        nanosecond = *Nanoseconds(value, n);
        value.remove_prefix(n);
        break;
      }
      case Piece::kNone:
        break;
    }
    if (range) return OutOfRange(wholeValue, range);
    if (bad) return CannotParse(wholeLayout, wholeValue, before, c.text);
  }

  // 12 PM stays 12, 1 PM becomes 13, and 12 AM becomes 0.
  if (pmSet && hour < 12) hour += 12;
  if (amSet && hour == 12) hour = 0;

  const date::year y{static_cast<int>(year)};
  // A day of year gives month and day. One past the year's end, like 366 in 2023, falls in the
  // next year and is out of range.
  if (yearDay >= 0) {
    date::local_days d = date::local_days{y / date::January / 1} + date::days(yearDay - 1);
    date::year_month_day ymd{d};
    if (ymd.year() != y) return OutOfRange(wholeValue, "day-of-year");
    int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    int dd = static_cast<int>(static_cast<unsigned>(ymd.day()));
    if (month >= 0 && month != m) return errorsXe::Error::Plain("parsing time " + Quoted(wholeValue) + ": day-of-year does not match month");
    if (day >= 0 && day != dd) return errorsXe::Error::Plain("parsing time " + Quoted(wholeValue) + ": day-of-year does not match day");
    month = m;
    day = dd;
  } else {
    if (month < 0) month = 1;
    if (day < 0) day = 1;
  }
  const date::year_month_day ymd{y, date::month{static_cast<unsigned>(month)}, date::day{static_cast<unsigned>(day)}};
  // ok() catches a day past its month's end, such as 31 April or 29 February outside a leap year.
  if (day < 1 || !ymd.ok()) return OutOfRange(wholeValue, "day");

  const local_seconds wall =
      date::local_days{ymd} + std::chrono::hours(hour) + std::chrono::minutes(minute) + seconds(second);
  // The wall clock read as if it were UTC; subtracting an offset from it gives the true instant.
  const std::chrono::sys_seconds asUtc{wall.time_since_epoch()};

  if (utcGiven) {
    out = Zone::Utc().At(asUtc, nanosecond);
    return {};
  }
  if (zoneOffset) {
    std::chrono::sys_seconds instant = asUtc - seconds(*zoneOffset);
    Time inZone = zone.At(instant, nanosecond);
    // When the given zone has the parsed offset at that instant, its time, with its zone name, is
    // kept. Otherwise the time gets a nameless zone fixed at the parsed offset.
    out = inZone.offset == *zoneOffset ? inZone : Zone::Fixed("", *zoneOffset).At(instant, nanosecond);
    return {};
  }
  if (!zoneName.empty()) {
    // When zone.OffsetOfName gives an offset for the name at this wall time, that offset fixes the
    // instant.
    if (auto offset = zone.OffsetOfName(zoneName, wall)) {
      std::chrono::sys_seconds instant = asUtc - seconds(*offset);
      Time inZone = zone.At(instant, nanosecond);
      out = inZone.zone == zoneName ? inZone : Zone::Fixed(zoneName, *offset).At(instant, nanosecond);
      return {};
    }
    int32_t offset = 0;
    int hours = 0;
    // An unknown name is kept with offset 0, unless it is 'GMT' with a signed hour: 'GMT-3' gives
    // -10800 seconds.
    if (zoneName.size() > 3 && zoneName.compare(0, 3, "GMT") == 0 && SignedOffsetLength(zoneName.substr(3), &hours))
      offset = hours * 3600;
    out = Zone::Fixed(zoneName, offset).At(asUtc - seconds(offset), nanosecond);
    return {};
  }
  // With no zone in the value, the wall clock is read in the given zone.
  out = zone.FromLocal(wall, nanosecond);
  return {};
}

errorsXe::Error Parse(std::string_view layout, std::string_view value, Time& out) {
  // Values without a zone are read as UTC.
  return Parse(layout, value, Zone::Utc(), out);
}

}  // namespace platform::timefmt
