// The label table of the Encoding Standard, every label of every encoding, and the Windows
// code page numbers that the binary readers store.
#include <algorithm>
#include <array>
#include <string>

#include "platform/charset/Charset.h"

namespace platform::charset {
namespace {

// One row of the table: a lower-case label and the encoding it names. Many labels share one
// encoding.
struct Label {
  std::string_view label;
  Encoding encoding;
};

using E = Encoding;

// Sorted by label at first use; kept here in the standard's order for reading.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", E::kUtf8}, {"unicode11utf8", E::kUtf8}, {"unicode20utf8", E::kUtf8},
    {"utf-8", E::kUtf8}, {"utf8", E::kUtf8}, {"x-unicode20utf8", E::kUtf8},

    {"866", E::kIbm866}, {"cp866", E::kIbm866}, {"csibm866", E::kIbm866}, {"ibm866", E::kIbm866},

    {"csisolatin2", E::kIso8859_2}, {"iso-8859-2", E::kIso8859_2}, {"iso-ir-101", E::kIso8859_2},
    {"iso8859-2", E::kIso8859_2}, {"iso88592", E::kIso8859_2}, {"iso_8859-2", E::kIso8859_2},
    {"iso_8859-2:1987", E::kIso8859_2}, {"l2", E::kIso8859_2}, {"latin2", E::kIso8859_2},

    {"csisolatin3", E::kIso8859_3}, {"iso-8859-3", E::kIso8859_3}, {"iso-ir-109", E::kIso8859_3},
    {"iso8859-3", E::kIso8859_3}, {"iso88593", E::kIso8859_3}, {"iso_8859-3", E::kIso8859_3},
    {"iso_8859-3:1988", E::kIso8859_3}, {"l3", E::kIso8859_3}, {"latin3", E::kIso8859_3},

    {"csisolatin4", E::kIso8859_4}, {"iso-8859-4", E::kIso8859_4}, {"iso-ir-110", E::kIso8859_4},
    {"iso8859-4", E::kIso8859_4}, {"iso88594", E::kIso8859_4}, {"iso_8859-4", E::kIso8859_4},
    {"iso_8859-4:1988", E::kIso8859_4}, {"l4", E::kIso8859_4}, {"latin4", E::kIso8859_4},

    {"csisolatincyrillic", E::kIso8859_5}, {"cyrillic", E::kIso8859_5}, {"iso-8859-5", E::kIso8859_5},
    {"iso-ir-144", E::kIso8859_5}, {"iso8859-5", E::kIso8859_5}, {"iso88595", E::kIso8859_5},
    {"iso_8859-5", E::kIso8859_5}, {"iso_8859-5:1988", E::kIso8859_5},

    {"arabic", E::kIso8859_6}, {"asmo-708", E::kIso8859_6}, {"csiso88596e", E::kIso8859_6},
    {"csiso88596i", E::kIso8859_6}, {"csisolatinarabic", E::kIso8859_6}, {"ecma-114", E::kIso8859_6},
    {"iso-8859-6", E::kIso8859_6}, {"iso-8859-6-e", E::kIso8859_6}, {"iso-8859-6-i", E::kIso8859_6},
    {"iso-ir-127", E::kIso8859_6}, {"iso8859-6", E::kIso8859_6}, {"iso88596", E::kIso8859_6},
    {"iso_8859-6", E::kIso8859_6}, {"iso_8859-6:1987", E::kIso8859_6},

    {"csisolatingreek", E::kIso8859_7}, {"ecma-118", E::kIso8859_7}, {"elot_928", E::kIso8859_7},
    {"greek", E::kIso8859_7}, {"greek8", E::kIso8859_7}, {"iso-8859-7", E::kIso8859_7},
    {"iso-ir-126", E::kIso8859_7}, {"iso8859-7", E::kIso8859_7}, {"iso88597", E::kIso8859_7},
    {"iso_8859-7", E::kIso8859_7}, {"iso_8859-7:1987", E::kIso8859_7}, {"sun_eu_greek", E::kIso8859_7},

