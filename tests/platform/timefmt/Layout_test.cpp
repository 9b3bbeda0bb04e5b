/*
 * Tests platform::timefmt layouts, in which the fields of one fixed reference moment, written as
 * text, stand for the same fields of the time being formatted or parsed. Zone::Find resolves
 * names. Zone::At turns a UTC instant and nanoseconds into a Time carrying utc, nanosecond, offset
 * and zone name. Format writes a Time through a layout, and Parse reads text through a layout into
 * a Time, optionally in a given zone. Checks cover each piece in zones with half-hour and
 * quarter-hour offsets, round trips, range errors and agreement with the system's date command.
 */
#include "platform/timefmt/Layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tf = platform::timefmt;
using std::chrono::sys_seconds;

namespace {

// 2021-03-04 05:06:07.01234 UTC, a Thursday, day 63 of the year.
const sys_seconds kInstant{std::chrono::seconds(1614834367)};
// 12340000 ns is 0.01234 s, so a three-digit fraction shows .012 and a trimmed one .01234.
constexpr int32_t kNanos = 12340000;

tf::Zone ZoneNamed(const char* name) {
  auto z = tf::Zone::Find(name);
  EXPECT_TRUE(z.has_value()) << name;
  // A zone the system lacks records a failure and falls back to UTC, so the remaining cases still
  // run.
  return z.value_or(tf::Zone::Utc());
}

struct FormatCase {
  const char* zone;
  const char* layout;
  const char* expected;
};

TEST(LayoutFormat, WritesEveryPieceInSeveralZones) {
  const FormatCase cases[] = {
      {"UTC", "2006-01-02 15:04:05", "2021-03-04 05:06:07"},
      {"UTC", "Mon Jan _2 15:04:05 MST 2006", "Thu Mar  4 05:06:07 UTC 2021"},
      {"UTC", "Monday, January 2, 06", "Thursday, March 4, 21"},
      {"UTC", "1/2 3:4:5 PM", "3/4 5:6:7 AM"},
      {"UTC", "03:04:05pm", "05:06:07am"},
      {"UTC", "002|__2|_2|02", "063| 63| 4|04"},
      {"UTC", "_2006 Jan_2", "_2021 Mar 4"},
      {"UTC", "05.000 05,000000 05.999999999 05,999 05.99 05.9", "07.012 07,012340 07.01234 07,012 07.01 07"},
      {"UTC", "Z07:00 Z0700 Z07 Z070000 Z07:00:00 -07:00 -0700", "Z Z Z Z Z +00:00 +0000"},
      {"Asia/Shanghai", "2006-01-02 15:04:05 MST", "2021-03-04 13:06:07 CST"},
      {"Asia/Kolkata", "15:04 MST -0700 -07:00 -07 Z07:00 -070000 -07:00:00",
       "10:36 IST +0530 +05:30 +05 +05:30 +053000 +05:30:00"},
      {"America/New_York", "2006-01-02 3:04PM MST Z07:00", "2021-03-04 12:06AM EST -05:00"},
      {"America/St_Johns", "15:04 -0700 -07", "01:36 -0330 -03"},
      // Literal text that only looks like a piece stays as it is.
      {"UTC", "T.0009 x00y 6", "T.0009 x00y 6"},
  };
  // Pieces with zeros print exactly that many digits. Pieces with nines trim trailing zeros and
  // drop the dot when nothing is left, so .9 prints nothing. Z forms print Z at offset zero, while
  // - forms print +00:00. 002 is the day of year and __2 its space-padded form. In New York, 05:06
  // UTC minus 5 hours is 00:06, shown as 12:06AM.
  for (const auto& c : cases) {
    tf::Time t = ZoneNamed(c.zone).At(kInstant, kNanos);
    EXPECT_EQ(tf::Format(t, c.layout), c.expected) << c.zone << " / " << c.layout;
  }
}

TEST(LayoutFormat, ReferenceMomentWritesTheLayoutBack) {
  // Mon Jan 2 15:04:05 2006 in a zone seven hours west of UTC named MST.
  tf::Time ref = ZoneNamed("America/Phoenix").At(sys_seconds{std::chrono::seconds(1136239445)});
  for (const char* layout : {"Mon Jan 2 15:04:05 MST 2006", "2006-01-02T15:04:05-07:00", "Monday, 02-Jan-06 15:04:05 MST",
                             "3:04PM January 2 002", "20060102150405 -070000"}) {
    // Formatted at the reference moment itself, each layout must come back unchanged.
    EXPECT_EQ(tf::Format(ref, layout), layout);
  }
}

TEST(LayoutFormat, TwelveHourClockAroundNoonAndMidnight) {
  const struct {
    int64_t secondsOfDay;
    const char* expected;
  } cases[] = {{0, "12:00AM 12am"}, {30 * 60, "12:30AM 12am"}, {12 * 3600, "12:00PM 12pm"}, {13 * 3600 + 59 * 60, "01:59PM 1pm"}};
  for (const auto& c : cases) {
    tf::Time t = tf::Zone::Utc().At(sys_seconds{std::chrono::seconds(1609459200 + c.secondsOfDay)});
    // Hour 0 prints as 12 AM and hour 12 as 12 PM. 03 pads to two digits while 3 does not, so
    // 13:59 gives 01:59PM and 1pm.
    EXPECT_EQ(tf::Format(t, "03:04PM 3pm"), c.expected);
  }
}

TEST(LayoutFormat, BareOffsetWritesOffsetForZoneName) {
  tf::Time t = tf::Zone::Fixed("", -(9 * 3600 + 30 * 60)).At(kInstant);
  // A fixed zone with an empty name has no abbreviation, so the MST piece writes the offset
  // instead. 05:06 UTC minus 9:30 is 19:36 of the day before.
  EXPECT_EQ(tf::Format(t, "15:04 MST"), "19:36 -0930");
}

TEST(LayoutFormat, AgreesWithGnuDateAcrossZonesAndChanges) {
  const char* zones[] = {"Asia/Shanghai", "America/New_York", "Europe/London", "Australia/Lord_Howe", "Pacific/Chatham",
                         "America/St_Johns", "UTC"};
  // The instants are the epoch, a negative time, kInstant, a pair one second apart, and one far in
  // the future.
  const int64_t instants[] = {0, -1000000000, 1614834367, 1615705199, 1615705200, 1700000000, 4102444800};
  for (const char* zone : zones) {
    for (int64_t s : instants) {
      // LC_ALL=C keeps the weekday and zone output in the C locale's form. The date format lists
      // the same fields, in the same order, as the layout compared below.
      std::string cmd = "TZ=" + std::string(zone) + " LC_ALL=C date -d @" + std::to_string(s) + " '+%Y-%m-%d %a %H:%M:%S %Z %z %j'";
      FILE* p = popen(cmd.c_str(), "r");
      ASSERT_NE(p, nullptr);
      char buf[128] = {};
      // Only the first line is read. A failed command leaves expected empty, so the comparison
      // fails rather than passing.
      std::string expected = fgets(buf, sizeof buf, p) ? buf : "";
      pclose(p);
      if (!expected.empty() && expected.back() == '\n') expected.pop_back();
      tf::Time t = ZoneNamed(zone).At(sys_seconds{std::chrono::seconds(s)});
      EXPECT_EQ(tf::Format(t, "2006-01-02 Mon 15:04:05 MST -0700 002"), expected) << zone << " @" << s;
    }
  }
}

TEST(Zone, NamesResolveOrFail) {
  EXPECT_TRUE(tf::Zone::Find("")->IsUtc());
  EXPECT_TRUE(tf::Zone::Find("UTC")->IsUtc());
  EXPECT_FALSE(tf::Zone::Find("Mars/Olympus_Mons").has_value());
  // A bare number is not a zone name.
  EXPECT_FALSE(tf::Zone::Find("8").has_value());

  // TZ is saved and restored so "Local" can point at Tokyo without affecting later tests. 05:06
  // UTC plus 9 hours is 14.
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "Asia/Tokyo", 1);
  EXPECT_EQ(tf::Format(tf::Zone::Find("Local")->At(kInstant), "15 MST"), "14 JST");
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
}

