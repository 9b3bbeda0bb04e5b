/*
 * Builds zones and time values on the date/tz library: a Zone either wraps a tz database entry or
 * holds a fixed offset and abbreviation, and At, FromLocal and OffsetOfName each consult whichever
 * of the two it holds. Lookups that throw are turned into "not found" or UTC, so no exception from
 * the database leaves these functions.
 */
#include "platform/timefmt/Zone.h"

#include <date/tz.h>

#include <cstdlib>
#include <exception>

namespace platform::timefmt {

using date::local_seconds;
using std::chrono::seconds;
using std::chrono::sys_seconds;

namespace {

// locate_zone throws for a name the database lacks; the exception becomes nullptr so Find can
// return nothing instead.
const date::time_zone* Locate(std::string_view name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The host's zone: TZ when set (empty means UTC), else the system's setting.
std::optional<Zone> HostZone() {
  // A leading ':' in TZ is dropped. "Local" is answered as UTC here because passing it on to Find
  // would call HostZone again.
  if (const char* tz = std::getenv("TZ")) {
    std::string_view name(tz);
    if (!name.empty() && name.front() == ':') name.remove_prefix(1);
    if (name.empty() || name == "UTC" || name == "Local") return Zone::Utc();
    // A TZ name the database does not know falls back to UTC rather than failing.
    return Zone::Find(name).value_or(Zone::Utc());
  }
  try {
    // current_zone can throw when the system setting cannot be read; that case also ends in UTC.
    if (const date::time_zone* z = date::current_zone()) return Zone::Find(z->name()).value_or(Zone::Utc());
  } catch (const std::exception&) {
  }
  return Zone::Utc();
}

}  // namespace

Zone Zone::Utc() { return Zone(); }

Zone Zone::Fixed(std::string abbreviation, int32_t offsetSeconds) {
  Zone z;
  z.fixedName_ = std::move(abbreviation);
  z.fixedOffset_ = offsetSeconds;
  return z;
}

std::optional<Zone> Zone::Find(std::string_view name) {
  if (name.empty() || name == "UTC") return Utc();
  if (name == "Local") return HostZone();
  const date::time_zone* tz = Locate(name);
  if (!tz) return std::nullopt;
  Zone z;
  z.tz_ = tz;
  return z;
}

Time Zone::At(sys_seconds instant, int32_t nanosecond) const {
  Time t;
  t.utc = instant;
  t.nanosecond = nanosecond;
  // Fixed zones, UTC among them, report the stored offset and name at every instant.
  if (!tz_) {
    t.offset = fixedOffset_;
    t.zone = fixedName_;
    return t;
  }
  date::sys_info info = tz_->get_info(instant);
  t.offset = static_cast<int32_t>(info.offset.count());
  t.zone = info.abbrev;
  return t;
}

Time Zone::FromLocal(local_seconds wall, int32_t nanosecond) const {
  // For a fixed zone the instant is the wall time minus the offset: a 12:00 wall reading at +3600
  // gives 11:00 UTC.
  if (!tz_) return At(sys_seconds{(wall - seconds(fixedOffset_)).time_since_epoch()}, nanosecond);
  date::local_info info = tz_->get_info(wall);
  // unique: first; ambiguous: first is the earlier offset; nonexistent: first is the one before.
  sys_seconds instant{(wall - info.first.offset).time_since_epoch()};
  return At(instant, nanosecond);
}

std::optional<int32_t> Zone::OffsetOfName(std::string_view name, local_seconds wall) const {
  if (!tz_) {
    if (name == fixedName_) return fixedOffset_;
    return std::nullopt;
  }
  // The abbreviations in force around the date: now, and half a year either side (the other
  // side of a daylight-saving change).
  for (int months : {0, -6, 6}) {
    // date::months is the average month length, so the two side probes land roughly 182 days from
    // `wall`.
    local_seconds probe = wall + std::chrono::duration_cast<seconds>(date::months(months));
    date::local_info info = tz_->get_info(probe);
    if (info.first.abbrev == name) return static_cast<int32_t>(info.first.offset.count());
    // In an overlap the later of the two abbreviations is only available in `second`.
    if (info.result == date::local_info::ambiguous && info.second.abbrev == name)
      return static_cast<int32_t>(info.second.offset.count());
  }
  return std::nullopt;
}

Time Now(const Zone& zone) {
  auto now = std::chrono::system_clock::now();
  // Flooring to whole seconds leaves the remainder in the 0 to 999,999,999 range that Time
  // expects.
  auto whole = std::chrono::floor<seconds>(now);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - whole).count();
  return zone.At(sys_seconds{whole.time_since_epoch()}, static_cast<int32_t>(nanos));
}

}  // namespace platform::timefmt