    {"csiso88598e", E::kIso8859_8}, {"csisolatinhebrew", E::kIso8859_8}, {"hebrew", E::kIso8859_8},
    {"iso-8859-8", E::kIso8859_8}, {"iso-8859-8-e", E::kIso8859_8}, {"iso-ir-138", E::kIso8859_8},
    {"iso8859-8", E::kIso8859_8}, {"iso88598", E::kIso8859_8}, {"iso_8859-8", E::kIso8859_8},
    {"iso_8859-8:1988", E::kIso8859_8}, {"visual", E::kIso8859_8},

    {"csiso88598i", E::kIso8859_8I}, {"iso-8859-8-i", E::kIso8859_8I}, {"logical", E::kIso8859_8I},

    {"csisolatin6", E::kIso8859_10}, {"iso-8859-10", E::kIso8859_10}, {"iso-ir-157", E::kIso8859_10},
    {"iso8859-10", E::kIso8859_10}, {"iso885910", E::kIso8859_10}, {"l6", E::kIso8859_10},
    {"latin6", E::kIso8859_10},

    {"iso-8859-13", E::kIso8859_13}, {"iso8859-13", E::kIso8859_13}, {"iso885913", E::kIso8859_13},

    {"iso-8859-14", E::kIso8859_14}, {"iso8859-14", E::kIso8859_14}, {"iso885914", E::kIso8859_14},

    {"csisolatin9", E::kIso8859_15}, {"iso-8859-15", E::kIso8859_15}, {"iso8859-15", E::kIso8859_15},
    {"iso885915", E::kIso8859_15}, {"iso_8859-15", E::kIso8859_15}, {"l9", E::kIso8859_15},

    {"iso-8859-16", E::kIso8859_16},

    {"cskoi8r", E::kKoi8R}, {"koi", E::kKoi8R}, {"koi8", E::kKoi8R}, {"koi8-r", E::kKoi8R},
    {"koi8_r", E::kKoi8R},

    {"koi8-ru", E::kKoi8U}, {"koi8-u", E::kKoi8U},

    {"csmacintosh", E::kMacintosh}, {"mac", E::kMacintosh}, {"macintosh", E::kMacintosh},
    {"x-mac-roman", E::kMacintosh},

    {"dos-874", E::kWindows874}, {"iso-8859-11", E::kWindows874}, {"iso8859-11", E::kWindows874},
    {"iso885911", E::kWindows874}, {"tis-620", E::kWindows874}, {"windows-874", E::kWindows874},

    {"cp1250", E::kWindows1250}, {"windows-1250", E::kWindows1250}, {"x-cp1250", E::kWindows1250},

    {"cp1251", E::kWindows1251}, {"windows-1251", E::kWindows1251}, {"x-cp1251", E::kWindows1251},

    {"ansi_x3.4-1968", E::kWindows1252}, {"ascii", E::kWindows1252}, {"cp1252", E::kWindows1252},
    {"cp819", E::kWindows1252}, {"csisolatin1", E::kWindows1252}, {"ibm819", E::kWindows1252},
    {"iso-8859-1", E::kWindows1252}, {"iso-ir-100", E::kWindows1252}, {"iso8859-1", E::kWindows1252},
    {"iso88591", E::kWindows1252}, {"iso_8859-1", E::kWindows1252}, {"iso_8859-1:1987", E::kWindows1252},
    {"l1", E::kWindows1252}, {"latin1", E::kWindows1252}, {"us-ascii", E::kWindows1252},
    {"windows-1252", E::kWindows1252}, {"x-cp1252", E::kWindows1252},

    {"cp1253", E::kWindows1253}, {"windows-1253", E::kWindows1253}, {"x-cp1253", E::kWindows1253},

