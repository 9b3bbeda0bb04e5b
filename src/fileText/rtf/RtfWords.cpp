/*
 * Maps control words to what the reader does with them, and code-page numbers to byte decoders.
 * Words() builds one hash table on its first call, from the destination list, the specials and the
 * single words; FindWord and DestinationCount read it. CodePages builds one CodePage for each
 * entry of kCodePageNumbers on the first Get(), with a byte table for each single-byte page.
 * FindAnsiCodePage looks these up by the text of an ansicpg argument, and FindCharsetCodePage by a
 * font's character set through kCharsetCodePages. Neither table changes after it is built, so the
 * pointers handed out stay valid.
 */
#include "fileText/rtf/RtfWords.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/charset/Charset.h"

namespace fileText::rtf {
namespace {

// Groups opened by these words carry formatting, metadata, objects or field instructions. A
// field's result is what the document shows, so it is text; the font table has its own kind.
constexpr std::string_view kDestinations[] = {
    "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atndate", "atnicn", "atnid", "atnparent", "atnref",
    "atntime", "atrfend", "atrfstart", "author", "background", "bkmkend", "bkmkstart", "blipuid", "buptim",
    "category", "colorschememapping", "colortbl", "comment", "company", "creatim", "datafield", "datastore",
    "defchp", "defpap", "do", "doccomm", "docvar", "dptxbxtext", "ebcend", "ebcstart", "factoidname", "falt",
    "fchars", "ffdeftext", "ffentrymcr", "ffexitmcr", "ffformat", "ffhelptext", "ffl", "ffname", "ffstattext",
    "file", "filetbl", "fldinst", "fldtype", "fname", "fontemb", "fontfile",
    "footer", "footerf", "footerl", "footerr", "footnote", "formfield", "ftncn", "ftnsep", "ftnsepc", "g",
    "generator", "gridtbl", "header", "headerf", "headerl", "headerr", "hl", "hlfr", "hlinkbase", "hlloc", "hlsrc",
    "hsv", "htmltag", "info", "keycode", "keywords", "latentstyles", "lchars", "levelnumbers", "leveltext",
    "lfolevel", "linkval", "list", "listlevel", "listname", "listoverride", "listoverridetable", "listpicture",
    "liststylename", "listtable", "listtext", "lsdlockedexcept", "macc", "maccPr", "mailmerge", "maln", "malnScr",
    "manager", "margPr", "mbar", "mbarPr", "mbaseJc", "mbegChr", "mborderBox", "mborderBoxPr", "mbox", "mboxPr",
    "mchr", "mcount", "mctrlPr", "md", "mdeg", "mdegHide", "mden", "mdiff", "mdPr", "me", "mendChr", "meqArr",
    "meqArrPr", "mf", "mfName", "mfPr", "mfunc", "mfuncPr", "mgroupChr", "mgroupChrPr", "mgrow", "mhideBot",
    "mhideLeft", "mhideRight", "mhideTop", "mhtmltag", "mlim", "mlimloc", "mlimlow", "mlimlowPr", "mlimupp",
    "mlimuppPr", "mm", "mmaddfieldname", "mmath", "mmathPict", "mmathPr", "mmaxdist", "mmc", "mmcJc",
    "mmconnectstr", "mmconnectstrdata", "mmcPr", "mmcs", "mmdatasource", "mmheadersource", "mmmailsubject",
    "mmodso", "mmodsofilter", "mmodsofldmpdata", "mmodsomappedname", "mmodsoname", "mmodsorecipdata",
    "mmodsosort", "mmodsosrc", "mmodsotable", "mmodsoudl", "mmodsoudldata", "mmodsouniquetag", "mmPr", "mmquery",
    "mmr", "mnary", "mnaryPr", "mnoBreak", "mnum", "mobjDist", "moMath", "moMathPara", "moMathParaPr", "mopEmu",
    "mphant", "mphantPr", "mplcHide", "mpos", "mr", "mrad", "mradPr", "mrPr", "msepChr", "mshow", "mshp", "msPre",
    "msPrePr", "msSub", "msSubPr", "msSubSup", "msSubSupPr", "msSup", "msSupPr", "mstrikeBLTR", "mstrikeH",
    "mstrikeTLBR", "mstrikeV", "msub", "msubHide", "msup", "msupHide", "mtransp", "mtype", "mvertJc", "mvfmf",
    "mvfml", "mvtof", "mvtol", "mzeroAsc", "mzeroDesc", "mzeroWid", "nesttableprops", "nextfile", "nonesttables",
    "objalias", "objclass", "objdata", "object", "objname", "objsect", "objtime", "oldcprops", "oldpprops",
    "oldsprops", "oldtprops", "oleclsid", "operator", "panose", "password", "passwordhash", "pgp", "pgptbl",
    "picprop", "pict", "pn", "pnseclvl", "pntext", "pntxta", "pntxtb", "printim", "private", "propname", "protend",
    "protstart", "protusertbl", "pxe", "result", "revtbl", "revtim", "rsidtbl", "rxe", "shp", "shpgrp", "shpinst",
    "shppict", "shprslt", "shptxt", "sn", "sp", "staticval", "stylesheet", "subject", "sv", "svb", "tc", "template",
    "themedata", "title", "txe", "ud", "upr", "userprops", "wgrffmtfilter", "windowcaption", "writereservation",
    "writereservhash", "xe", "xform", "xmlattrname", "xmlattrvalue", "xmlclose", "xmlname", "xmlnstbl", "xmlopen",
};

// Control words that stand for text, each written in place of the word. A section or page break
// gives an empty line between its text, and a paragraph or line break gives one newline.
constexpr std::pair<std::string_view, std::string_view> kSpecials[] = {
    {"par", "\n"},
    {"sect", "\n\n"},
    {"page", "\n\n"},
    {"line", "\n"},
    {"tab", "\t"},
    // Table cells and rows: without a separator the words of neighbouring cells run together.
    {"cell", "\t"},
    {"row", "\n"},
    {"emdash", "\u2014"},
    {"endash", "\u2013"},
    {"emspace", "\u2003"},
    {"enspace", "\u2002"},
    {"qmspace", "\u2005"},
    {"bullet", "\u2022"},
    {"lquote", "\u2018"},
    {"rquote", "\u2019"},
    {"ldblquote", "\u201C"},
    {"rdblquote", "\u201D"},
};

// Built once by the first call: a function-local static, whose initialization C++ runs once even
// across threads. emplace leaves a present key alone, so a word listed twice keeps the kind of its
// first list: destinations first, then specials, then the single words below.
const std::unordered_map<std::string_view, Word>& Words() {
  static const std::unordered_map<std::string_view, Word> words = [] {
    std::unordered_map<std::string_view, Word> table;
    for (std::string_view word : kDestinations) table.emplace(word, Word{WordKind::kDestination, {}});
    for (const auto& [word, text] : kSpecials) table.emplace(word, Word{WordKind::kSpecial, text});
    table.emplace("fonttbl", Word{WordKind::kFontTable, {}});
    table.emplace("f", Word{WordKind::kFont, {}});
    table.emplace("fcharset", Word{WordKind::kFontCharset, {}});
    table.emplace("deff", Word{WordKind::kDefaultFont, {}});
    table.emplace("plain", Word{WordKind::kPlain, {}});
    table.emplace("ansicpg", Word{WordKind::kAnsiCodePage, {}});
    table.emplace("uc", Word{WordKind::kUnicodeSkip, {}});
    table.emplace("u", Word{WordKind::kUnicode, {}});
    table.emplace("bin", Word{WordKind::kBinary, {}});
    return table;
  }();
  return words;
}

// Every code page a document can name, with its number as "ansicpg" writes it: the first 21 by
// "ansicpg" or a font's character set, the last two by a font's character set only.
constexpr std::pair<std::string_view, int> kCodePageNumbers[] = {
    {"437", 437},   {"850", 850},   {"852", 852},   {"860", 860},   {"862", 862},   {"863", 863},
    {"865", 865},   {"866", 866},   {"1250", 1250}, {"1251", 1251}, {"1252", 1252}, {"1253", 1253},
    {"1254", 1254}, {"1255", 1255}, {"1256", 1256}, {"1257", 1257}, {"1258", 1258}, {"932", 932},
    {"936", 936},   {"949", 949},   {"950", 950},   {"874", 874},   {"10000", 10000},
};
constexpr size_t kCodePageCount = std::size(kCodePageNumbers);
// Only the first kAnsiCodePageCount entries answer an ansicpg argument. 874 and 10000 come after
// them and are reached only through a font's character set, so this count depends on the table's
// order.
constexpr size_t kAnsiCodePageCount = 21;

// Font character sets and the code pages their bytes are written in.
constexpr std::pair<int64_t, int> kCharsetCodePages[] = {
    {0, 1252},    {77, 10000}, {128, 932},  {129, 949},  {134, 936},  {136, 950},  {161, 1253}, {162, 1254},
    {163, 1258},  {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250},
};

// Decodes each of the 256 bytes alone under the code page and keeps up to four bytes of UTF-8 per
// slot. A code page with no encoding, a byte that decodes to nothing, or a result too long for its
// four-byte slot gets the fallback bytes instead, so the memcpy never writes past a slot.
ByteTable MakeByteTable(int codePage) {
  ByteTable table{};
  const std::optional<platform::charset::Encoding> encoding = platform::charset::FromCodePage(codePage);
  for (int b = 0; b < 256; ++b) {
    std::string utf8 = encoding ? platform::charset::Decode(*encoding, std::string(1, static_cast<char>(b)))
                                : std::string("\xEF\xBF\xBD");
    if (utf8.empty() || utf8.size() > 4) utf8 = "\xEF\xBF\xBD";
    std::memcpy(table.utf8[b].data(), utf8.data(), utf8.size());
    table.length[b] = static_cast<uint8_t>(utf8.size());
  }
  return table;
}

// Every entry of kCodePageNumbers, in its order, built on first use.
class CodePages {
 public:
  // Kinds by number: 936 decodes pairs, 932, 949 and 950 use the streaming decoder, and every
  // other page uses its byte table, built here into tables_ at the same index.
  CodePages() {
    for (size_t i = 0; i < kCodePageCount; ++i) {
      const int number = kCodePageNumbers[i].second;
      const platform::charset::Encoding encoding = *platform::charset::FromCodePage(number);
      if (number == 936) {
        pages_[i] = {CodePage::Kind::kGbkPairs, nullptr, encoding};
      } else if (number == 932 || number == 949 || number == 950) {
        pages_[i] = {CodePage::Kind::kMultiByte, nullptr, encoding};
      } else {
        tables_[i] = MakeByteTable(number);
        pages_[i] = {CodePage::Kind::kSingleByte, &tables_[i], encoding};
      }
    }
  }
  // pages_ points into tables_ of the same object. A copy would keep pointers into the object it
  // came from, so copying is barred and the one instance lives in Get.
  CodePages(const CodePages&) = delete;
  CodePages& operator=(const CodePages&) = delete;

