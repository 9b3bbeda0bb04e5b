// Layouts by example: a layout shows how the reference moment Mon Jan 2 15:04:05 MST 2006
// (seven hours west of UTC) is written, and every time is written or read the same way.
//
// Pieces, longest first where one begins another: "January" "Jan" "01" "1" (month),
// "Monday" "Mon" (weekday), "2006" "06" (year), "02" "_2" "2" (day), "002" "__2" (day of the
// year), "15" "03" "3" (hour), "04" "4" (minute), "05" "5" (second), "PM" "pm", a "." or ","
// followed by a run of "0" (that many digits) or of "9" (trailing zeros dropped) when no digit
// follows the run, and zones "MST" (abbreviation), "-0700" "-07:00" "-07" "-070000" "-07:00:00"
// (offset) and the same with "Z" for "-", which write "Z" for UTC. Everything else is literal.
// Thread-safe; no state.
#pragma once

#include <string>
#include <string_view>

#include "errorsXe/Error.h"
#include "platform/timefmt/Zone.h"

namespace platform::timefmt {

// Year-month-day hour:minute:second, 24-hour clock, every number padded.
inline constexpr std::string_view kDefaultLayout = "2006-01-02 15:04:05";

// Writes `t` in its own zone by `layout`.
std::string Format(const Time& t, std::string_view layout);

// Reads `value` by `layout`. A value without zone information is taken as wall time in `zone`;
// an offset equal to `zone`'s offset then keeps `zone`'s abbreviation, another offset gives a
// zone with no abbreviation; an abbreviation `zone` knows takes its offset, "UTC" is UTC, and
// an unknown one is kept with offset 0 ("GMT+N" with N hours). A fraction of a second may
// follow the seconds even when the layout has none. Out-of-range fields are errors.
errorsXe::Error Parse(std::string_view layout, std::string_view value, const Zone& zone, Time& out);
// Parse in UTC.
errorsXe::Error Parse(std::string_view layout, std::string_view value, Time& out);

}  // namespace platform::timefmt
