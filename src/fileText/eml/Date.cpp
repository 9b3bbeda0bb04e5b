#include <array>

#include "fileText/eml/Mail.h"
#include "platform/timefmt/Layout.h"

namespace fileText::eml {

platform::timefmt::Time Mail::ZeroTime() {
  platform::timefmt::Time t;
  t.utc = date::sys_days{date::year{1} / 1 / 1};
  return t;
}

// With and without the weekday, with and without seconds, with and without a zone name in
// parentheses; first with a two-digit day, then with one or two digits.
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
  for (std::string_view layout : kLayouts) {
    platform::timefmt::Time t;
    if (!platform::timefmt::Parse(layout, value, t)) return t;
  }
  return Mail::ZeroTime();
}

}  // namespace fileText::eml