struct ParseCase {
  const char* zone;
  const char* layout;
  const char* value;
  int64_t utc;
  int32_t nanos;
  int32_t offset;
  const char* name;
};

TEST(LayoutParse, ReadsPiecesZonesAndFractions) {
  const ParseCase cases[] = {
      {"UTC", "2006-01-02 15:04:05", "2021-03-04 05:06:07", 1614834367, 0, 0, "UTC"},
      {"UTC", "2006-01-02 15:04:05", "2021-03-04 05:06:07.25", 1614834367, 250000000, 0, "UTC"},
      {"UTC", "Mon Jan _2 15:04:05 2006", "Thu Mar  4 05:06:07 2021", 1614834367, 0, 0, "UTC"},
      {"UTC", "January 2 06 3:04:05pm", "march 4 21 5:06:07am", 1614834367, 0, 0, "UTC"},
      {"UTC", "2006 002 15:04:05.000", "2021 063 05:06:07.012", 1614834367, 12000000, 0, "UTC"},
      {"UTC", "15:04:05,999 2006-01-02", "05:06:07,0123456789 2021-03-04", 1614834367, 12345678, 0, "UTC"},
      {"UTC", "2006-01-02T15:04:05Z07:00", "2021-03-04T05:06:07Z", 1614834367, 0, 0, "UTC"},
      {"UTC", "2006-01-02T15:04:05Z07:00", "2021-03-04T10:36:07+05:30", 1614834367, 0, 19800, ""},
      {"Asia/Kolkata", "2006-01-02T15:04:05-0700", "2021-03-04T10:36:07+0530", 1614834367, 0, 19800, "IST"},
      {"Asia/Kolkata", "2006-01-02 15:04:05", "2021-03-04 10:36:07", 1614834367, 0, 19800, "IST"},
      {"America/New_York", "Mon, 02 Jan 2006 15:04:05 MST", "Thu, 04 Mar 2021 00:06:07 EST", 1614834367, 0, -18000, "EST"},
      {"America/New_York", "2006-01-02 15:04:05 MST", "2021-07-04 01:06:07 EDT", 1625375167, 0, -14400, "EDT"},
      {"UTC", "2006-01-02 15:04:05 MST", "2021-03-04 05:06:07 XYZ", 1614834367, 0, 0, "XYZ"},
      {"UTC", "2006-01-02 15:04:05 MST", "2021-03-04 08:06:07 GMT+3", 1614834367, 0, 10800, "GMT+3"},
      {"UTC", "2006-01-02 15:04:05 -07:00:00", "2021-03-04 05:06:07 -00:00:30", 1614834397, 0, -30, ""},
  };
  // A fraction after the seconds is read even when the layout has none. Digits past nine are cut,
  // so 0.0123456789 s gives 12345678 ns. Month names match regardless of case. A numeric offset
  // leaves the zone name empty. Without a zone in the text, the given zone supplies the offset. An
  // unknown abbreviation is kept with offset 0. "-00:00:30" puts the written time 30 s behind UTC,
  // so utc is 30 s later.
  for (const auto& c : cases) {
    tf::Time t;
    auto err = tf::Parse(c.layout, c.value, ZoneNamed(c.zone), t);
    ASSERT_FALSE(err) << c.value << ": " << err.message();
    EXPECT_EQ(t.utc.time_since_epoch().count(), c.utc) << c.value;
    EXPECT_EQ(t.nanosecond, c.nanos) << c.value;
    EXPECT_EQ(t.offset, c.offset) << c.value;
    EXPECT_EQ(t.zone, c.name) << c.value;
  }
}

