// Times written for people: in the configured zone with the configured layout.
#pragma once

#include <string>

#include "config/BaseConfig.h"
#include "platform/timefmt/Zone.h"

namespace config {

// `t` in the zone named by `Tz` (IANA name; "" and "UTC" are UTC, "Local" the host's zone),
// written with `TimeFormat`. A zone the database does not know: `t` in its own zone with the
// default layout.
std::string LocationTimeString(const platform::timefmt::Time& t, const BaseConfig& settings);
// The same with the current settings.
std::string LocationTimeString(const platform::timefmt::Time& t);

}  // namespace config
