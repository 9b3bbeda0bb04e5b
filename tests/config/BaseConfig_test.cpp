/*
 * Tests of the base settings: the defaults, DecodeBaseConfig's rules for JSON text, LoadBaseConfig
 * reading baseconfig.json from the current folder, and how LocationTimeString handles zone and
 * layout. Each decode case is a JSON text with a check on the result.
 */
#include "config/BaseConfig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "config/LocationTime.h"
#include "support/TestSupport.h"

namespace {

using config::BaseConfig;

// Computed once for the cases below that expect the default list back.
const std::vector<std::string> kDefaultExt = BaseConfig::DefaultTextFileExt();

struct DecodeCase {
  const char* name;
  std::string json;
  std::function<void(const BaseConfig&)> check;
};

// Compared with a fresh BaseConfig, so this follows any change to the defaults.
void ExpectDefaults(const BaseConfig& c) {
  BaseConfig d;
  EXPECT_EQ(c.County, d.County);
  EXPECT_EQ(c.Tz, d.Tz);
  EXPECT_EQ(c.TimeFormat, d.TimeFormat);
  EXPECT_EQ(c.MaxSizeOfFileText, d.MaxSizeOfFileText);
  EXPECT_EQ(c.EmlItemsCount, d.EmlItemsCount);
  EXPECT_EQ(c.ZipItemsCount, d.ZipItemsCount);
  EXPECT_EQ(c.TempPath, d.TempPath);
  EXPECT_EQ(c.TextFileExt, d.TextFileExt);
}

TEST(BaseSettings, DefaultsAreThoseOfTheTable) {
  BaseConfig d;
  EXPECT_EQ(d.Tz, "Asia/Shanghai");
  EXPECT_EQ(d.TimeFormat, "2006-01-02 15:04:05");
  EXPECT_EQ(d.MaxSizeOfFileText, 209715200);
  EXPECT_EQ(d.TempPath, "temp/");
  ASSERT_EQ(d.TextFileExt.size(), 25u);
  EXPECT_EQ(d.TextFileExt.front(), ".txt");
  EXPECT_EQ(d.TextFileExt.back(), ".dart");
}

TEST(BaseSettings, DecodeFollowsTheFileRules) {
  // Fix-ups, such as zipItemsCount 0 becoming 5, run only when the decode had no type error. Keys
  // match without regard to case, and the last repeat wins. A mistyped list element leaves its
  // slot at ".c", the value it held before. An invalid byte in a text becomes EF BF BD.
  const DecodeCase cases[] = {
      {"fix-up after a clean decode", R"({"zipItemsCount": 0})", [](auto& c) { EXPECT_EQ(c.ZipItemsCount, 5); }},
      {"no fix-up after a type error", R"({"zipItemsCount": 0, "tz": 8})",
       [](auto& c) {
         // Here "tz": 8 is the type error, so zipItemsCount stays 0 and tz keeps its default.
         EXPECT_EQ(c.ZipItemsCount, 0);
         EXPECT_EQ(c.Tz, "Asia/Shanghai");
       }},
      {"keys without regard to case", R"({"TEMPPATH": "x/", "Tz": "UTC"})",
       [](auto& c) {
         EXPECT_EQ(c.TempPath, "x/");
         EXPECT_EQ(c.Tz, "UTC");
       }},
      {"empty list stays empty", R"({"textFileExt": []})", [](auto& c) { EXPECT_TRUE(c.TextFileExt.empty()); }},
      {"null list gives the defaults", R"({"textFileExt": null})", [](auto& c) { EXPECT_EQ(c.TextFileExt, kDefaultExt); }},
      {"list replaces the defaults", R"({"textFileExt": [".md"]})",
       [](auto& c) { EXPECT_EQ(c.TextFileExt, std::vector<std::string>{".md"}); }},
      {"mistyped element keeps the old slot", R"({"textFileExt": [".a", 1, ".b"]})",
       [](auto& c) { EXPECT_EQ(c.TextFileExt, (std::vector<std::string>{".a", ".c", ".b"})); }},
      {"byte order mark is read", "\xEF\xBB\xBF{\"tz\": \"UTC\"}", [](auto& c) { EXPECT_EQ(c.Tz, "UTC"); }},
      {"last of repeated keys", R"({"tz": "A", "TZ": "B"})", [](auto& c) { EXPECT_EQ(c.Tz, "B"); }},
      {"only the first value is read", R"({"tz": "UTC"} {"tz": "X"} garbage)", [](auto& c) { EXPECT_EQ(c.Tz, "UTC"); }},
      {"fraction in an integer field", R"({"maxSizeOfFileText": 1.5, "county": "x"})",
       [](auto& c) {
         // The bad field keeps its default, while decoding goes on to county.
         EXPECT_EQ(c.MaxSizeOfFileText, config::kDefaultMaxSizeOfFileText);
         EXPECT_EQ(c.County, "x");
       }},
      {"exponent in an integer field", R"({"emlItemsCount": 1e3, "emlItemsCount": 2})",
       [](auto& c) { EXPECT_EQ(c.EmlItemsCount, 2); }},
      {"number that does not fit", R"({"maxSizeOfFileText": 9223372036854775808, "zipItemsCount": -1})",
       [](auto& c) {
         // The value one past INT64_MAX counts as a type error: the default stays, and
         // zipItemsCount -1 is not fixed up.
         EXPECT_EQ(c.MaxSizeOfFileText, config::kDefaultMaxSizeOfFileText);
         EXPECT_EQ(c.ZipItemsCount, -1);
       }},
      {"fix-ups below 1 and blank layout", R"({"maxSizeOfFileText": 0, "emlItemsCount": -3, "timeFormat": " \t\u3000"})",
       [](auto& c) {
         // Values below 1 are fixed up: 0 gives the default size, -3 gives 5, and a layout of only
         // white space, U+3000 included, gives the default layout.
         EXPECT_EQ(c.MaxSizeOfFileText, config::kDefaultMaxSizeOfFileText);
         EXPECT_EQ(c.EmlItemsCount, 5);
         EXPECT_EQ(c.TimeFormat, config::kDefaultTimeFormat);
       }},
      {"blank layout kept after a type error", R"({"timeFormat": " ", "emlItemsCount": "3"})",
       [](auto& c) { EXPECT_EQ(c.TimeFormat, " "); }},
      {"nested keys are not settings", R"({"other": {"tz": "X", "county": [1]}, "tz": "UTC"})",
       [](auto& c) {
         // Only the top-level tz is read; county keeps its default.
         EXPECT_EQ(c.Tz, "UTC");
         EXPECT_EQ(c.County, "china");
       }},
      {"invalid UTF-8 in a text", "{\"county\": \"a\xFF" "b\"}", [](auto& c) { EXPECT_EQ(c.County, "a\xEF\xBF\xBD" "b"); }},
      {"large valid number", R"({"maxSizeOfFileText": 9223372036854775807})",
       [](auto& c) { EXPECT_EQ(c.MaxSizeOfFileText, INT64_MAX); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(config::DecodeBaseConfig(c.json));
  }
}

TEST(BaseSettings, UnreadableContentGivesTheDefaults) {
  // A trailing comma, a top-level value that is not an object, and a mark with nothing after it
  // all give the defaults.
  for (const char* json : {"", "   ", "{", "{\"tz\": \"UTC\",}", "null", "[1, 2]", "5", "\"text\"", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(json);
    ExpectDefaults(config::DecodeBaseConfig(json));
  }
}

TEST(BaseSettings, FileIsReadFromTheCurrentFolder) {
  testsupport::ScratchDir dir;
  char old[4096];
  // The current folder is restored before the checks on c run.
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // No baseconfig.json exists yet, so the defaults come back.
  ExpectDefaults(config::LoadBaseConfig());
  dir.Write("baseconfig.json", R"({"tempPath": "t/", "zipItemsCount": 9})");
  BaseConfig c = config::LoadBaseConfig();
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(c.TempPath, "t/");
  EXPECT_EQ(c.ZipItemsCount, 9);
}

TEST(LocationTime, WritesInTheConfiguredZoneOrFallsBack) {
  namespace tf = platform::timefmt;
  // 2021-03-04 05:06:07 UTC seen in Kolkata.
  tf::Time t = tf::Zone::Find("Asia/Kolkata")->At(std::chrono::sys_seconds{std::chrono::seconds(1614834367)});
  // Shanghai adds 8 hours to 05:06:07 and New York subtracts 5, while an empty zone writes UTC.
  // For an unknown zone the default layout is used in t's own zone, Kolkata at +5:30, giving
  // 10:36:07.
  const struct {
    const char* tz;
    const char* layout;
    const char* expected;
  } cases[] = {
      {"Asia/Shanghai", "2006-01-02 15:04:05", "2021-03-04 13:06:07"},
      {"America/New_York", "Jan 2 3:04PM MST", "Mar 4 12:06AM EST"},
      {"", "15:04 MST", "05:06 UTC"},
      {"UTC", "15:04 Z07:00", "05:06 Z"},
      {"No/Such_Zone", "Jan 2", "2021-03-04 10:36:07"},
  };
  for (const auto& c : cases) {
    BaseConfig s;
    s.Tz = c.tz;
    s.TimeFormat = c.layout;
    EXPECT_EQ(config::LocationTimeString(t, s), c.expected) << c.tz;
  }
}

}  // namespace
