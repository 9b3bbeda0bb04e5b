/*
 * Writes a time in the settings' zone with its layout. An unknown zone falls back to the default
 * layout in the time's own zone. The one-argument form reads Current().
 */
#include "config/LocationTime.h"

#include "platform/timefmt/Layout.h"

namespace config {

std::string LocationTimeString(const platform::timefmt::Time& t, const BaseConfig& settings) {
  namespace tf = platform::timefmt;
  std::optional<tf::Zone> zone = tf::Zone::Find(settings.Tz);
  if (!zone) return tf::Format(t, tf::kDefaultLayout);
  return tf::Format(zone->At(t.utc, t.nanosecond), settings.TimeFormat);
}

std::string LocationTimeString(const platform::timefmt::Time& t) { return LocationTimeString(t, *Current()); }

}  // namespace config
