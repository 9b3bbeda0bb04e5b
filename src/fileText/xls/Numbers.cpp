/*
 * Turns cell numbers into text: it decodes RK values, prints plain numbers, converts spreadsheet
 * serial days into calendar moments, and chooses between a number's text and a date by the cell's
 * XF format. NumberFormats::Text is the entry point. It maps the XF to a format index and parses a
 * custom code into patterns_ the first time that index is used. Only a format that shows a date
 * sends the serial through MomentOfSerial. Any miss along the way falls back to NumberText. Custom
 * codes must be added through Add before Text reads them.
 */
#include "fileText/xls/Numbers.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include <date/date.h>

#include "platform/timefmt/Layout.h"

namespace fileText::xls {

namespace {

// memcpy reinterprets the bits as an IEEE double without breaking aliasing rules.
double Float(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

bool IsBuiltInDate(uint16_t format) {
  return (format >= 14 && format <= 17) || format == 22 || (format >= 27 && format <= 36) ||
         (format >= 50 && format <= 58);
}

constexpr int64_t kMsPerDay = 86400000;
// Julian day number of 1970-01-01.
constexpr int64_t kUnixJulianDay = 2440588;

}  // namespace

// Bit 0 divides by 100. Bit 1 marks a signed 30-bit integer in the upper bits, so rk 402
// (0b110010010) gives 402 >> 2 = 100, an integer.
Number FromRk(uint32_t rk) {
  Number n;
  const bool hundredths = rk & 1;
  if (rk & 2) {
    const int32_t whole = static_cast<int32_t>(rk) >> 2;
    if (hundredths) {
      n.value = whole / 100.0;
    } else {
      n.value = whole;
      n.integer = true;
    }
    return n;
  }
  // Otherwise the upper 30 bits become the top of a double whose low 34 bits are zero.
  n.value = Float(uint64_t(rk & ~3u) << 32);
  if (hundredths) n.value /= 100;
  return n;
}

std::string NumberText(const Number& number) {
  const double v = number.value;
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (number.integer) return std::to_string(static_cast<int64_t>(v));
  // Shortest fixed notation of the tiniest denormal runs to about 326 characters, so 400 fit.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::optional<yymmdd::Moment> MomentOfSerial(double serial, bool system1904) {
  // Years 0 to 9999 lie well inside +-4e6 days of either epoch.
  if (!std::isfinite(serial) || std::fabs(serial) > 4e6) return std::nullopt;
  const double whole = std::trunc(serial);
  int64_t julianDay;
  int64_t ms;
  // Past day 61, the serial adds directly to the epoch's day number.
  if (whole > 61) {
    // Day zero of the system as a Julian day number: 1904-01-01 or 1899-12-30.
    julianDay = (system1904 ? 2416481 : 2415019) + static_cast<int64_t>(whole);
    ms = std::llround((serial - whole) * kMsPerDay);
  } else {
    // The early serials and negative values go through the Julian day, as spreadsheets
    // count 1900 as a leap year only past day 60.
    const double base = system1904 ? 2416480.5 : 2415018.5;
    const double baseWhole = std::trunc(base);
    julianDay = static_cast<int64_t>(baseWhole) + static_cast<int64_t>(whole);
    double g = (base - baseWhole) + (serial - whole);
    // Julian days begin at noon, so g shifts the fraction to midnight. Serial 1.25 (1900 system):
    // julianDay 2415019, g 0.75 ≥ 0.5, so the day becomes 2415020 and g is 0.25, which gives
    // 06:00.
    if (g > -0.5 && g < 0.5) {
      g += 0.5;
    } else if (g >= 0.5) {
      julianDay += 1;
      g -= 0.5;
    } else {
      julianDay -= 1;
      g += 1.5;
    }
    ms = std::llround(g * kMsPerDay);
  }
  // Rounding can reach a full 86400000 ms; that carries into the next day.
  julianDay += ms / kMsPerDay;
  ms %= kMsPerDay;
  const date::sys_days day{date::days(julianDay - kUnixJulianDay)};
  const date::year_month_day ymd{day};
  const int year = static_cast<int>(ymd.year());
  if (year < 0 || year > 9999) return std::nullopt;
  yymmdd::Moment m;
  m.year = year;
  m.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  m.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  m.hour = static_cast<int>(ms / 3600000);
  m.minute = static_cast<int>(ms / 60000 % 60);
  m.second = static_cast<int>(ms / 1000 % 60);
  m.millisecond = static_cast<int>(ms % 1000);
  m.weekday = static_cast<int>(date::weekday{day}.c_encoding());
  // Keeps the whole serial in milliseconds, not reduced to the day.
  m.elapsedMs = std::llround(serial * kMsPerDay);
  return m;
}

// Milliseconds are not carried into the text.
std::string Rfc3339(const yymmdd::Moment& m) {
  const date::sys_days day = date::year{m.year} / date::month(static_cast<unsigned>(m.month)) /
                             date::day(static_cast<unsigned>(m.day));
  platform::timefmt::Time t;
  t.utc = std::chrono::sys_seconds(day) + std::chrono::hours(m.hour) + std::chrono::minutes(m.minute) +
          std::chrono::seconds(m.second);
  return platform::timefmt::Format(t, "2006-01-02T15:04:05Z07:00");
}

void NumberFormats::Add(uint16_t index, std::string code) {
  // UTF-16 units of the UTF-8 text: one per lead byte, two for a character past U+FFFF.
  size_t units = 0;
  for (const char c : code) {
    const auto byte = static_cast<unsigned char>(c);
    // A byte that is not a continuation byte starts a character; a lead byte of 0xF0 or above adds
    // a second unit. "é" (C3 A9) counts 1.
    units += (byte & 0xC0) != 0x80;
    units += byte >= 0xF0;
  }
  // Dropping the code makes Text find no custom format, so the cell prints as a number.
  if (units > kMaxFormatChars) custom.erase(index);
  else custom[index] = std::move(code);
}

std::string NumberFormats::Text(const Number& number, uint16_t xf) {
  if (xf >= xfFormats.size()) return NumberText(number);
  const uint16_t format = xfFormats[xf];
  const yymmdd::Pattern* pattern = nullptr;
  // Indices from 164 up are custom; lower ones are built in.
  if (format >= 164) {
    auto it = patterns_.find(format);
    if (it == patterns_.end()) {
      auto text = custom.find(format);
      if (text == custom.end()) return NumberText(number);
      it = patterns_.emplace(format, yymmdd::Pattern(text->second)).first;
    }
    pattern = &it->second;
    if (!pattern->HasDateToken()) return NumberText(number);
  } else if (!IsBuiltInDate(format)) {
    return NumberText(number);
  }
  std::optional<yymmdd::Moment> moment = MomentOfSerial(number.value, system1904);
  // A serial that is out of range or not finite prints as the plain number.
  if (!moment) return NumberText(number);
  return pattern ? pattern->Format(*moment) : Rfc3339(*moment);
}

}  // namespace fileText::xls