TEST(LayoutParse, RefusesBadTextAndOutOfRangeFields) {
  const struct {
    const char* layout;
    const char* value;
    const char* message;
  } cases[] = {
      {"2006-01-02", "2021-13-04", "month out of range"},
      {"2006-01-02", "2021-02-29", "day out of range"},
      {"2006-01-02", "2021-04-31", "day out of range"},
      {"15:04", "24:00", "hour out of range"},
      {"15:04:05", "10:60:00", "minute out of range"},
      {"2006 002", "2021 366", "day-of-year out of range"},
      {"2006-01-02 002", "2021-03-05 063", "day-of-year does not match day"},
      {"2006-01-02", "21-03-04", "cannot parse \"21-03-04\" as \"2006\""},
      {"2006-01-02", "2021-03-04 x", "extra text"},
      {"Jan 2", "Foo 2", "cannot parse \"Foo 2\" as \"Jan\""},
      {"15:04 -0700", "10:00 +2500", "time zone offset hour out of range"},
      {"15:04 MST", "10:00 ab", "cannot parse \"ab\" as \"MST\""},
      {"05.000", "07.01", "cannot parse"},
      {"", "x", "extra text"},
  };
  for (const auto& c : cases) {
    tf::Time t;
    // This overload takes no zone.
    auto err = tf::Parse(c.layout, c.value, t);
    ASSERT_TRUE(err) << c.value;
    EXPECT_NE(err.message().find(c.message), std::string::npos) << c.value << ": " << err.message();
  }
  tf::Time leap;
  // 2020 is a leap year, so its February 29 parses where 2021's fails.
  EXPECT_FALSE(tf::Parse("2006-01-02", "2020-02-29", leap));
}

TEST(LayoutParse, ReadsBackWhatItWrites) {
  const struct {
    const char* layout;
    bool keepsFraction;
  } layouts[] = {{"2006-01-02T15:04:05.999999999Z07:00", true},
                 {"Mon, 02 Jan 2006 15:04:05 -0700", false},
                 {"20060102 150405.000000 -07:00:00", true}};
  for (const char* zone : {"UTC", "Asia/Kolkata", "America/St_Johns", "Pacific/Chatham"}) {
    tf::Time t = ZoneNamed(zone).At(kInstant, kNanos);
    for (const auto& [layout, keepsFraction] : layouts) {
      tf::Time back;
      ASSERT_FALSE(tf::Parse(layout, tf::Format(t, layout), ZoneNamed(zone), back)) << layout;
      EXPECT_EQ(back.utc, t.utc) << zone << " " << layout;
      // The second layout writes no fraction, so reading it back gives 0 ns. The other two must
      // return the nanoseconds unchanged.
      EXPECT_EQ(back.nanosecond, keepsFraction ? t.nanosecond : 0) << zone << " " << layout;
      EXPECT_EQ(back.offset, t.offset) << zone << " " << layout;
    }
  }
}

}  // namespace
