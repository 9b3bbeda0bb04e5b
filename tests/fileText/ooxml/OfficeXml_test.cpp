// The word-processing, presentation and workbook readers over small hand-built packages
// (tests/fixtures/ooxml/make_fixtures.py).
#include <gtest/gtest.h>

#include <string>

#include "fileText/FileText.h"
#include "fileText/Package.h"
#include "fileText/docx/DocxText.h"
#include "fileText/pptx/PptxText.h"
#include "fileText/xlsx/XlsxText.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace fileText {
namespace {

// Builds the path of a file under the OOXML fixture folder.
std::string Ooxml(std::string_view name) { return testsupport::Fixture("ooxml/" + std::string(name)); }

// One fixture with the text and error message a reader must give.
struct Expect {
  const char* file;
  std::string text;
  std::string error;
};

// Compares text and then error, and adds the file name to each failure so that loops over cases
// show which one failed.
void Check(TextReader& reader, const Expect& e) {
  TextResult r = reader.ToText(Ooxml(e.file));
  EXPECT_EQ(r.text, e.text) << e.file;
  EXPECT_EQ(r.err.message(), e.error) << e.file;
}

TEST(WordText, ParagraphsTablesFieldsBoxesAndBreaks) {
  // The extension given to DocxText picks the format it reads; with ".odt" below it looks for
  // content.xml instead.
  DocxText reader(".docx");
  Check(reader, {"basic.docx",
                 "A\nB\n\n"
                 "Name\tValue\nNext\nLast\n"
                 "x\n y\n \n\n"
                 "Intro ...... 3\n"
                 "\n"
                 "Tom & Jerry \xE2\x98\xBA a<b\n"
                 "boxed\n\n\n"
                 "line1\r\nx\n",
                 ""});
}

TEST(WordText, VmlOnlyTextBoxesAreReadAndFallbackCopiesSkipped) {
  DocxText reader(".docx");
  Check(reader, {"vmlbox.docx", "Before\nlegacy box\nsecond line\n\n\ntwice\n\n\nAfter\n", ""});
}

// Each case gets a new reader, so nothing read from one fixture is carried into the next.
TEST(WordText, FailuresAndPartialWalks) {
  const Expect cases[] = {
      {"capitals.docx", "caps\n", ""},
      {"nobody.docx", "", "EOF"},
      {"broken.docx", "kept\nlost", ""},  // the walk stops at the stray end tag, before the paragraph's line feed
      {"deep.docx", "before\n", ""},
      {"latin1.docx", "", "XML syntax error on line 1: encoding \"ISO-8859-1\" declared but only UTF-8 is read"},
      {"badchecksum.docx", "", "zip: checksum error"},  // text read before the end showed it is taken back
  };
  for (const auto& c : cases) {
    DocxText reader(".docx");
    Check(reader, c);
  }
  // A Word package read as OpenDocument has no content.xml and gives no text.
  DocxText asOdt(".odt");
  Check(asOdt, {"basic.docx", "", "not find file of content.xml"});
  DocxText damagedOdt(".odt");
  Check(damagedOdt, {"badchecksum.odt", "", "zip: checksum error"});
  // The fixture script is not a ZIP at all, so the failure comes from the archive layer.
  DocxText notZip(".docx");
  Check(notZip, {"make_fixtures.py", "", "zip: not a valid zip file"});
}

TEST(WordText, OpenDocumentParagraphsGatherAllTheirText) {
  DocxText reader(".odt");
  Check(reader, {"basic.odt",
                 "Head line\n"
                 "Name\t\t\tValue\n"
                 "\t\t\tlead\n"
                 "tab \t\t\tattr\n"
                 "a > b\n"
                 "Tom & Jerry\n"
                 "two   words\nonlines\n"
                 "c1\nc2\n",
                 ""});
}

// Each slide's text is followed by its framing line "-----Slide_N-----" and a blank line. Slides 4
// and 5 have no text but keep their lines.
TEST(PresentationText, SlidesInOrderWithTheirFramingLines) {
  PptxText reader;
  Check(reader, {"basic.pptx",
                 "Hello \nA B \nHel lo \nup \ndown \n-----Slide_1-----\n\n"
                 "x  y   p  q  \nafter \n-----Slide_2-----\n\n"
                 "absolute & found \n-----Slide_3-----\n\n"
                 "-----Slide_4-----\n\n"
                 "-----Slide_5-----\n\n",
                 ""});
}

// A broken slide keeps what it read and the next slides are still read, as broken.pptx and
// badchecksum.pptx show. A missing relationships part or a wrong root ends the whole conversion
// with no text.
TEST(PresentationText, FailuresAndPartialSlides) {
  const Expect cases[] = {
      {"norels.pptx", "", "not find file of ppt/_rels/presentation.xml.rels"},
      {"wrongroot.pptx", "", "expected element type <presentation> but have <sld>"},
      {"basic.docx", "", "not find file of ppt/presentation.xml"},
      {"broken.pptx", "kept \n-----Slide_1-----\n\nshown \n-----Slide_2-----\n\n", ""},
      {"repeated.pptx", "same \n-----Slide_1-----\n\nsame \n-----Slide_2-----\n\nsame \n-----Slide_3-----\n\n", ""},
      {"badchecksum.pptx", "-----Slide_1-----\n\nshown \n-----Slide_2-----\n\n", ""},
  };
  for (const auto& c : cases) {
    PptxText reader;
    Check(reader, c);
  }
}

// Each sheet's rows are followed by "-----pageN-----<sheet name>-----" and a blank line. Values
// appear as stored: the date is its serial 44197 and the error cell is "#DIV/0!".
TEST(WorkbookText, SheetsRowsAndValuesAsStored) {
  XlsxText reader;
  Check(reader, {"basic.xlsx",
                 "a 1 Hello World \n"
                 "\n"
                 "Tom & Jerry x & y a 44197 \n"
                 "1 #DIV/0! az inline rich inline \n"
                 "-----page1-----S1-----\n\n"
                 "2.5 \n-----page2-----Data & more-----\n\n"
                 "third \n-----page3-----S3-----\n\n"
                 "-----page4-----S4-----\n\n",
                 ""});
}

// Shared strings that fail to parse end the whole workbook, while a broken sheet keeps its text
// and the later sheets are read.
TEST(WorkbookText, FailuresAndPartialSheets) {
  const Expect cases[] = {
      {"numbers.xlsx", "42 \n-----page1-----N-----\n\n", ""},
      {"brokensheet.xlsx", "1 \n-----page1-----A-----\n\nok \n-----page2-----B-----\n\n", ""},
      {"badshared.xlsx", "", "XML syntax error on line 2: element <t> closed by </si>"},
      {"wrongroot.xlsx", "", "expected element type <workbook> but have <book>"},
      {"repeated.xlsx", "7 \n-----page1-----A-----\n\n7 \n-----page2-----B-----\n\n7 \n-----page3-----C-----\n\n", ""},
      {"badchecksum.xlsx", "-----page1-----A-----\n\n-----page2-----B-----\n\nok \n-----page3-----C-----\n\n", ""},
      {"basic.docx", "", "not find file of xl/workbook.xml"},
  };
  for (const auto& c : cases) {
    XlsxText reader;
    Check(reader, c);
  }
}

// ParseCellIndex reads an optional sign and digits. Any other character, such as a leading space
// or a decimal point, gives 0. Values past the int64 range are held at INT64_MAX or INT64_MIN, and
// leading zeros are allowed: "00012" gives 12.
TEST(WorkbookText, CellIndexReadsLikeASignedDecimal) {
  const std::pair<const char*, int64_t> cases[] = {
      {"7", 7},         {"+7", 7},   {"-3", -3}, {"abc", 0}, {"", 0}, {"+", 0}, {" 1", 0}, {"1.0", 0},
      {"9223372036854775807", INT64_MAX}, {"9223372036854775808", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"-99999999999999999999999", INT64_MIN}, {"00012", 12},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseCellIndex(text), want) << text;
}

// One stored member "a.xml" holding "abc" whose directory entry declares other sizes.
std::string ZipDeclaring(uint32_t compressedSize, uint32_t uncompressedSize) {
  // Appends v in little-endian order, low byte first, as ZIP stores its numbers.
  auto u16 = [](std::string& s, uint16_t v) { s.append({char(v & 0xFF), char(v >> 8)}); };
  // Writes the low half and then the high half; the comma operator keeps the two calls in that
  // order.
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, uint16_t(v & 0xFFFF)), u16(s, uint16_t(v >> 16)); };
  std::string zip;
  u32(zip, 0x04034B50);
  // The 22 bytes from version through the two sizes. The CRC stays zero in the local header.
  for (int i = 0; i < 11; ++i) u16(zip, 0);  // version .. sizes: all zero
  // Offsets 18 and 22 are the low bytes of the local header's compressed and uncompressed sizes,
  // set to the 3 bytes of "abc". Method 0 stores them uncompressed.
  zip[18] = zip[22] = 3;
  u16(zip, 5);  // name length
  u16(zip, 0);
  // The 5-byte name followed straight away by the data, since the extra field length is zero.
  zip += "a.xmlabc";
  const uint32_t dirOffset = uint32_t(zip.size());
  // The central directory record begins here; its sizes come from the arguments and may disagree
  // with the local header.
  u32(zip, 0x02014B50);
  for (int i = 0; i < 4; ++i) u16(zip, 0);  // made by, needed, flags, method
  u32(zip, 0);                               // time and date
  u32(zip, 0x352441C2);                      // crc of "abc"
  u32(zip, compressedSize);
  u32(zip, uncompressedSize);
  u16(zip, 5);
  for (int i = 0; i < 4; ++i) u16(zip, 0);  // extra, comment, disk, internal
  u32(zip, 0);
  u32(zip, 0);  // local header at 0
  zip += "a.xml";
  // Counts the directory record's bytes, which the end record must give along with its offset.
  const uint32_t dirSize = uint32_t(zip.size()) - dirOffset;
  // The end of central directory record: two zero disk numbers, one entry on this disk and in all,
  // then the directory's size and offset, then an empty comment.
  u32(zip, 0x06054B50);
  u32(zip, 0);
  u16(zip, 1);
  u16(zip, 1);
  u32(zip, dirSize);
  u32(zip, dirOffset);
  u16(zip, 0);
  return zip;
}

