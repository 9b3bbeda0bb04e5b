// Date formats printed for 2021-03-05 14:07:09.250 (a Friday).
#include <gtest/gtest.h>

#include "fileText/xls/yymmdd/Yymmdd.h"

namespace fileText::xls::yymmdd {
namespace {

struct FormatCase {
  std::string name, format, text;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class YymmddFormat : public testing::TestWithParam<FormatCase> {};

// elapsedMs counts the whole days from 44260 plus the time of day, which the [h] and [mm] cases
// show: 44260 × 24 + 14 = 1062254 hours, and 1062254 × 60 + 7 = 63735247 minutes.
TEST_P(YymmddFormat, Prints) {
  Moment m;
  m.year = 2021;
  m.month = 3;
  m.day = 5;
  m.hour = 14;
  m.minute = 7;
  m.second = 9;
  m.millisecond = 250;
  m.weekday = 5;
  m.elapsedMs = (int64_t(44260) * 86400 + 14 * 3600 + 7 * 60 + 9) * 1000 + 250;
  EXPECT_EQ(Format(m, GetParam().format), GetParam().text);
}

// mm means minutes next to h or ss and months elsewhere. .00 prints hundredths, so 250 ms gives
// .25. A bracketed locale or colour, _) padding (a space) and *- fill all drop out. Only the
// section before ; counts, and without seconds .0 is printed as it stands.
INSTANTIATE_TEST_SUITE_P(
    Table, YymmddFormat,
    testing::Values(FormatCase{"IsoDate", "yyyy-mm-dd", "2021-03-05"},
                    FormatCase{"SlashDate", "yyyy/M/d", "2021/3/5"},
                    FormatCase{"TwoDigitYear", "yy.MM.dd", "21.03.05"},
                    FormatCase{"MonthName", "d-MMM-yy", "5-Mar-21"},
                    FormatCase{"FullNames", "dddd, mmmm d", "Friday, March 5"},
                    FormatCase{"MonthInitial", "mmmmm", "M"},
                    FormatCase{"ShortWeekday", "ddd", "Fri"},
                    FormatCase{"UpperCaseTokens", "YYYY-MM-DD", "2021-03-05"},
                    FormatCase{"Time", "hh:mm:ss", "14:07:09"},
                    FormatCase{"MinuteBeforeSecond", "mm:ss", "07:09"},
                    FormatCase{"MonthAndMinute", "m/d h:mm", "3/5 14:07"},
                    FormatCase{"TwelveHour", "h:mm AM/PM", "2:07 PM"},
                    FormatCase{"TwelveHourLower", "h:mm am/pm", "2:07 pm"},
                    FormatCase{"ShortMarker", "h A/P", "2 P"},
                    FormatCase{"Fraction", "hh:mm:ss.00", "14:07:09.25"},
                    FormatCase{"ElapsedHours", "[h]:mm", "1062254:07"},
                    FormatCase{"ElapsedMinutes", "[mm]", "63735247"},
                    FormatCase{"QuotedAndEscaped", "yyyy\"年\"m\"月\"d\"日\" \\h", "2021年3月5日 h"},
                    FormatCase{"LocaleAndColourDropped", "[$-409][Red]d/m/yyyy", "5/3/2021"},
                    FormatCase{"PaddingAndFill", "d_)*-m", "5 3"},
                    FormatCase{"FirstSectionOnly", "yyyy;@", "2021"},
                    FormatCase{"PointWithoutSeconds", "d.0", "5.0"},
                    FormatCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// Letters count as date tokens only outside quotes, backslash escapes and brackets, with [h]
// counted. So "days", \h and [Red] are ignored, the E of the exponent form and General hold none,
// and an upper-case D still counts.
TEST(YymmddTokens, DateTokensOutsideQuotesEscapesAndBrackets) {
  for (const char* f : {"yyyy", "m/d/yy", "h:mm", "[h]:mm", "ss", "D"}) EXPECT_TRUE(HasDateToken(f)) << f;
  for (const char* f : {"0.0%", "0%", "0.000", "0.0E+00", "General", "#,##0 \"days\"", "0\\h", "[Red]0", "@",
                        "0;-0;\"yes\""})
    EXPECT_FALSE(HasDateToken(f)) << f;
}

}  // namespace
}  // namespace fileText::xls::yymmdd
