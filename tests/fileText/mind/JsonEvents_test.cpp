// The event reader of the XMind map against the general JSON decoder as the gmind road uses it
// (lone surrogate escapes written as U+FFFD first): the same values, in the same order, up to
// the same point, for valid and broken documents alike; only a number too large for a double
// differs, which the reader takes as a value.
#include "fileText/mind/JsonEvents.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fileText/mind/JsonText.h"

namespace fileText {
namespace {

using json = nlohmann::json;

// One line per value: "{", "}", "[", "]", "k:" key, "s:" string, "n" any other scalar; then
// "ok" or "stop".
struct Log {
  // One entry per reported value, in the order the values arrive.
  std::vector<std::string> lines;
  // Ends every entry with a line feed and adds the outcome, so a comparison covers both the values
  // and whether the walk finished; for example, entries "[" and "]" after a successful run give
  // "[\n]\nok".
  std::string Text(bool ok) const {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out + (ok ? "ok" : "stop");
  }
};

// Handler for nlohmann::json::sax_parse. Every value callback logs and returns true so parsing
// goes on. All scalars, whatever their kind, log as "n", so integer, unsigned and float readings
// of the same number compare equal.
struct DecoderLog : Log {
  bool null() { return add("n"); }
  bool boolean(bool) { return add("n"); }
  bool number_integer(json::number_integer_t) { return add("n"); }
  bool number_unsigned(json::number_unsigned_t) { return add("n"); }
  bool number_float(json::number_float_t, const std::string&) { return add("n"); }
  bool string(std::string& s) { return add("s:" + s); }
  bool binary(json::binary_t&) { return add("n"); }
  bool start_object(std::size_t) { return add("{"); }
  bool key(std::string& k) { return add("k:" + k); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  // Returning false makes sax_parse stop and return false, so the log ends with "stop" after the
  // values seen before the error.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
  bool add(std::string line) {
    lines.push_back(std::move(line));
    return true;
  }
};

// The callbacks json_events::Reader calls, in the same line format as DecoderLog. Only the start
// callbacks return a value; they return true here, like add.
struct ReaderLog : Log {
  bool StartObject() { return add("{"); }
  bool StartArray() { return add("["); }
  void EndObject() { add("}"); }
  void EndArray() { add("]"); }
  void Key(std::string_view name) { add("k:" + std::string(name)); }
  // Clears the buffer and hands out its address, so each string or key the reader writes starts
  // empty; String() then logs whatever was written there.
  std::string* StringSink() {
    value.clear();
    return &value;
  }
  void String() { add("s:" + value); }
  void Scalar() { add("n"); }
  bool add(std::string line) {
    lines.push_back(std::move(line));
    return true;
  }
  std::string value;
};

// Lone surrogate escapes are rewritten first, but only when ReplaceLoneSurrogates reports one;
// otherwise the given text is parsed as it is. Any exception from sax_parse is swallowed and
// leaves ok false, so a throw reads as "stop" after the values logged so far.
std::string Decoder(const std::string& given) {
  std::string replaced;
  const std::string& input = ReplaceLoneSurrogates(given, replaced) ? replaced : given;
  DecoderLog log;
  bool ok = false;
  try {
    ok = json::sax_parse(input.begin(), input.end(), &log);
  } catch (const std::exception&) {
  }
  return log.Text(ok);
}

// Walks the input with the event reader; Run's result picks "ok" or "stop" after the logged
// values.
std::string Reader(const std::string& input) {
  ReaderLog log;
  json_events::Reader<ReaderLog> reader(input, log);
  const bool ok = reader.Run();
  return log.Text(ok);
}

struct Case {
  const char* name;
  std::string input;
};
// Lets gtest show a failing case by its name instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class JsonEvents : public testing::TestWithParam<Case> {};

// Compares the whole logs, so the two must agree on every value, its order and the point where a
// broken document stops.
TEST_P(JsonEvents, AgreeWithTheDecoder) { EXPECT_EQ(Reader(GetParam().input), Decoder(GetParam().input)); }

using namespace std::string_literals;

// Names become test names, so each must be a valid, unique identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonEvents,
    testing::Values(
        Case{"Empty", ""}, Case{"OnlySpace", " \t\r\n"}, Case{"OnlyNul", "\0"s}, Case{"FormFeedIsNoSpace", "[\f]"},
        Case{"ByteOrderMark", "\xEF\xBB\xBF[1]"}, Case{"ByteOrderMarkAlone", "\xEF\xBB\xBF"},
        Case{"ByteOrderMarkCut", "\xEF\xBB"}, Case{"ByteOrderMarkWrong", "\xEF\xBBx[]"},
        Case{"ByteOrderMarkLater", " \xEF\xBB\xBF[]"},
        Case{"TopLevelScalars", " 12.5e3 "}, Case{"TopLevelString", R"("a")"}, Case{"TopLevelNull", "null"},
        Case{"Literals", "[true,false,null]"}, Case{"LiteralCut", "[tru]"}, Case{"LiteralCutAtEnd", "[nul"},
        Case{"LiteralRunsOn", "[falsey]"},
        Case{"Numbers", "[0,-0,1.5,-2e10,3E+2,4e-1,123456789012345678901234567890]"},
        Case{"LeadingZero", "[01]"}, Case{"MinusAlone", "[-]"}, Case{"MinusThenZeroThenDigit", "[-01]"},
        Case{"FractionWithoutDigits", "[1.]"}, Case{"ExponentWithoutDigits", "[1e]"}, Case{"ExponentSignOnly", "[1e+]"},
        Case{"LeadingDot", "[.5]"}, Case{"LeadingPlus", "[+1]"}, Case{"TwoFractions", "[1.5e3.2]"},
        Case{"NumberAtTheEnd", "[1"}, Case{"NumberThenLetter", "[1x]"},
        Case{"Escapes", R"(["\"\\\/\b\f\n\r\t"])"}, Case{"UnicodeEscapes", R"(["\u0041\u00e9\u263A\u0000"])"},
        Case{"SurrogatePair", R"(["\ud83d\ude00"])"}, Case{"LoneHighSurrogate", R"(["\ud800"])"},
        Case{"HighSurrogateThenLetter", R"(["\ud800\u0041"])"}, Case{"HighSurrogateThenText", R"(["\ud800x"])"},
        Case{"LoneLowSurrogate", R"(["\udc00"])"}, Case{"HighSurrogateThenPair", R"(["\ud800\ud83d\ude00"])"},
        Case{"PairThenLowSurrogate", R"(["\ud83d\ude00\udc00"])"}, Case{"LowThenHighSurrogate", R"(["\udc00\ud800"])"},
        Case{"UpperCaseSurrogates", R"(["\uD83D\uDE00\uD800"])"}, Case{"SurrogateInKey", R"({"\ud800":"\udfff"})"},
        Case{"HighSurrogateThenBadEscape", R"(["\ud800\u12g4"])"}, Case{"HighSurrogateThenShortEscape", R"(["\ud800\udc0"])"},
        Case{"HighSurrogateThenQuote", R"(["\ud800\"", 1])"}, Case{"HighSurrogateCut", R"(["\ud800)"},
        Case{"HighSurrogateThenBackslashAtTheEnd", R"(["\ud800\)"}, Case{"EscapedBackslashThenU", R"(["\\ud800"])"},
        Case{"SurrogateOutsideAString", R"([1, \ud800])"},
        Case{"BadHex", R"(["\u12g4"])"}, Case{"ShortEscape", R"(["\u12"])"},
        Case{"UnknownEscape", R"(["\x"])"}, Case{"EscapeAtTheEnd", "[\"\\"},
        Case{"RawTab", "[\"a\tb\"]"}, Case{"RawNul", "[\"a\0b\"]"s}, Case{"Delete", "[\"\x7F\"]"},
        Case{"Utf8", "[\"\xC3\xA9\xE2\x98\xBA\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"]"},
        Case{"OverlongTwoBytes", "[\"\xC0\x80\"]"}, Case{"OverlongThreeBytes", "[\"\xE0\x80\x80\"]"},
        Case{"EncodedSurrogate", "[\"\xED\xA0\x80\"]"}, Case{"BeyondTheLastCodePoint", "[\"\xF4\x90\x80\x80\"]"},
        Case{"ByteF5", "[\"\xF5\x80\x80\x80\"]"}, Case{"CutSequence", "[\"\xE2\x98\"]"},
        Case{"LoneContinuation", "[\"\x80\"]"}, Case{"StringNotClosed", "[\"abc"},
        Case{"Containers", R"({"a":1,"b":[2,{"c":"d"},[],{}],"e":{"f":[true]}})"},
        Case{"EmptyContainers", " [ [ ] , { } ] "}, Case{"RepeatedKeys", R"({"a":1,"a":"x"})"},
        Case{"MissingColon", R"({"a" 1})"}, Case{"MissingComma", "[1 2]"}, Case{"TrailingCommaInArray", "[1,]"},
        Case{"TrailingCommaInObject", R"({"a":1,})"}, Case{"KeyNotAString", "{1:2}"},
        Case{"KeyWithoutValue", R"({"a":})"}, Case{"KeyCutBeforeColon", R"({"a")"},
        Case{"Unclosed", R"([{"a":"b")"}, Case{"ExtraClose", "[]]"}, Case{"WrongClose", "[}"},
        Case{"TrailingText", "[] x"}, Case{"NulAfterTheValue", "[1]\0junk"s}, Case{"NulInsideArray", "[1,\0]"s},
        Case{"EscapedKey", R"({"t\u0069tle":"x"})"}, Case{"NonAsciiKey", "{\"\xC3\xA9\":1}"},
        Case{"InvalidKey", "{\"\xFF\":1}"}, Case{"KeyWithQuote", R"({"a\"b":1})"},
        Case{"ColonOutOfPlace", "[:]"}, Case{"CommaFirst", "[,1]"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Each case gives the input and the log expected from both the reader and the decoder.
struct DecodedCase {
  const char* name;
  const char* input;
  // This includes the closing line feed and "ok", as Log::Text writes them.
  std::string events;  // the values as the reader reports them
};
void PrintTo(const DecodedCase& c, std::ostream* os) { *os << c.name; }

class LoneSurrogates : public testing::TestWithParam<DecodedCase> {};

// A surrogate escape without its partner, wherever it stands, is U+FFFD and the walk goes on; a
// pair stays one character. The decoder agrees (AgreeWithTheDecoder), and a text without a lone
// surrogate is not copied for it.
TEST_P(LoneSurrogates, ReadAsReplacementCharacters) {
  const DecodedCase& c = GetParam();
  EXPECT_EQ(Reader(c.input), c.events);
  EXPECT_EQ(Decoder(c.input), c.events);
  // A sentinel: if no lone surrogate is found, the output string must come back unwritten.
  std::string replaced = "untouched";
  // Whether the case has a lone surrogate is judged by the UTF-8 bytes of U+FFFD in the expected
  // log.
  const bool lone = c.events.find("\xEF\xBF\xBD") != std::string::npos;
  EXPECT_EQ(ReplaceLoneSurrogates(c.input, replaced), lone);
  // The rewritten text must keep the input's length. For "High", both are 18 bytes.
  if (lone) EXPECT_EQ(replaced.size(), std::string(c.input).size());
  else EXPECT_EQ(replaced, "untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoneSurrogates,
    testing::Values(
        DecodedCase{"High", R"(["\ud83d", "next"])", "[\ns:\xEF\xBF\xBD\ns:next\n]\nok"},
        DecodedCase{"Low", R"(["\ude00"])", "[\ns:\xEF\xBF\xBD\n]\nok"},
        DecodedCase{"AtTheEndOfAString", R"(["cut \ud83d"])", "[\ns:cut \xEF\xBF\xBD\n]\nok"},
        DecodedCase{"HighThenHighAndLow", R"(["\ud83d\ud83d\ude00"])", "[\ns:\xEF\xBF\xBD\xF0\x9F\x98\x80\n]\nok"},
        DecodedCase{"HighThenOtherEscape", R"(["\ud83d\u0041\n"])", "[\ns:\xEF\xBF\xBD" "A\n\n]\nok"},
        DecodedCase{"HighThenPlainCharacter", R"(["\ud83dx"])", "[\ns:\xEF\xBF\xBDx\n]\nok"},
        DecodedCase{"LowThenHigh", R"(["\ude00\ud83d"])", "[\ns:\xEF\xBF\xBD\xEF\xBF\xBD\n]\nok"},
        DecodedCase{"InAKey", R"({"t\ud83d": 1})", "{\nk:t\xEF\xBF\xBD\nn\n}\nok"},
        DecodedCase{"Pair", R"(["\ud83d\ude00"])", "[\ns:\xF0\x9F\x98\x80\n]\nok"},
        DecodedCase{"EscapedBackslash", R"(["\\ud83d"])", "[\ns:\\ud83d\n]\nok"}),
    [](const testing::TestParamInfo<DecodedCase>& info) { return std::string(info.param.name); });

// A string of nothing but lone surrogates, low ones and then high ones: each is one
// replacement.
TEST(LoneSurrogates, ManyInOneString) {
  // 100,000 low escapes followed by 100,000 high ones give 200,000 escapes and as many
  // replacements. Input of 1,200,004 bytes exercises long runs, not only single cases.
  constexpr size_t kCount = 100000;
  // The input and the expected log are built in step, one escape and one replacement at a time.
  std::string input = "[\"", events = "[\ns:";
  for (const char* unit : {"\\udc00", "\\ud800"})
    for (size_t i = 0; i < kCount; ++i) {
      input += unit;
      events += "\xEF\xBF\xBD";
    }
  input += "\"]";
  events += "\n]\nok";
  EXPECT_EQ(Reader(input), events);
  EXPECT_EQ(Decoder(input), events);
}

// Where the decoder stops at a number outside the double range, the reader goes on.
TEST(JsonEvents, NumbersOutsideTheDoubleRangeAreValues) {
  // This is a 1 followed by 400 zeros, which is beyond the largest finite double (about 1.8e308),
  // as are 12e999 and 1E+400.
  const std::string big = "1" + std::string(400, '0');
  // The negative form also carries a fraction, so digits after a point cannot bring it back into
  // range.
  for (const std::string& number : {"12e999"s, "-12e999"s, "1E+400"s, big, "-" + big + ".5"}) {
    SCOPED_TRACE(number);
    // A string follows the number so the test shows whether the walk continues past it.
    const std::string input = "[" + number + ",\"after\"]";
    // The reader logs the number as a scalar and goes on to "after" and the closing bracket.
    EXPECT_EQ(Reader(input), "[\nn\ns:after\n]\nok");
    // The decoder stops at the number with only the opening bracket logged.
    EXPECT_EQ(Decoder(input), "[\nstop");
  }
}

}  // namespace
}  // namespace fileText