// The first package declares true sizes. The second declares a gigabyte from 3 stored bytes: Read
// fails, and the buffer stays under 1 MiB. The third declares compressed bytes reaching past the
// directory and is refused by OpenMemory.
TEST(OfficePackage, DeclaredSizesDoNotReserveMemoryTheArchiveCannotFill) {
  Package honest;
  ASSERT_FALSE(honest.OpenMemory(ZipDeclaring(3, 3)));
  std::string out;
  EXPECT_FALSE(honest.Read("a.xml", out));
  EXPECT_EQ(out, "abc");

  // Three compressed bytes cannot inflate to a gigabyte: no room is reserved for it.
  Package lying;
  ASSERT_FALSE(lying.OpenMemory(ZipDeclaring(3, 1'000'000'000)));
  std::string part;
  EXPECT_TRUE(lying.Read("a.xml", part));
  EXPECT_LT(part.capacity(), size_t{1} << 20);

  // Compressed bytes reaching past the directory are refused when the package opens.
  Package reaching;
  EXPECT_EQ(reaching.OpenMemory(ZipDeclaring(100'000'000, 1'000'000'000)).message(), "zip: overlapping entries");
}

// Macro-enabled and template extensions map to the same readers as their plain forms, and a ZIP
// under ".doc" is read as a package too.
TEST(OfficeXmlReaders, ConversionsGoThroughTheDispatch) {
  testsupport::ScratchDir dir;
  const std::pair<const char*, const char*> cases[] = {
      {"basic.docx", "doc.DOCM"}, {"basic.odt", "text.odt"}, {"basic.pptx", "show.ppsm"}, {"basic.xlsx", "book.xltm"},
      {"basic.docx", "old.doc"},  // a ZIP container under an old extension still reads as a package
  };
  for (const auto& [fixture, name] : cases) {
    std::string path = dir.Write(name, testsupport::ReadFile(Ooxml(fixture)));
    Conversion c = CheckAndToString(path);
    EXPECT_EQ(c.code, kOk) << name << ": " << c.err.message();
    EXPECT_FALSE(c.text.empty()) << name;
  }
}

}  // namespace
}  // namespace fileText
