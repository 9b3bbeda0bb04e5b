// Time values and time zones. A Time is an instant (whole seconds since 1970-01-01 UTC plus
// nanoseconds) seen in a zone: it carries the zone's offset and abbreviation at that instant,
// which is what the layout formatter writes. Zones come from the system's tz database by IANA
// name. Values are plain copies; a Zone refers to the database, which lives for the process.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>

namespace date {
class time_zone;
}

namespace platform::timefmt {

struct Time {
  std::chrono::sys_seconds utc{};  // the instant, whole seconds
  int32_t nanosecond = 0;          // 0 to 999,999,999 past `utc`
  int32_t offset = 0;              // seconds east of UTC of the zone at this instant
  std::string zone = "UTC";        // the zone's abbreviation; empty for a bare offset

  // The wall-clock reading in the time's own zone.
  date::local_seconds Local() const {
    return date::local_seconds{(utc + std::chrono::seconds(offset)).time_since_epoch()};
  }
  bool operator==(const Time&) const = default;
};

class Zone {
 public:
  static Zone Utc();
  // A zone that is always `offsetSeconds` east of UTC and writes `abbreviation` (may be empty).
  static Zone Fixed(std::string abbreviation, int32_t offsetSeconds);
  // By IANA name: "" and "UTC" give UTC, "Local" the host's zone (TZ, else /etc/localtime,
  // else UTC). Nothing for a name the database does not know.
  static std::optional<Zone> Find(std::string_view name);

  // The instant seen in this zone.
  Time At(std::chrono::sys_seconds instant, int32_t nanosecond = 0) const;
  // The instant at which this zone's clocks read `wall`. In a gap or an overlap of a change of
  // offset the offset in force before the change is used.
  Time FromLocal(date::local_seconds wall, int32_t nanosecond = 0) const;
  // The offset this zone uses for `name` near the wall time (the abbreviation in force then,
  // or the other one of the year), if it uses that name at all.
  std::optional<int32_t> OffsetOfName(std::string_view name, date::local_seconds wall) const;

  bool IsUtc() const { return tz_ == nullptr && fixedOffset_ == 0 && fixedName_ == "UTC"; }

 private:
  Zone() = default;
  const date::time_zone* tz_ = nullptr;  // null: a fixed zone
  int32_t fixedOffset_ = 0;
  std::string fixedName_ = "UTC";
};

// The current time in `zone`.
Time Now(const Zone& zone);

}  // namespace platform::timefmt
