// The fixed tables of the RTF reader: what a control word does, and the single-byte code
// pages that "ansicpg" can name. Built once on first use, read-only afterwards, shared by
// every conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace fileText::rtf {

enum class WordKind : uint8_t {
  kDestination,   // its group holds no document text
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

// How many destination words the table holds (a check on the table itself).
size_t DestinationCount();

// The UTF-8 of each byte under one single-byte code page.
struct ByteTable {
  std::array<std::array<char, 4>, 256> utf8;
  std::array<uint8_t, 256> length;
  std::string_view operator[](unsigned char b) const { return {utf8[b].data(), length[b]}; }
};

// The code page an "ansicpg" argument names, by its exact text ("1251"); null for "936",
// which decodes byte pairs, and for texts the table does not hold.
const ByteTable* FindCodePage(std::string_view text);

}  // namespace fileText::rtf
