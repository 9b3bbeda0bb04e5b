// Cell numbers: RK decoding, the shortest decimal text of a number, spreadsheet serial
// dates and the choice between a number's text and a date by its cell format.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fileText/xls/yymmdd/Yymmdd.h"

namespace fileText::xls {

// A cell's number: RK integers print as integers, everything else as a float.
struct Number {
  double value = 0;
  bool integer = false;
};

Number FromRk(uint32_t rk);

// Integers in decimal; floats as the shortest decimal that reads back as the same float, in
// positional notation; NaN, +Inf, -Inf.
std::string NumberText(const Number& number);

// The moment of a serial date (1900 or 1904 system), its fraction rounded to the nearest
// millisecond; nothing for NaN, the infinities and years outside 0 to 9999.
std::optional<yymmdd::Moment> MomentOfSerial(double serial, bool system1904);

// 2021-03-15T12:00:00Z.
std::string Rfc3339(const yymmdd::Moment& moment);

// The most characters a custom format code has: Excel takes no longer one. A longer code is
// read as General, so a cell never prints more of a format's literal text than this.
inline constexpr size_t kMaxFormatChars = 255;

// The workbook's number formats: each XF's format index and the custom format texts.
struct NumberFormats {
  std::vector<uint16_t> xfFormats;
  std::map<uint16_t, std::string> custom;
  bool system1904 = false;

  // Keeps a FORMAT record's code (UTF-8) under its index, replacing an earlier one; a code of
  // more than kMaxFormatChars characters (UTF-16 units, as the record counts them) is General.
  void Add(uint16_t index, std::string code);

  // The number as its cell format `xf` shows it: a built-in date format gives RFC 3339, a
  // custom format with a date or time token its own date text, everything else the number.
  std::string Text(const Number& number, uint16_t xf);

 private:
  // Custom formats read once each, so a long format costs its length once, not per cell.
  std::map<uint16_t, yymmdd::Pattern> patterns_;
};

}  // namespace fileText::xls
