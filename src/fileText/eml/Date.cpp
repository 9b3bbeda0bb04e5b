#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "fileText/eml/Mail.h"
#include "fileText/eml/Multipart.h"
#include "platform/timefmt/Layout.h"

namespace fileText::eml {

platform::timefmt::Time Mail::ZeroTime() {
  platform::timefmt::Time t;
  t.utc = date::sys_days{date::year{1} / 1 / 1};
  return t;
}

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The numeric form of an alphabetic zone. The old North American names and universal time keep
// their offsets; military letters other than Z and any other name carry no reliable offset and
// read as -0000 (universal time, local zone unknown).
std::string_view NumericZone(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"UT", "+0000"},  {"GMT", "+0000"}, {"Z", "+0000"},   {"EST", "-0500"}, {"EDT", "-0400"},
      {"CST", "-0600"}, {"CDT", "-0500"}, {"MST", "-0700"}, {"MDT", "-0600"}, {"PST", "-0800"},
      {"PDT", "-0700"},
  };
  for (const auto& [known, offset] : kNames)
    if (EqualNoCase(name, known)) return offset;
  return "-0000";
}

// The date as the layouts read it: folded lines joined, comments dropped, every run of white
// space one blank, no blank at either end, and a zone written as a name put as its offset.
std::string UnfoldedDate(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  int depth = 0;
  bool blank = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (depth > 0) {
      if (c == '\\') ++i;
      else if (c == '(') ++depth;
      else if (c == ')') --depth;
      continue;
    }
    if (c == '(') {
      depth = 1;
      blank = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = true;
    } else {
      if (blank && !out.empty()) out.push_back(' ');
      blank = false;
      out.push_back(c);
    }
  }
  const size_t last = out.rfind(' ');
  if (last == std::string::npos) return out;
  const std::string_view zone = std::string_view(out).substr(last + 1);
  if (zone.size() <= 5 && std::all_of(zone.begin(), zone.end(), IsLetter)) out.replace(last + 1, zone.size(), NumericZone(zone));
  return out;
}

}  // namespace

// With and without the weekday, with and without seconds, with and without a zone name in
// parentheses; first with a two-digit day, then with one or two digits. A value none of them
// reads as written is read once more unfolded, without comments and with a named zone.
platform::timefmt::Time ParseDate(std::string_view value) {
  static constexpr std::array<std::string_view, 16> kLayouts = {
      "Mon, 02 Jan 2006 15:04 -0700",
      "02 Jan 2006 15:04 -0700",
      "Mon, 02 Jan 2006 15:04:05 -0700",
      "02 Jan 2006 15:04:05 -0700",
      "Mon, 02 Jan 2006 15:04 -0700 (MST)",
      "02 Jan 2006 15:04 -0700 (MST)",
      "Mon, 02 Jan 2006 15:04:05 -0700 (MST)",
      "02 Jan 2006 15:04:05 -0700 (MST)",
      "Mon, 2 Jan 2006 15:04 -0700",
      "2 Jan 2006 15:04 -0700",
      "Mon, 2 Jan 2006 15:04:05 -0700",
      "2 Jan 2006 15:04:05 -0700",
      "Mon, 2 Jan 2006 15:04 -0700 (MST)",
      "2 Jan 2006 15:04 -0700 (MST)",
      "Mon, 2 Jan 2006 15:04:05 -0700 (MST)",
      "2 Jan 2006 15:04:05 -0700 (MST)",
  };
  // The first layout that reads the text, or none.
  auto readByLayouts = [](std::string_view text) -> std::optional<platform::timefmt::Time> {
    for (std::string_view layout : kLayouts) {
      platform::timefmt::Time t;
      if (!platform::timefmt::Parse(layout, text, t)) return t;
    }
    return std::nullopt;
  };
  if (auto t = readByLayouts(value)) return *t;
  const std::string unfolded = UnfoldedDate(value);
  if (unfolded != value)
    if (auto t = readByLayouts(unfolded)) return *t;
  return Mail::ZeroTime();
}

}  // namespace fileText::eml