  static const CodePages& Get() {
    static const CodePages all;
    return all;
  }
  // Linear search in table order; null for a number not in kCodePageNumbers.
  const CodePage* Number(int number) const {
    for (size_t i = 0; i < kCodePageCount; ++i)
      if (kCodePageNumbers[i].second == number) return &pages_[i];
    return nullptr;
  }
  // No bounds check: i must be below kCodePageCount.
  const CodePage* At(size_t i) const { return &pages_[i]; }

 private:
  std::array<ByteTable, kCodePageCount> tables_{};
  std::array<CodePage, kCodePageCount> pages_{};
};

}  // namespace

// The pointer is into the static table, which never changes after it is built, so it stays valid
// for the program's life.
const Word* FindWord(std::string_view word) {
  const auto& words = Words();
  auto found = words.find(word);
  return found == words.end() ? nullptr : &found->second;
}

// Counts the font table too, since its group is dropped like the destinations'.
size_t DestinationCount() {
  return static_cast<size_t>(std::count_if(Words().begin(), Words().end(), [](const auto& entry) {
    return entry.second.kind == WordKind::kDestination || entry.second.kind == WordKind::kFontTable;
  }));
}

// Compares the exact text: "01251" or " 1251" matches nothing and gives null, as do "874" and
// "10000".
const CodePage* FindAnsiCodePage(std::string_view text) {
  for (size_t i = 0; i < kAnsiCodePageCount; ++i)
    if (kCodePageNumbers[i].first == text) return CodePages::Get().At(i);
  return nullptr;
}

// Example: fcharset 204 maps to 1251, found at index 9 of kCodePageNumbers; 222 maps to 874 at
// index 21, past the ansicpg range. A value absent from kCharsetCodePages, such as 2, gives null.
const CodePage* FindCharsetCodePage(int64_t charset) {
  for (const auto& [value, number] : kCharsetCodePages)
    if (value == charset) return CodePages::Get().Number(number);
  return nullptr;
}

}  // namespace fileText::rtf