    {"cp1254", E::kWindows1254}, {"csisolatin5", E::kWindows1254}, {"iso-8859-9", E::kWindows1254},
    {"iso-ir-148", E::kWindows1254}, {"iso8859-9", E::kWindows1254}, {"iso88599", E::kWindows1254},
    {"iso_8859-9", E::kWindows1254}, {"iso_8859-9:1989", E::kWindows1254}, {"l5", E::kWindows1254},
    {"latin5", E::kWindows1254}, {"windows-1254", E::kWindows1254}, {"x-cp1254", E::kWindows1254},

    {"cp1255", E::kWindows1255}, {"windows-1255", E::kWindows1255}, {"x-cp1255", E::kWindows1255},

    {"cp1256", E::kWindows1256}, {"windows-1256", E::kWindows1256}, {"x-cp1256", E::kWindows1256},

    {"cp1257", E::kWindows1257}, {"windows-1257", E::kWindows1257}, {"x-cp1257", E::kWindows1257},

    {"cp1258", E::kWindows1258}, {"windows-1258", E::kWindows1258}, {"x-cp1258", E::kWindows1258},

    {"x-mac-cyrillic", E::kXMacCyrillic}, {"x-mac-ukrainian", E::kXMacCyrillic},

    {"chinese", E::kGbk}, {"csgb2312", E::kGbk}, {"csiso58gb231280", E::kGbk}, {"gb2312", E::kGbk},
    {"gb_2312", E::kGbk}, {"gb_2312-80", E::kGbk}, {"gbk", E::kGbk}, {"iso-ir-58", E::kGbk},
    {"x-gbk", E::kGbk},

    {"gb18030", E::kGb18030},

    {"big5", E::kBig5}, {"big5-hkscs", E::kBig5}, {"cn-big5", E::kBig5}, {"csbig5", E::kBig5},
    {"x-x-big5", E::kBig5},

    {"cseucpkdfmtjapanese", E::kEucJp}, {"euc-jp", E::kEucJp}, {"x-euc-jp", E::kEucJp},

    {"csiso2022jp", E::kIso2022Jp}, {"iso-2022-jp", E::kIso2022Jp},

    {"csshiftjis", E::kShiftJis}, {"ms932", E::kShiftJis}, {"ms_kanji", E::kShiftJis},
    {"shift-jis", E::kShiftJis}, {"shift_jis", E::kShiftJis}, {"sjis", E::kShiftJis},
    {"windows-31j", E::kShiftJis}, {"x-sjis", E::kShiftJis},

    {"cseuckr", E::kEucKr}, {"csksc56011987", E::kEucKr}, {"euc-kr", E::kEucKr}, {"iso-ir-149", E::kEucKr},
    {"korean", E::kEucKr}, {"ks_c_5601-1987", E::kEucKr}, {"ks_c_5601-1989", E::kEucKr},
    {"ksc5601", E::kEucKr}, {"ksc_5601", E::kEucKr}, {"windows-949", E::kEucKr},

    {"csiso2022kr", E::kReplacement}, {"hz-gb-2312", E::kReplacement}, {"iso-2022-cn", E::kReplacement},
    {"iso-2022-cn-ext", E::kReplacement}, {"iso-2022-kr", E::kReplacement}, {"replacement", E::kReplacement},

    {"unicodefffe", E::kUtf16Be}, {"utf-16be", E::kUtf16Be},

    {"csunicode", E::kUtf16Le}, {"iso-10646-ucs-2", E::kUtf16Le}, {"ucs-2", E::kUtf16Le},
    {"unicode", E::kUtf16Le}, {"unicodefeff", E::kUtf16Le}, {"utf-16", E::kUtf16Le}, {"utf-16le", E::kUtf16Le},

