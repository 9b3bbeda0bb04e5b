// The fixed tables of the RTF reader: what a control word does, and the code pages that
// "ansicpg" and the fonts' character sets name. Built once on first use, read-only afterwards,
// shared by every conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/charset/Charset.h"

namespace fileText::rtf {

enum class WordKind : uint8_t {
  kDestination,   // its group holds no document text
  kFontTable,     // "fonttbl": a destination whose fonts' character sets are read
  kFont,          // "f": the current font, or in the font table the font being declared
  kFontCharset,   // "fcharset": the character set of the font being declared
  kDefaultFont,   // "deff": the font of text that names none
  kPlain,         // "plain": character formatting, the font among it, back to the defaults
  kSpecial,       // writes `text`
  kAnsiCodePage,  // "ansicpg": the code page of byte escapes
  kUnicodeSkip,   // "uc": fallback characters after a Unicode escape
  kUnicode,       // "u": a Unicode escape
  kBinary,        // "bin": that many raw bytes follow
};

struct Word {
  WordKind kind;
  std::string_view text;  // only for kSpecial
};

// The entry of a control word, compared byte for byte (case matters); null for other words.
const Word* FindWord(std::string_view word);

// How many words the table holds whose group is dropped (a check on the table itself).
size_t DestinationCount();

// The UTF-8 of each byte under one single-byte code page.
struct ByteTable {
  std::array<std::array<char, 4>, 256> utf8;
  std::array<uint8_t, 256> length;
  std::string_view operator[](unsigned char b) const { return {utf8[b].data(), length[b]}; }
};

// How byte escapes decode under one code page.
struct CodePage {
  enum class Kind : uint8_t {
    kSingleByte,  // by `table`
    kGbkPairs,    // 936: any two bytes make a pair
    kMultiByte,   // 932, 949, 950: by the streaming decoder of `encoding`
  };
  Kind kind;
  const ByteTable* table;  // only for kSingleByte
  platform::charset::Encoding encoding;
};

// The code page an "ansicpg" argument names, by its exact text ("1251"); null for texts the
// table does not hold, whose bytes read as Latin-1.
const CodePage* FindAnsiCodePage(std::string_view text);

// The code page of a font's "fcharset" value; null for the values that leave the document's
// ANSI code page in force (default, symbol, Johab and those not known).
const CodePage* FindCharsetCodePage(int64_t charset);

}  // namespace fileText::rtf