    {"x-user-defined", E::kXUserDefined},
};

// The row count is taken from the array, so adding a label needs no other change.
constexpr size_t kLabelCount = sizeof kLabels / sizeof kLabels[0];

// The copy is sorted once, on the first call, through the initialization of a function-local
// static, which C++ makes thread-safe. Every later call returns the same array. LookupLabel's
// binary search relies on this ascending byte order, which the reading order of kLabels does not
// give.
const std::array<Label, kLabelCount>& SortedLabels() {
  static const std::array<Label, kLabelCount> sorted = [] {
    std::array<Label, kLabelCount> table;
    std::copy(std::begin(kLabels), std::end(kLabels), table.begin());
    // std::string_view compares byte by byte. So "866" sorts before every label that starts with a
    // letter, and "iso-8859-1" sorts before "iso8859-1" because "-" is below "8".
    std::sort(table.begin(), table.end(), [](const Label& a, const Label& b) { return a.label < b.label; });
    return table;
  }();
  return sorted;
}

// The same five whitespace bytes that are trimmed from labels. Other bytes are kept, so a label
// padded with anything else fails to match.
bool IsAsciiWhitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

// Matches without regard to case after trimming. Example: " \tUTF-8\n" trims to "UTF-8", lowers to
// "utf-8" and finds kUtf8. An empty, over-long or unlisted label gives nothing. Only ASCII letters
// are folded, so every other byte must match exactly.
std::optional<Encoding> LookupLabel(std::string_view label) {
  while (!label.empty() && IsAsciiWhitespace(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsAsciiWhitespace(label.back())) label.remove_suffix(1);
  // No label is longer than this; longer input cannot match.
  if (label.empty() || label.size() > 32) return std::nullopt;
  // A writable copy is needed, because the view cannot be lowered in place.
  std::string lowered(label);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const auto& table = SortedLabels();
  // The comparator takes a table row on the left and the key on the right, as lower_bound
  // requires. The result is the first row whose label is not less than the key.
  auto it = std::lower_bound(table.begin(), table.end(), std::string_view(lowered),
                             [](const Label& entry, std::string_view key) { return entry.label < key; });
  // lower_bound only finds where the key would go; an exact compare rejects a neighbour, such as
  // "utf" landing on "utf-8".
  if (it == table.end() || it->label != lowered) return std::nullopt;
  return it->encoding;
}

// Gives one canonical name per encoding. For every encoding that appears in kLabels, that name is
// also one of its labels. Example: LookupLabel("sjis") gives kShiftJis, whose name is "shift_jis",
// and LookupLabel("shift_jis") gives kShiftJis back.
std::string_view Name(Encoding encoding) {
  switch (encoding) {
    case E::kUtf8: return "utf-8";
    case E::kIbm866: return "ibm866";
    case E::kIso8859_2: return "iso-8859-2";
    case E::kIso8859_3: return "iso-8859-3";
    case E::kIso8859_4: return "iso-8859-4";
    case E::kIso8859_5: return "iso-8859-5";
    case E::kIso8859_6: return "iso-8859-6";
    case E::kIso8859_7: return "iso-8859-7";
    case E::kIso8859_8: return "iso-8859-8";
    case E::kIso8859_8I: return "iso-8859-8-i";
    case E::kIso8859_10: return "iso-8859-10";
    case E::kIso8859_13: return "iso-8859-13";
    case E::kIso8859_14: return "iso-8859-14";
    case E::kIso8859_15: return "iso-8859-15";
    case E::kIso8859_16: return "iso-8859-16";
    case E::kKoi8R: return "koi8-r";
    case E::kKoi8U: return "koi8-u";
    case E::kMacintosh: return "macintosh";
    case E::kWindows874: return "windows-874";
    case E::kWindows1250: return "windows-1250";
    case E::kWindows1251: return "windows-1251";
    case E::kWindows1252: return "windows-1252";
    case E::kWindows1253: return "windows-1253";
    case E::kWindows1254: return "windows-1254";
    case E::kWindows1255: return "windows-1255";
    case E::kWindows1256: return "windows-1256";
    case E::kWindows1257: return "windows-1257";
    case E::kWindows1258: return "windows-1258";
    case E::kXMacCyrillic: return "x-mac-cyrillic";
    case E::kGbk: return "gbk";
    case E::kGb18030: return "gb18030";
    case E::kBig5: return "big5";
    case E::kEucJp: return "euc-jp";
    case E::kIso2022Jp: return "iso-2022-jp";
    case E::kShiftJis: return "shift_jis";
    case E::kEucKr: return "euc-kr";
    case E::kReplacement: return "replacement";
    case E::kUtf16Be: return "utf-16be";
    case E::kUtf16Le: return "utf-16le";
    case E::kXUserDefined: return "x-user-defined";
    // The ibm437 to ibm865 group has no row in kLabels, so LookupLabel never returns these
    // encodings; FromCodePage is the only function here that yields them.
    case E::kIbm437: return "ibm437";
    case E::kIbm850: return "ibm850";
    case E::kIbm852: return "ibm852";
    case E::kIbm860: return "ibm860";
    case E::kIbm862: return "ibm862";
    case E::kIbm863: return "ibm863";
    case E::kIbm865: return "ibm865";
  }
  // Reached only for a value outside the enumerators listed above.
  return "";
}

// Maps a Windows code page number to an encoding; unknown numbers give nothing. Several numbers
// share an encoding, so no single number stands for each encoding: 20932 and 51932 both give
// kEucJp, and 949 and 51949 both give kEucKr.
std::optional<Encoding> FromCodePage(int codePage) {
  switch (codePage) {
    case 437: return E::kIbm437;
    case 850: return E::kIbm850;
    case 852: return E::kIbm852;
    case 860: return E::kIbm860;
    case 862: return E::kIbm862;
    case 863: return E::kIbm863;
    case 865: return E::kIbm865;
    case 866: return E::kIbm866;
    case 874: return E::kWindows874;
    // 932 gives kShiftJis, the encoding that the "ms932" and "windows-31j" labels also name.
    case 932: return E::kShiftJis;
    case 936: return E::kGbk;
    case 949: return E::kEucKr;
    case 950: return E::kBig5;
    // 1200 is the little-endian and 1201 the big-endian UTF-16 code page.
    case 1200: return E::kUtf16Le;
    case 1201: return E::kUtf16Be;
    case 1250: return E::kWindows1250;
    case 1251: return E::kWindows1251;
    case 1252: return E::kWindows1252;
    case 1253: return E::kWindows1253;
    case 1254: return E::kWindows1254;
    case 1255: return E::kWindows1255;
    case 1256: return E::kWindows1256;
    case 1257: return E::kWindows1257;
    case 1258: return E::kWindows1258;
    case 10000: return E::kMacintosh;
    case 10007: return E::kXMacCyrillic;
    case 20866: return E::kKoi8R;
    case 21866: return E::kKoi8U;
    case 20932: return E::kEucJp;
    // 28591 follows the label table, where "iso-8859-1" also names windows-1252.
    case 28591: return E::kWindows1252;
    case 28592: return E::kIso8859_2;
    case 28593: return E::kIso8859_3;
    case 28594: return E::kIso8859_4;
    case 28595: return E::kIso8859_5;
    case 28596: return E::kIso8859_6;
    case 28597: return E::kIso8859_7;
    case 28598: return E::kIso8859_8;
    // Likewise 28599 gives windows-1254, matching the "iso-8859-9" label.
    case 28599: return E::kWindows1254;
    case 28603: return E::kIso8859_13;
    case 28605: return E::kIso8859_15;
    // 38598 gives the iso-8859-8-i encoding, kept apart from the kIso8859_8 that 28598 gives.
    case 38598: return E::kIso8859_8I;
    case 50220: return E::kIso2022Jp;
    case 51932: return E::kEucJp;
    case 51949: return E::kEucKr;
    // 54936 gives the gb18030 decoder, while 936 above gives gbk.
    case 54936: return E::kGb18030;
    case 65001: return E::kUtf8;
    default: return std::nullopt;
  }
}

}  // namespace platform::charset
