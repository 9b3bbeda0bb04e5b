// The workbook reader over hand-built streams: framing, cell kinds, formats, strings across
// records, hyperlinks, BIFF5 code pages, and records that once ended the conversion.
#include <gtest/gtest.h>

#include "errorsXe/Fault.h"
#include "fileText/xls/XlsText.h"
#include "fileText/xls/WorkBook.h"
#include "fileText/xls/XlsBuilder.h"
#include "support/TextCompare.h"
#include <algorithm>
#include <cmath>

namespace fileText::xls {
namespace {

using namespace xlstest;

// Parses a complete compound-file image from memory and returns its text and error together, so
// each test can check both.
TextResult Convert(const std::string& file) {
  doc::mscfb::MemorySource source(file);
  return WorkbookText(source);
}

// Wraps the globals and sheets in one workbook stream inside a compound file. An error adds a
// failure, but the text is still returned, so the caller's comparison reports as well.
std::string TextOf(const std::string& globals, const std::vector<Sheet>& sheets, bool biff5 = false) {
  TextResult r = Convert(File(Stream(globals, sheets, biff5)));
  EXPECT_FALSE(r.err) << r.err.message();
  return std::string(r.text);
}

// XF 0 General, XF 1 the built-in date 14, XF 2 built-in 2 (0.00), XF 3 built-in 20 (h:mm).
std::string BasicXfs() { return Xf(0) + Xf(14) + Xf(2) + Xf(20); }

// Row 1 has no cell, so it prints no blank line. The RK value (42 << 2) | 2 sets bit 1, which
// marks an integer held in the upper bits, so it prints 42. Row records and bare cells give the
// same text, because rows come from the cells found.
TEST(XlsWorkbook, PrintsRowsByTheirRangeWithOrWithoutRowRecords) {
  const std::string cells = LabelSst(0, 0, 0) + Rk(0, 1, 0, (42 << 2) | 2) + Label(2, 0, "x");
  const std::string globals = BasicXfs() + Sst({"Name"});
  EXPECT_EQ(TextOf(globals, {{"Data", RowRec(0, 0, 2) + RowRec(2, 0, 1) + cells}}), "Data\n\nName 42 \nx \n");
  EXPECT_EQ(TextOf(globals, {{"Data", cells}}), "Data\n\nName 42 \nx \n");
}

// Sheets print in order, each as its name followed by a blank line. "Two" has a cell only in row
// 1, column 1, so its only line is " b ": an empty column A, then "b".
TEST(XlsWorkbook, SheetsFollowEachOtherAndEmptyOnesGiveTheirNameOnly) {
  EXPECT_EQ(TextOf(BasicXfs(), {{"One", Label(0, 0, "a")}, {"Chart", "", 2}, {"Two", Label(1, 1, "b")}}),
            "One\n\na \nChart\n\nTwo\n\n b \n");
}

// The embedded substream has its own BOF and EOF. The expected text shows that the inner EOF does
// not end the sheet, since "after" is still read.
TEST(XlsWorkbook, AChartInsideASheetDoesNotEndIt) {
  const std::string chart = Bof(0x20) + Rec(0x1002, std::string(16, '\0')) + Eof();
  EXPECT_EQ(TextOf(BasicXfs(), {{"S", Label(0, 0, "before") + chart + Label(1, 0, "after")}}), "S\n\nbefore \nafter \n");
}

// Three layouts. When both names are present, "Book" wins. A "Book" inside a child storage loses
// to a root "Workbook", so only the root's own children are searched. Upper-case names behave like
// mixed case.
TEST(XlsWorkbook, ChoosesBookOverWorkbookAndTheRootsChildrenFirst) {
  cfbtest::Builder both;
  both.AddStream("Workbook", Stream("", {{"FromWorkbook", ""}}));
  both.AddStream("Book", Stream("", {{"FromBook", ""}}));
  EXPECT_EQ(Convert(both.Build()).text, "FromBook\n\n");

  cfbtest::Builder nested;
  cfbtest::Node storage;
  storage.name = "Embedded";
  storage.type = 1;
  const uint32_t s = nested.Link(0, storage);
  cfbtest::Node inner;
  inner.name = "Book";
  inner.data = Stream("", {{"Inner", ""}});
  nested.Link(s, inner);
  nested.AddStream("Workbook", Stream("", {{"Outer", ""}}));
  EXPECT_EQ(Convert(nested.Build()).text, "Outer\n\n");

  cfbtest::Builder upper;
  upper.AddStream("WORKBOOK", Stream("", {{"FromWorkbook", ""}}));
  upper.AddStream("BOOK", Stream("", {{"FromBook", ""}}));
  EXPECT_EQ(Convert(upper.Build()).text, "FromBook\n\n");
}

// Parameterised by the name of the stream that holds the workbook.
class XlsStreamName : public testing::TestWithParam<std::string> {};

TEST_P(XlsStreamName, IsFoundWhateverItsCase) {
  TextResult r = Convert(File(Stream(BasicXfs(), {{"S", Label(0, 0, "found")}}), GetParam()));
  EXPECT_FALSE(r.err) << r.err.message();
  EXPECT_EQ(r.text, "S\n\nfound \n");
}

// The name generator uses the stream name itself as the test name, so each case shows which
// spelling failed.
INSTANTIATE_TEST_SUITE_P(Names, XlsStreamName, testing::Values("Workbook", "WORKBOOK", "workbook", "Book", "BOOK", "bOOk"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// The BOF's version field alone tells BIFF8 from BIFF5, whatever the record's length.
struct BofCase {
  // Label used by PrintTo and the name generator.
  std::string name;
  // True writes a BIFF5 stream and BIFF5-style labels with no SST.
  bool biff5 = false;
  // True writes the 8-byte BOF instead of the 16-byte one.
  bool shortBof = false;
};
// gtest calls this overload when printing a parameter, so a failure shows only the case name and
// not the raw fields.
void PrintTo(const BofCase& c, std::ostream* os) { *os << c.name; }

class XlsBofVersion : public testing::TestWithParam<BofCase> {};

// BIFF8 reads one string from the SST and one from a LABEL. BIFF5 has no SST, so it reads the
// LABEL alone. A string read with the wrong version's layout would not match the expected text.
TEST_P(XlsBofVersion, ReadsStringsOfThatVersion) {
  const BofCase& c = GetParam();
  const std::string globals = c.biff5 ? "" : Sst({"shared"});
  const std::string cells = c.biff5 ? Label(0, 0, "label", true) : LabelSst(0, 0, 0) + Label(0, 1, "label");
  TextResult r = Convert(File(Stream(globals, {{"S", cells}}, c.biff5, c.shortBof)));
  EXPECT_FALSE(r.err) << r.err.message();
  EXPECT_EQ(r.text, c.biff5 ? "S\n\nlabel \n" : "S\n\nshared label \n");
}

// The two BIFF8 cases differ only in the BOF's length. Both must read alike, because the version
// field alone decides.
INSTANTIATE_TEST_SUITE_P(Table, XlsBofVersion,
                         testing::Values(BofCase{"Biff8SixteenBytes", false, false}, BofCase{"Biff8EightBytes", false, true},
                                         BofCase{"Biff5", true, false}),
                         [](const testing::TestParamInfo<BofCase>& info) { return info.param.name; });

// A compound file that gives nothing to read is an error that says why, not empty success.
struct UnreadableCase {
  // Label used by PrintTo and the name generator.
  std::string name;
  // The whole input handed to the reader, which need not be a valid compound file.
  std::string file;
  std::string message;  // the error's beginning
};
// Prints only the case name when gtest reports a parameter.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class XlsUnreadable : public testing::TestWithParam<UnreadableCase> {};

// Only the message's prefix is compared, because kNoFirstRecord ends in ": " and is followed by a
// detail that varies with the case. An error must also leave the text empty.
TEST_P(XlsUnreadable, IsAnErrorThatSaysWhich) {
  const UnreadableCase& c = GetParam();
  TextResult r = Convert(c.file);
  ASSERT_TRUE(r.err);
  EXPECT_EQ(r.err.message().substr(0, c.message.size()), c.message) << r.err.message();
  EXPECT_EQ(r.text, "");
}

// Builds a compound file whose root holds one stream of the given name and data.
std::string OnlyStream(const std::string& name, const std::string& data) {
  cfbtest::Builder b;
  b.AddStream(name, data);
  return b.Build();
}

// Prefixes of the expected messages, shared by the table below.
const std::string kNoStream = "the compound file holds no workbook stream";
const std::string kNoFirstRecord = "the workbook stream's first record cannot be read: ";
const std::string kNoBof = "expected a BOF record at the start of the workbook stream";

// A workbook stream of one sheet behind a first record that is not a whole BOF.
std::string BehindFirstRecord(const std::string& first) {
  // Builds a one-sheet stream, then drops as many leading bytes as a Bof(5) record takes, so that
  // `first` stands in place of the stream's own opening record.
  const std::string stream = Stream("", {{"S", Label(0, 0, "x")}});
  return File(first + stream.substr(Bof(5).size()));
}

// The cases cover three failures. The stream is missing, and "Workbook2" does not count as
// "Workbook". The first record is cut: the empty stream, a 3-byte header, or a 16-byte body with
// only 4 bytes given. The first record is whole but not an accepted BOF, which covers an XF, an
// EOF, an empty 0x0809, and the id 0x0409.
INSTANTIATE_TEST_SUITE_P(
    Table, XlsUnreadable,
    testing::Values(UnreadableCase{"NoWorkbookStream", OnlyStream("Other", "x"), kNoStream},
                    UnreadableCase{"WorkbookOnlyInsideAnotherName", OnlyStream("Workbook2", Stream("", {})), kNoStream},
                    UnreadableCase{"EmptyStream", File(""), kNoFirstRecord},
                    UnreadableCase{"HeaderCut", File("\x09\x08\x10"), kNoFirstRecord},
                    UnreadableCase{"BodyCut", File(U16(0x0809) + U16(16) + U16(0x0600) + U16(5)), kNoFirstRecord},
                    UnreadableCase{"FirstRecordNotBof", BehindFirstRecord(Xf(0)), kNoBof},
                    UnreadableCase{"FirstRecordAnEof", BehindFirstRecord(Eof()), kNoBof},
                    UnreadableCase{"ZeroLengthBof", BehindFirstRecord(Rec(0x0809, "")), kNoBof},
                    UnreadableCase{"OlderBofId", BehindFirstRecord(Rec(0x0409, U16(0) + U16(0x10) + U16(0))), kNoBof}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

// Once the first record is read, a truncated record later on stops reading without an error. The
// sheet already parsed keeps its text.
TEST(XlsWorkbook, ARecordCutAfterTheFirstEndsTheWalkQuietly) {
  std::string stream = Stream(Sst({"kept"}), {{"S", LabelSst(0, 0, 0)}});
  // The header claims a 20-byte body, but only 2 bytes follow.
  stream += U16(0x00E0) + U16(20) + "xx";  // a record past the last sheet, cut short
  TextResult r = Convert(File(stream));
  EXPECT_FALSE(r.err) << r.err.message();
  EXPECT_EQ(r.text, "S\n\nkept \n");
}

// One cell-printing case. The sheet is named "S", and only row 0 is compared.
struct CellCase {
  std::string name;
  std::string globals;  // after the basic XFs
  std::string cells;
  std::string text;     // of row 0
};
void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

// Each case puts its records into sheet "S", after the four basic XFs.
class XlsCells : public testing::TestWithParam<CellCase> {};

// The expected text is the sheet name, a blank line, then row 0 and its newline.
TEST_P(XlsCells, PrintsTheCell) {
  const CellCase& c = GetParam();
  EXPECT_EQ(TextOf(BasicXfs() + c.globals, {{"S", c.cells}}), "S\n\n" + c.text + "\n");
}

const std::string kDateXf = "\x01\x00";

// A date format of `size` characters: the year and a quoted literal.
std::string LongDate(size_t size) { return "yyyy\"" + std::string(size - 6, 'L') + "\""; }

// Concatenates `times` copies of `piece`. Used to build multi-byte UTF-8 runs.
std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t k = 0; k < times; ++k) out += piece;
  return out;
}

// RK cases: 0x0A02 has bit 1 set, so 0xA02 >> 2 = 640. 0x0A03 also sets bit 0, which divides by
// 100, giving 6.4. 0x3FF00000 holds the top 32 bits of the double 1.0. 0xFFFFFFFE shifts
// arithmetically to -1. The date cases fit plain day counting from 1899-12-30: 2.5 falls at
// 1900-01-01 noon, and serials 60 and 61 are consecutive days with no 29 February between them. XF
// 99 lies past the four XFs, so its number prints plainly.
INSTANTIATE_TEST_SUITE_P(
    Table, XlsCells,
    testing::Values(
        CellCase{"RkInteger", "", Rk(0, 0, 0, 0x00000A02), "640 "},
        CellCase{"RkHundredths", "", Rk(0, 0, 0, 0x00000A03), "6.4 "},
        CellCase{"RkFloat", "", Rk(0, 0, 0, 0x3FF00000), "1 "},
        CellCase{"RkFloatHundredths", "", Rk(0, 0, 0, 0x3FF00001), "0.01 "},
        CellCase{"RkMinusOne", "", Rk(0, 0, 0, 0xFFFFFFFE), "-1 "},
        CellCase{"NumberShortest", "", NumberRec(0, 0, 2, 0.333333), "0.333333 "},
        CellCase{"NumberLarge", "", NumberRec(0, 0, 0, 1e21), "1000000000000000000000 "},
        CellCase{"NumberSmall", "", NumberRec(0, 0, 0, 2.5e-7), "0.00000025 "},
        CellCase{"XfPastTable", "", NumberRec(0, 0, 99, 44270), "44270 "},
        CellCase{"BuiltInDate", "", NumberRec(0, 0, 1, 44270), "2021-03-15T00:00:00Z "},
        CellCase{"BuiltInDateNoon", "", NumberRec(0, 0, 1, 44270.5), "2021-03-15T12:00:00Z "},
        CellCase{"EarlySerial", "", NumberRec(0, 0, 1, 2.5), "1900-01-01T12:00:00Z "},
        CellCase{"TimeOnly", "", NumberRec(0, 0, 1, 0.75), "1899-12-30T18:00:00Z "},
        CellCase{"Serial60", "", NumberRec(0, 0, 1, 60), "1900-02-28T00:00:00Z "},
        CellCase{"Serial61", "", NumberRec(0, 0, 1, 61), "1900-03-01T00:00:00Z "},
        CellCase{"Serial62", "", NumberRec(0, 0, 1, 62), "1900-03-02T00:00:00Z "},
        CellCase{"RoundedToTheMillisecond", "", NumberRec(0, 0, 1, 44270 + 704.0 / 1440), "2021-03-15T11:44:00Z "},
        CellCase{"DateOutOfRange", "", NumberRec(0, 0, 1, 1e9), "1000000000 "},
        CellCase{"NegativeOutOfRange", "", NumberRec(0, 0, 1, -1e7), "-10000000 "},
        CellCase{"Date1904", Rec(0x0022, U16(1)), NumberRec(0, 0, 1, 0), "1904-01-01T00:00:00Z "},
        CellCase{"BuiltInTimeIsANumber", "", NumberRec(0, 0, 3, 0.75), "0.75 "},
        CellCase{"CustomTime", Format(164, "hh:mm") + Xf(164), NumberRec(0, 0, 4, 0.75), "18:00 "},
        CellCase{"CustomUsDate", Format(164, "m/d/yy") + Xf(164), NumberRec(0, 0, 4, 44270), "3/15/21 "},
        CellCase{"CustomIsoDate", Format(164, "yyyy-mm-dd") + Xf(164), NumberRec(0, 0, 4, 44270), "2021-03-15 "},
        CellCase{"CustomPercent", Format(164, "0.0%") + Xf(164), NumberRec(0, 0, 4, 0.25), "0.25 "},
        CellCase{"CustomScientific", Format(164, "0.0E+00") + Xf(164), NumberRec(0, 0, 4, 1234), "1234 "},
        CellCase{"CustomWithoutRecord", Xf(170), NumberRec(0, 0, 4, 44270), "44270 "},
        CellCase{"CustomNaN", Format(164, "yyyy") + Xf(164), NumberRec(0, 0, 4, std::nan("")), "NaN "},
        // Excel takes format codes of at most 255 characters; a longer one is read as General,
        // so no cell prints its literal text.
        CellCase{"CustomFormatOf255Characters", Format(164, LongDate(255)) + Xf(164), NumberRec(0, 0, 4, 44270),
                 "2021" + std::string(249, 'L') + " "},
        CellCase{"CustomFormatOf256CharactersIsGeneral", Format(164, LongDate(256)) + Xf(164),
                 NumberRec(0, 0, 4, 44270), "44270 "},
        CellCase{"CustomFormatOf8000CharactersIsGeneral", Format(164, LongDate(8000)) + Xf(164),
                 NumberRec(0, 0, 4, 44270), "44270 "},
        // Characters as the record counts them, not the bytes of their UTF-8.
        CellCase{"CustomFormatOf255WideCharacters",
                 FormatWide(164, u"yyyy\"" + std::u16string(249, u'\u5E74') + u"\"") + Xf(164),
                 NumberRec(0, 0, 4, 44270), "2021" + Repeat("\xE5\xB9\xB4", 249) + " "},
        CellCase{"ALongFormatReplacesAShortOne", Format(164, "yyyy") + Format(164, LongDate(300)) + Xf(164),
                 NumberRec(0, 0, 4, 44270), "44270 "},
        CellCase{"AShortFormatReplacesALongOne", Format(164, LongDate(300)) + Format(164, "yyyy") + Xf(164),
                 NumberRec(0, 0, 4, 44270), "2021 "},
        CellCase{"FormulaNumberByItsXf", "", Formula(0, 0, 1, F64(44270)), "2021-03-15T00:00:00Z "},
        CellCase{"FormulaBoolean", "", Formula(0, 0, 0, SpecialResult(1, 1)), "TRUE "},
        CellCase{"FormulaError", "", Formula(0, 0, 0, SpecialResult(2, 0x07)), "#DIV/0! "},
        CellCase{"FormulaText", "", Formula(0, 0, 0, SpecialResult(0, 0)) + StringRec("hello"), "hello "},
        CellCase{"FormulaTextAfterSharedFormula", "",
                 Formula(0, 0, 0, SpecialResult(0, 0)) + Rec(0x04BC, std::string(10, '\0')) + StringRec("shared"),
                 "shared "},
        CellCase{"StringAfterOtherRecord", "",
                 Formula(0, 0, 0, SpecialResult(0, 0)) + Rec(0x0225, std::string(4, '\0')) + StringRec("lost") +
                     Label(0, 1, "z"),
                 " z "},
        CellCase{"BoolErrBoolean", "", Rec(0x0205, U16(0) + U16(0) + U16(0) + U8(0) + U8(0)), "FALSE "},
        CellCase{"BoolErrError", "", Rec(0x0205, U16(0) + U16(0) + U16(0) + U8(0x2A) + U8(1)), "#N/A "},
        CellCase{"MulRk", "", Rec(0x00BD, U16(0) + U16(1) + U16(0) + U32(6) + U16(0) + U32(10) + U16(2)), " 1 2 "},
        CellCase{"MulRkWithoutEntriesIsSkipped", "", Rec(0x00BD, U16(0) + U16(0) + U16(0)) + Label(0, 1, "b"), " b "},
        CellCase{"MulBlank", "", Rec(0x00BE, U16(0) + U16(0) + U16(0) + U16(0) + U16(1)) + Label(0, 2, "c"), "  c "},
        CellCase{"LabelSstPastTheTable", Sst({"only"}), LabelSst(0, 0, 5) + LabelSst(0, 1, 0), " only "},
        CellCase{"LaterEntryReplacesEarlier", "", Label(0, 0, "old") + Label(0, 0, "new"), "new "},
        CellCase{"CoveringEntryWithHighestFirstColumn", "",
                 Rec(0x00BD, U16(0) + U16(0) + U16(0) + U32(6) + U16(0) + U32(10) + U16(0) + U32(14) + U16(2)) +
                     Rec(0x00BE, U16(0) + U16(1) + U16(0) + U16(0) + U16(2)),
                 "1   "},
        CellCase{"RowRangeClampedTo256Columns", "", RowRec(0, 0, 0xFFFF) + Label(0, 255, "z") + Label(0, 300, "gone"),
                 std::string(255, ' ') + "z "}),
    [](const testing::TestParamInfo<CellCase>& info) { return info.param.name; });

// The SST header gives the total and unique counts (3 and 3), then a 6-character string with
// option byte 0. Only "abc" fits in the SST. The CONTINUE resumes with option byte 1, so 'd', 'e'
// and U+4E2D are read as 16-bit units; U+4E2D prints as E4 B8 AD. Strings 1 and 2 follow in the
// same CONTINUE, so they keep their numbers.
TEST(XlsWorkbook, SharedStringCutByContinueKeepsItsNumberAndTheNextOnes) {
  // "abcdef": three 8-bit characters in the SST, the rest 16-bit after a fresh option byte.
  std::string sst = U32(3) + U32(3) + U16(6) + U8(0) + "abc";
  // After the 16-bit remainder, two short strings follow, and LabelSst cells 1 and 2 must find
  // them.
  std::string cont = U8(1) + U16('d') + U16('e') + U16(0x4E2D) + U16(2) + Chars8("gh") + U16(1) + Chars8("i");
  const std::string globals = Rec(0x00FC, sst) + Rec(0x003C, cont);
  EXPECT_EQ(TextOf(globals, {{"S", LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + LabelSst(0, 2, 2)}}),
            "S\n\nabcde\xE4\xB8\xAD gh i \n");
}

// The SST ends right after the option byte of a 2-character string, with none of its characters.
// The CONTINUE's own option byte of 1 decides that "xy" is read as 16-bit units.
TEST(XlsWorkbook, CharactersThatBeginAContinueHaveTheirOwnOptionByte) {
  std::string sst = U32(2) + U32(2) + U16(2) + U8(0);
  std::string cont = U8(1) + U16('x') + U16('y') + U16(1) + Chars8("z");
  EXPECT_EQ(TextOf(Rec(0x00FC, sst) + Rec(0x003C, cont), {{"S", LabelSst(0, 0, 0) + LabelSst(0, 1, 1)}}), "S\n\nxy z \n");
}

// Option 0x08 is followed by a run count of 2. The two 4-byte runs come after "ab": one fits in
// the SST and the other opens the CONTINUE. Skipping them across the boundary must land exactly on
// the plain string "c".
TEST(XlsWorkbook, RichRunsAndExtensionsAreSkippedAcrossContinue) {
  // A rich string whose runs fall in the next record, then a plain one.
  std::string sst = U32(2) + U32(2) + U16(2) + U8(0x08) + U16(2) + "ab" + U32(0);
  std::string cont = U32(0) + U16(1) + U8(0) + "c";
  EXPECT_EQ(TextOf(Rec(0x00FC, sst) + Rec(0x003C, cont), {{"S", LabelSst(0, 0, 0) + LabelSst(0, 1, 1)}}), "S\n\nab c \n");
}

// Which CONTINUE records carry the SST on: those before the next workbook-level record, other
// records between them passed over.
struct SstCase {
  // Label used by PrintTo and the name generator.
  std::string name;
  // The globals that carry the SST and the records around it.
  std::string globals;
  // Expected text of row 0, whose columns 0 to 2 name SST strings 0 to 2.
  std::string row;
};
void PrintTo(const SstCase& c, std::ostream* os) { *os << c.name; }

// Row 0 names strings 0, 1 and 2 of the SST in every case.
class XlsSstContinue : public testing::TestWithParam<SstCase> {};

TEST_P(XlsSstContinue, ReadsTheStringsItCarries) {
  EXPECT_EQ(TextOf(GetParam().globals, {{"S", LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + LabelSst(0, 2, 2)}}),
            "S\n\n" + GetParam().row + "\n");
}

// An SST that declares three strings but holds only "a".
const std::string kSstOfThree = Rec(0x00FC, U32(3) + U32(3) + U16(1) + Chars8("a"));
// A CONTINUE holding the two missing strings, "b" and "c".
const std::string kTwoMore = Rec(0x003C, U16(1) + Chars8("b") + U16(1) + Chars8("c"));

// "InPieces" splits a string between its length and its characters, with an empty CONTINUE in
// between. In "AfterAWorkbookRecord" an XF stops the SST before the CONTINUE, so strings 1 and 2
// are missing. Row 0 then prints "a", then two empty columns: "a   ".
INSTANTIATE_TEST_SUITE_P(
    Table, XlsSstContinue,
    testing::Values(SstCase{"Directly", kSstOfThree + kTwoMore, "a b c "},
                    SstCase{"InPieces", kSstOfThree + Rec(0x003C, U16(1)) + Rec(0x003C, "") + Rec(0x003C, Chars8("b")) +
                                            Rec(0x003C, U16(1) + Chars8("c")),
                            "a b c "},
                    SstCase{"AfterAnotherRecord", kSstOfThree + Rec(0x00FF, U16(8)) + kTwoMore, "a b c "},
                    SstCase{"AfterAWorkbookRecord", kSstOfThree + Xf(0) + kTwoMore, "a   "}),
    [](const testing::TestParamInfo<SstCase>& info) { return info.param.name; });

// Each byte becomes one UTF-16 unit, so only ASCII input keeps its text.
std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Builds a hyperlink record for rows r1..r2 and columns c1..c2, with an optional description and a
// URL.
std::string UrlLink(uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2, const std::u16string& description,
                    const std::u16string& url) {
  // The range is followed by 16 filler bytes and U32(2), then the flags.
  std::string body = U16(r1) + U16(r2) + U16(c1) + U16(c2) + std::string(16, '\x11') + U32(2);
  uint32_t flags = 0x01 | 0x02 | (description.empty() ? 0 : 0x14);
  body += U32(flags);
  if (!description.empty()) {
    // The description's count includes its terminator: "Site" is written as 5.
    body += U32(static_cast<uint32_t>(description.size() + 1));
    for (char16_t u : description) body += U16(u);
    body += U16(0);
  }
  const unsigned char moniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                     0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
  body.append(reinterpret_cast<const char*>(moniker), 16);
  // The URL's length is in bytes, terminator included: "u" is written as 4.
  body += U32(static_cast<uint32_t>((url.size() + 1) * 2));
  for (char16_t u : url) body += U16(u);
  body += U16(0);
  return Rec(0x01B8, body);
}

// A description that matches the cell's text adds nothing before the address. The address is
// appended to the cell in parentheses.
TEST(XlsWorkbook, HyperlinkShowsDescriptionAndAddress) {
  EXPECT_EQ(TextOf(BasicXfs(), {{"S", Label(0, 0, "Site") + UrlLink(0, 0, 0, 0, u"Site", u"http://a.example/")}}),
            "S\n\nSite(http://a.example/) \n");
}

TEST(XlsWorkbook, HyperlinkWithoutDescriptionKeepsTheCellText) {
  // A2 has no record: the link shows in A1 only.
  EXPECT_EQ(TextOf(BasicXfs(), {{"S", Label(0, 0, "Cell") + UrlLink(0, 1, 0, 0, u"", u"http://b/")}}),
            "S\n\nCell(http://b/) \n");
}

// No cell record exists in column B, so the link's text lands once, in B1. Row 0 prints an empty
// column A before it.
TEST(XlsWorkbook, HyperlinkOverAWholeColumnWithoutCellsShowsOnceInItsFirstCell) {
  EXPECT_EQ(TextOf(BasicXfs(), {{"S", UrlLink(0, 65535, 1, 1, u"L", u"u")}}), "S\n\n L(u) \n");
}

// The text of links is bounded by the records: a range adds text to the cells records gave,
// or once, whatever the range says.
TEST(XlsWorkbook, AHugeLinkRangeWithoutCellsShowsItsAddressOnce) {
  // The range covers 16384 × 256 cells with no cell records. The 4000-character address appears
  // exactly once, so the text does not grow with the range.
  const std::u16string url = u"http://h/" + std::u16string(4000, u'x');
  EXPECT_EQ(TextOf(BasicXfs(), {{"S", UrlLink(0, 16383, 0, 255, u"", url)}}),
            "S\n\n(http://h/" + std::string(4000, 'x') + ") \n");
}

// Fifty sheets, each with a described link over the whole sheet and no cells. Each sheet prints
// the description and address once, in A1.
TEST(XlsWorkbook, DescribedLinksOverWholeSheetsShowOnceEach) {
  std::vector<Sheet> sheets;
  std::string want;
  for (int k = 0; k < 50; ++k) {
    sheets.push_back({"S" + std::to_string(k), UrlLink(0, 65535, 0, 255, u"Described", u"http://w/")});
    want += "S" + std::to_string(k) + "\n\nDescribed(http://w/) \n";
  }
  EXPECT_EQ(TextOf(BasicXfs(), sheets), want);
}

// A link shows in the cells of its range that hold a value of their own, never in a blank
// one; a range without such a cell shows it once, in its first cell.
struct ValueCellCase {
  // Label used by PrintTo and the name generator.
  std::string name;
  // Cell and hyperlink records in stream order.
  std::string records;  // cells and links
  // Expected rows after "S\n\n". Each column prints with a trailing space.
  std::string rows;     // the sheet's rows under its name
};
void PrintTo(const ValueCellCase& c, std::ostream* os) { *os << c.name; }

// Parameterised over where a link's text lands among value and blank cells.
class XlsLinkInValueCells : public testing::TestWithParam<ValueCellCase> {};

// Only the sheet's rows are compared, after the fixed name and blank line.
TEST_P(XlsLinkInValueCells, ShowsOncePerValue) {
  EXPECT_EQ(TextOf(BasicXfs(), {{"S", GetParam().records}}), "S\n\n" + GetParam().rows);
}

// Writes XF 0 and the RK integer (v << 2) | 2 for each value. The last column is given separately,
// so a caller can claim more columns than there are values.
std::string MulRk(uint16_t row, uint16_t first, uint16_t last, const std::vector<int>& values) {
  std::string body = U16(row) + U16(first);
  for (int v : values) body += U16(0) + U32(static_cast<uint32_t>(v << 2) | 2);
  return Rec(0x00BD, body + U16(last));
}

// ABlankOverAMulRkColumn: the blank at column 1 has a higher first column than the MULRK, so
// column 1 prints empty and gets no link: "0(u)  2(u) 3(u) ". The described-link cases show that
// the description prints as " (text)" only when it differs from the cell's final text. So
// replacing "old" by "new" after a link described as "old" gives "new (old)(u)".
INSTANTIATE_TEST_SUITE_P(
    Table, XlsLinkInValueCells,
    testing::Values(
        // Excel's merged A1:E1: the title in A1, the other cells one MULBLANK, the link over all.
        ValueCellCase{"MergedTitle", Label(0, 0, "Title") + MulBlank(0, 1, 4) + UrlLink(0, 0, 0, 4, u"", u"u"),
                      "Title(u)     \n"},
        ValueCellCase{"MergedAreaOfTwoRowsWithADescribedLink",
                      Label(0, 0, "Quarterly report") + MulBlank(0, 1, 4) + MulBlank(1, 0, 4) +
                          UrlLink(0, 1, 0, 4, u"Quarterly report", u"http://example.org/report"),
                      "Quarterly report(http://example.org/report)     \n     \n"},
        ValueCellCase{"BlankRecordsOnlyShowItInTheFirstCell",
                      Blank(0, 0) + Blank(0, 1) + MulBlank(1, 0, 1) + UrlLink(0, 1, 0, 1, u"Go", u"u"), "Go(u)  \n  \n"},
        ValueCellCase{"AValueAmongBlanks",
                      Blank(0, 0) + NumberRec(0, 1, 0, 1) + MulBlank(0, 2, 3) + UrlLink(0, 0, 0, 3, u"", u"u"),
                      " 1(u)   \n"},
        ValueCellCase{"FormulaResultsBooleansAndErrorsAreValues",
                      Formula(0, 0, 0, SpecialResult(1, 1)) + Rec(0x0205, U16(0) + U16(1) + U16(0) + U8(0x2A) + U8(1)) +
                          Formula(0, 2, 0, F64(2.5)) + UrlLink(0, 0, 0, 2, u"", u"u"),
                      "TRUE(u) #N/A(u) 2.5(u) \n"},
        // A MULRK's last column is not tied to its length: the columns past its values hold none.
        ValueCellCase{"MulRkColumnsPastItsValues", MulRk(0, 0, 3, {7}) + UrlLink(0, 0, 0, 3, u"", u"u"), "7(u)    \n"},
        // Records that share columns: each column shows the record with the highest first one.
        ValueCellCase{"ABlankOverAMulRkColumn",
                      MulRk(0, 0, 3, {0, 1, 2, 3}) + Blank(0, 1) + UrlLink(0, 0, 0, 3, u"", u"u"), "0(u)  2(u) 3(u) \n"},
        ValueCellCase{"ALabelOverAMulBlankColumn",
                      MulBlank(0, 0, 3) + Label(0, 2, "x") + UrlLink(0, 3, 1, 2, u"", u"u"), "  x(u)  \n"},
        // Records after the link: the cell shows what it holds at the end, with the link.
        ValueCellCase{"ACellReplacedAfterItsLink",
                      Label(0, 0, "old") + UrlLink(0, 0, 0, 0, u"", u"u") + Label(0, 0, "new"), "new(u) \n"},
        ValueCellCase{"ACellAfterALinkOverNoValue", UrlLink(0, 0, 0, 0, u"Go", u"u") + Label(0, 0, "x"),
                      "x (Go)(u) \n"},
        ValueCellCase{"ACellReplacedAfterALinkDescribedByItsText",
                      Label(0, 0, "old") + UrlLink(0, 0, 0, 0, u"old", u"u") + Label(0, 0, "new"), "new (old)(u) \n"},
        // The last link of a cell wins, whatever each needs of the cell.
        ValueCellCase{"ALinkWithTheCellsTextAfterADescribedOne",
                      Label(0, 0, "A1") + UrlLink(0, 0, 0, 0, u"Other", u"u1") + UrlLink(0, 0, 0, 0, u"A1", u"u2"),
                      "A1(u2) \n"},
        ValueCellCase{"ADescribedLinkAfterOneWithTheCellsText",
                      Label(0, 0, "A1") + UrlLink(0, 0, 0, 0, u"", u"u1") + UrlLink(0, 0, 0, 0, u"Other", u"u2"),
                      "A1 (Other)(u2) \n"},
        ValueCellCase{"ALinkOverAMulRkColumnAfterOneOverTheRow",
                      MulRk(0, 0, 2, {5, 6, 7}) + UrlLink(0, 0, 0, 2, u"", u"u1") + UrlLink(0, 0, 1, 1, u"", u"u2"),
                      "5(u1) 6(u2) 7(u1) \n"}),
    [](const testing::TestParamInfo<ValueCellCase>& info) { return info.param.name; });

// A MULBLANK's column range is not tied to its length: 12 bytes claim a whole row.
TEST(XlsWorkbook, ALinkOverAWholeSheetOfBlankRecordsShowsOnce) {
  // Each MULBLANK body is row, first column 0, one XF, and last column 255. That is 8 bytes plus a
  // 4-byte header, for 12 bytes per row.
  std::string records;
  const uint16_t rows = 400;
  for (uint16_t r = 0; r < rows; ++r) records += Rec(0x00BE, U16(r) + U16(0) + U16(0) + U16(255));
  const std::u16string url = u"http://example.org/" + std::u16string(481, u'x');
  // One undescribed link covers all 400 × 256 blank cells.
  records += UrlLink(0, rows - 1, 0, 255, u"", url);
  // Row 0 holds the address in its first cell, followed by 255 empty columns. Every other row is
  // 256 empty columns, one space each.
  std::string want = "S\n\n(http://example.org/" + std::string(481, 'x') + ") " + std::string(255, ' ') + "\n";
  for (uint16_t r = 1; r < rows; ++r) want += std::string(256, ' ') + "\n";
  EXPECT_EQ(TextOf(BasicXfs(), {{"S", records}}), want);
}

// Row 5's cell comes before row 1's, yet row 1 prints first. The link over rows 0..9 of column A
// reaches both, and its address appears once per value.
TEST(XlsWorkbook, RowsNamedOutOfOrderPrintInRowOrderAndTakeTheirLinks) {
  EXPECT_EQ(TextOf(BasicXfs(), {{"S", Label(5, 0, "late") + Label(1, 0, "early") + UrlLink(0, 9, 0, 0, u"", u"u")}}),
            "S\n\nearly(u) \nlate(u) \n");
}

// Every cell of full rows with a link of its own, the links after the cells as Excel writes
// them: each cell shows its own link.
TEST(XlsWorkbook, EveryCellOfFullRowsTakesItsOwnLink) {
  // Writes 100 rows × 256 RK cells, cell c holding the integer c. All the 25600 single-cell links
  // follow the cells.
  std::string cells, links;
  const uint16_t rows = 100;
  for (uint16_t r = 0; r < rows; ++r) {
    for (uint16_t c = 0; c < 256; ++c) {
      cells += Rk(r, c, 0, (uint32_t(c) << 2) | 2);
      links += UrlLink(r, r, c, c, u"", u"u");
    }
  }
  TextResult result = Convert(File(Stream(BasicXfs(), {{"S", cells + links}})));
  ASSERT_FALSE(result.err) << result.err.message();
  std::string row;
  for (int c = 0; c < 256; ++c) row += std::to_string(c) + "(u) ";
  std::string want = "S\n\n";
  for (uint16_t r = 0; r < rows; ++r) want += row + "\n";
  // EXPECT_TRUE reports only the sizes, where EXPECT_EQ would print both multi-megabyte strings.
  EXPECT_TRUE(result.text == want) << "text of " << result.text.size() << " bytes, " << want.size() << " wanted";
}

// Links whose work passes the budget are left out, the cells keeping their own text; the
// conversion goes on. Each link here looks at every row: the work, not the text, grows with
// links times rows.
TEST(XlsWorkbook, LinksPastTheBudgetAreLeftOut) {
  // Writes 20000 labels in column A, then 200 links over rows 0..65535 of that column, with URLs
  // u0 to u199.
  std::string records;
  const uint16_t rows = 20000;
  for (uint16_t r = 0; r < rows; ++r) records += Label(r, 0, "c");
  for (int k = 0; k < 200; ++k) records += UrlLink(0, 65535, 0, 0, u"", u"u" + Utf16(std::to_string(k)));
  testing::internal::CaptureStderr();
  TextResult result = Convert(File(Stream(BasicXfs(), {{"S", records}})));
  const std::string notes = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(result.err) << result.err.message();
  // The note about the budget appears once, however many links are left out.
  EXPECT_EQ(notes, "too many hyperlinked cells: the further links are left out\n");
  // Every cell shows the last link that was not left out, and that was not the last link.
  const std::string text(result.text);
  // Takes row 0 and its newline. If row 0 is "c(u5) \n", starting at index 3, find returns 9 and
  // the length is 9 - 2 = 7.
  const std::string first = text.substr(3, text.find('\n', 3) - 2);
  ASSERT_EQ(first.substr(0, 3), "c(u") << first;
  // stoi reads the digits after "c(u" and stops at ')'. A number below 199 shows that the final
  // link was left out.
  EXPECT_LT(std::stoi(first.substr(3)), 199);
  std::string want = "S\n\n";
  for (uint16_t r = 0; r < rows; ++r) want += first;
  EXPECT_TRUE(text == want);
}

// Links in record order other than the cells': many of them, out of row order, some over cells
// an earlier link took. The last link of a cell wins.
TEST(XlsWorkbook, TheLastLinkOfACellWinsInAnyOrder) {
  // Every row has "a" in column A and "b" in column B.
  std::string records;
  const uint16_t rows = 3000;
  for (uint16_t r = 0; r < rows; ++r) records += Label(r, 0, "a") + Label(r, 1, "b");
  // shown[r * 2 + c] holds the address expected in row r, column c. Each call to link overwrites
  // it, so the last link written wins.
  std::vector<std::string> shown(rows * 2);
  auto link = [&](uint16_t r, uint16_t c, const std::string& url) {
    records += UrlLink(r, r, c, c, u"", Utf16(url));
    shown[r * 2 + c] = "(" + url + ")";
  };
  // The first pass runs from the last row down, linking column r % 2. Later passes overwrite every
  // third row's A and every second row's B. Row 3 ends as "a(y3) b(x3)", and row 0 ends as "a(y0)
  // b(z0)".
  for (uint16_t r = rows; r-- > 0;) link(r, r % 2, "x" + std::to_string(r));
  for (uint16_t r = 0; r < rows; r += 3) link(r, 0, "y" + std::to_string(r));
  for (uint16_t r = 0; r < rows; r += 2) link(r, 1, "z" + std::to_string(r));
  std::string want = "S\n\n";
  for (uint16_t r = 0; r < rows; ++r) want += "a" + shown[r * 2] + " b" + shown[r * 2 + 1] + " \n";
  EXPECT_EQ(TextOf(BasicXfs(), {{"S", records}}), want);
}

// The size the text is reserved by is the size printed, links included.
TEST(XlsWorkbook, TextSizeCountsTheLinkTexts) {
  // Three links. One is described differently from its cell. One is described by its cell's text,
  // "same". One covers empty rows 4..9, columns 3..5, so it lands in D5 after three empty columns.
  const std::string records = Label(0, 0, "cell") + Label(2, 1, "same") + UrlLink(0, 0, 0, 0, u"other", u"http://a/") +
                              UrlLink(2, 2, 1, 1, u"same", u"http://b/") + UrlLink(4, 9, 3, 5, u"far", u"http://c/");
  const std::string file = File(Stream(BasicXfs(), {{"S", records}}));
  doc::mscfb::MemorySource source(file);
  // Opens the workbook without converting it, so the sheet's rows and TextSize can be inspected
  // directly.
  WorkBook::Opened opened = WorkBook::OpenReader(source);
  ASSERT_FALSE(opened.err) << opened.err.message();
  WorkSheet* sheet = opened.book->GetSheet(0);
  util::CText printed;
  // `named` lists rows 0, 2 and 4 in row order. Each row prints with a newline, matching how
  // sheets are converted.
  for (const uint16_t index : sheet->named) {
    sheet->AppendColumns(sheet->rows[index], printed);
    printed += '\n';
  }
  EXPECT_EQ(printed, "cell (other)(http://a/) \n same(http://b/) \n   far(http://c/) \n");
  EXPECT_EQ(sheet->TextSize(), printed.size());
}

// A sheet printed and released hands its memory on, but not its rows.
TEST(XlsWorkbook, ASheetAfterALargeOneHoldsOnlyItsOwnRows) {
  // The first sheet has 10000 rows with one label each. The second has a single label in row 3.
  std::string big;
  for (uint16_t r = 0; r < 10000; ++r) big += Label(r, 0, "b");
  const std::string file = File(Stream(BasicXfs(), {{"Big", big}, {"Small", Label(3, 0, "s")}}));
  doc::mscfb::MemorySource source(file);
  WorkBook::Opened opened = WorkBook::OpenReader(source);
  ASSERT_FALSE(opened.err) << opened.err.message();
  WorkSheet* first = opened.book->GetSheet(0);
  EXPECT_EQ(first->named.size(), 10000u);
  // Release is needed before the next GetSheet here. The second sheet must then list only its own
  // row 3, not rows left from the first.
  opened.book->Release(*first);
  WorkSheet* second = opened.book->GetSheet(1);
  EXPECT_EQ(second->named, std::vector<uint16_t>{3});
  // TextSize counts the row's newline: "s \n" is 3.
  EXPECT_EQ(second->TextSize(), std::string("s \n").size());
  // The same sheets in the other order print the same.
  const std::string bigFirst = TextOf(BasicXfs(), {{"Big", big}, {"Small", Label(3, 0, "s")}});
  const std::string bigLast = TextOf(BasicXfs(), {{"Small", Label(3, 0, "s")}, {"Big", big}});
  EXPECT_EQ(bigFirst.substr(bigFirst.find("Small")), "Small\n\ns \n");
  EXPECT_EQ(bigLast.substr(0, bigLast.find("Big")), "Small\n\ns \n");
}

// Column 2 to column 1 is reversed, so the whole link is dropped and the cell prints alone.
TEST(XlsWorkbook, HyperlinkWithColumnsReversedIsSkipped) {
  EXPECT_EQ(TextOf(BasicXfs(), {{"S", Label(0, 0, "kept") + UrlLink(0, 0, 2, 1, u"x", u"y")}}), "S\n\nkept \n");
}

// A file link whose path is ASCII only, with no Unicode part. The expected text shows that it adds
// nothing to the cell.
TEST(XlsWorkbook, FileMonikerWithAnAsciiPathKeepsTheCellText) {
  std::string body = U16(0) + U16(0) + U16(0) + U16(0) + std::string(16, '\0') + U32(2) + U32(0x01);
  const unsigned char moniker[16] = {0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  body.append(reinterpret_cast<const char*>(moniker), 16);
  // ASCII length 6 includes the NUL of "a.txt". Then come 24 zero bytes and a U32(0) that gives no
  // Unicode path.
  body += U16(0) + U32(6) + std::string("a.txt\0", 6) + std::string(24, '\0') + U32(0);
  EXPECT_EQ(TextOf(BasicXfs(), {{"S", Label(0, 0, "x") + Rec(0x01B8, body)}}), "S\n\nx \n");
}

// A hyperlink record with the parts a writer may give: a description, a URL or a file
// (its path in Unicode, or ASCII only), a place inside the workbook.
struct LinkParts {
  // Printed as " (description)" when it differs from the cell's text.
  std::u16string description;
  // Written only when not empty. It takes the place of any file path.
  std::u16string url;          // a URL moniker when not empty
  // Written without a terminator. Link appends it.
  std::string asciiPath;       // a file moniker when this or unicodePath is not empty
  // When empty, the file part ends with a zero size.
  std::u16string unicodePath;
  // Written when not empty, after the moniker.
  std::u16string place;        // the text mark

  // Each setter returns *this, so a case can chain its parts.
  LinkParts& Description(std::u16string v) { return description = std::move(v), *this; }
  LinkParts& Url(std::u16string v) { return url = std::move(v), *this; }
  // Sets both paths at once. The Unicode one is optional.
  LinkParts& File(std::string ascii, std::u16string unicode = u"") {
    asciiPath = std::move(ascii);
    unicodePath = std::move(unicode);
    return *this;
  }
  LinkParts& Place(std::u16string v) { return place = std::move(v), *this; }
};

// Writes each unit as U16, then a zero terminator.
std::string Utf16Z(const std::u16string& s) {
  std::string out;
  for (char16_t u : s) out += U16(u);
  return out + U16(0);
}

// Builds a hyperlink record from the parts that are set. Flags are combined from whichever parts
// exist, and a URL takes precedence over a file.
std::string Link(uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2, const LinkParts& p) {
  const bool file = !p.asciiPath.empty() || !p.unicodePath.empty();
  uint32_t flags = 0;
  if (!p.url.empty() || file) flags |= 0x01 | 0x02;
  if (!p.description.empty()) flags |= 0x14;
  if (!p.place.empty()) flags |= 0x08;
  std::string body = U16(r1) + U16(r2) + U16(c1) + U16(c2) + std::string(16, '\x11') + U32(2) + U32(flags);
  // The count includes the terminator that Utf16Z writes.
  if (!p.description.empty()) body += U32(static_cast<uint32_t>(p.description.size() + 1)) + Utf16Z(p.description);
  if (!p.url.empty()) {
    const unsigned char moniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                       0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
    body.append(reinterpret_cast<const char*>(moniker), 16);
    // The length is in bytes, including the 2-byte terminator.
    body += U32(static_cast<uint32_t>((p.url.size() + 1) * 2)) + Utf16Z(p.url);
  } else if (file) {
    const unsigned char moniker[16] = {0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    body.append(reinterpret_cast<const char*>(moniker), 16);
    // The ASCII path's count includes the U8(0) written after it.
    body += U16(0) + U32(static_cast<uint32_t>(p.asciiPath.size() + 1)) + p.asciiPath + U8(0);
    body += U16(0xFFFF) + U16(0xDEAD) + std::string(20, '\0');
    if (p.unicodePath.empty()) {
      body += U32(0);
    } else {
      const uint32_t bytes = static_cast<uint32_t>(p.unicodePath.size() * 2);
      // The size is 6 more than the path's bytes: 4 for the byte count and 2 for the U16(3) that
      // follows.
      body += U32(bytes + 6) + U32(bytes) + U16(3);
      for (char16_t u : p.unicodePath) body += U16(u);
    }
  }
  // The place's count includes its terminator.
  if (!p.place.empty()) body += U32(static_cast<uint32_t>(p.place.size() + 1)) + Utf16Z(p.place);
  return Rec(0x01B8, body);
}

// One hyperlink case over a sheet with cells A1, B1 and A2.
struct LinkCase {
  std::string name;
  // The hyperlink records appended after the cells.
  std::string link;
  // Expected rows after "S\n\n".
  std::string rows;  // the sheet's rows under its name
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

// Parameterised over the parts of a single hyperlink.
class XlsHyperlink : public testing::TestWithParam<LinkCase> {};

// The three labels are written before the links. Every case's expected text must still hold "A1",
// "B1" and "A2".
TEST_P(XlsHyperlink, NeverTakesTheCellTextAway) {
  const std::string cells = Label(0, 0, "A1") + Label(0, 1, "B1") + Label(1, 0, "A2");
  EXPECT_EQ(TextOf(BasicXfs(), {{"S", cells + GetParam().link}}), "S\n\n" + GetParam().rows);
}

// A place inside the workbook never adds an address; only a description that differs from the cell
// shows. A URL range shows only in the cells within it that have records. A described range with
// no such cells shows once, in its first cell (C4). An ASCII-only file adds nothing. A Unicode
// path prints as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, XlsHyperlink,
    testing::Values(
        LinkCase{"PlaceInTheWorkbookKeepsEveryCell", Link(0, 1, 0, 1, LinkParts().Place(u"Other!A1")), "A1 B1 \nA2 \n"},
        LinkCase{"PlaceOverEmptyCellsAddsNothing", Link(3, 4, 2, 3, LinkParts().Place(u"Other!A1")), "A1 B1 \nA2 \n"},
        LinkCase{"PlaceWithDescription", Link(0, 0, 0, 0, LinkParts().Description(u"Go").Place(u"Other!A1")),
                 "A1 (Go) B1 \nA2 \n"},
        LinkCase{"PlaceWithTheCellsTextAsDescription",
                 Link(0, 0, 0, 0, LinkParts().Description(u"A1").Place(u"Other!A1")), "A1 B1 \nA2 \n"},
        LinkCase{"UrlWithDescription", Link(0, 0, 0, 0, LinkParts().Description(u"Site").Url(u"http://a/")),
                 "A1 (Site)(http://a/) B1 \nA2 \n"},
        LinkCase{"UrlWithTheCellsTextAsDescription",
                 Link(0, 0, 1, 1, LinkParts().Description(u"B1").Url(u"http://a/")), "A1 B1(http://a/) \nA2 \n"},
        LinkCase{"UrlWithDescriptionOverACellWithoutRecord",
                 Link(1, 1, 1, 1, LinkParts().Description(u"Site").Url(u"http://a/")), "A1 B1 \nA2 Site(http://a/) \n"},
        LinkCase{"UrlOverARangeShowsInItsCellsOnly", Link(0, 40, 0, 9, LinkParts().Url(u"http://r/")),
                 "A1(http://r/) B1(http://r/) \nA2(http://r/) \n"},
        LinkCase{"DescribedRangeWithoutCellsShowsInItsFirstCell",
                 Link(3, 900, 2, 300, LinkParts().Description(u"Far").Url(u"http://f/")),
                 "A1 B1 \nA2 \n  Far(http://f/) \n"},
        LinkCase{"TheLastLinkOfACellWins",
                 Link(0, 0, 0, 1, LinkParts().Url(u"http://first/")) +
                     Link(0, 1, 1, 1, LinkParts().Description(u"Second").Url(u"http://second/")),
                 "A1(http://first/) B1 (Second)(http://second/) \nA2 \n"},
        LinkCase{"UrlWithoutDescription", Link(0, 1, 0, 0, LinkParts().Url(u"http://b/")),
                 "A1(http://b/) B1 \nA2(http://b/) \n"},
        LinkCase{"FileWithAsciiPathOnly", Link(0, 1, 0, 0, LinkParts().File("a.txt")), "A1 B1 \nA2 \n"},
        LinkCase{"FileWithUnicodePath", Link(0, 0, 1, 1, LinkParts().File("d.txt", u"d\u00F3c.txt")),
                 "A1 B1(d\xC3\xB3" "c.txt) \nA2 \n"},
        LinkCase{"FileWithDescription",
                 Link(1, 1, 0, 0, LinkParts().Description(u"Doc").File("d.txt", u"d.txt")),
                 "A1 B1 \nA2 (Doc)(d.txt) \n"}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

// BIFF5 labels are single bytes converted through the code page into UTF-8. The sheet name goes
// through the same conversion as the cell.
TEST(XlsWorkbook, Biff5ReadsTextByItsCodePage) {
  // Without a CODEPAGE record the bytes are Windows-1251.
  const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2";  // Привет
  EXPECT_EQ(TextOf("", {{cyrillic, Label(0, 0, cyrillic, true)}}, true),
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \n");
  // CODEPAGE 1252: the same byte is a Latin letter; RSTRING reads like LABEL.
  const std::string rstring = Rec(0x00D6, U16(0) + U16(1) + U16(0) + U16(1) + "\xE9" + U8(0));
  // Under CODEPAGE 1252, byte E9 becomes C3 A9. The RSTRING body is row, column, XF, length 1, the
  // byte, and a trailing zero byte, and it prints like the LABEL beside it.
  EXPECT_EQ(TextOf(Rec(0x0042, U16(1252)), {{"S", Label(0, 0, "\xE9", true) + rstring}}, true), "S\n\n\xC3\xA9 \xC3\xA9 \n");
}

// A BIFF5 FORMAT record has a 1-byte length and the characters directly after it, with no option
// byte. "yyyy-mm-dd" must therefore print its leading 'y' and be applied as a date format.
TEST(XlsWorkbook, Biff5FormatKeepsItsFirstCharacter) {
  const std::string format = Rec(0x041E, U16(164) + U8(10) + "yyyy-mm-dd");
  // XF 0 points at format 0 and XF 1 at format 164. The cell uses XF 1.
  const std::string xfs = Rec(0x00E0, U16(0) + U16(0) + std::string(12, '\0')) + Rec(0x00E0, U16(0) + U16(164) + std::string(12, '\0'));
  EXPECT_EQ(TextOf(xfs + format, {{"S", NumberRec(0, 0, 1, 44270)}}, true), "S\n\n2021-03-15 \n");
}

// The globals hold record 0x002F. The result is an error mentioning "encrypted", and no sheet text
// comes out.
TEST(XlsWorkbook, EncryptedWorkbookIsAnError) {
  TextResult r = Convert(File(Stream(Rec(0x002F, std::string(6, '\0')), {{"S", Label(0, 0, "x")}})));
  ASSERT_TRUE(r.err);
  EXPECT_NE(r.err.message().find("encrypted"), std::string::npos);
  EXPECT_EQ(r.text, "");
}

// Input that is not a compound file gives this exact message.
TEST(XlsWorkbook, NotACompoundFile) {
  TextResult r = Convert("plain text, not a workbook at all");
  ASSERT_TRUE(r.err);
  EXPECT_EQ(r.err.message(), "not an excel file");
}

// Dropping 6 bytes cuts into the final records. Row 0 was read in full and still prints, while the
// cut part adds nothing.
TEST(XlsWorkbook, TruncatedSheetKeepsTheRowsRead) {
  std::string stream = Stream("", {{"S", Label(0, 0, "a") + Label(1, 0, "b")}});
  stream.resize(stream.size() - 6);  // cut inside the last records
  EXPECT_EQ(Convert(File(stream)).text, "S\n\na \n");
}

// Each of the 4000 BOUNDSHEETs gives offset 0 and the one-character name "s". A 200-character
// label separates them, so re-reading the stream for each sheet would cost 4000 times its length.
TEST(XlsWorkbook, SheetsThatAllPointAtOnePlaceReadTheStreamOnlyAFewTimes) {
  // Every BOUNDSHEET names the stream's start: each parse would read all the sheet records.
  std::string globals;
  const std::string filler = Label(0, 0, std::string(200, 'f'));
  for (int k = 0; k < 4000; ++k) globals += Rec(0x0085, U32(0) + U8(0) + U8(0) + U8(1) + Chars8("s")) + filler;
  const std::string text(Convert(File(Stream(globals, {}))).text);
  EXPECT_EQ(text.substr(0, 3), "s\n\n");
  // Only the sheet names contain 's', so the count shows that each of the 4000 names prints
  // exactly once.
  EXPECT_EQ(std::count(text.begin(), text.end(), 's'), 4000);
}

// Three entries overlap. Column 2 goes to "b", whose first column is higher than that of a0..a5.
// Columns 4 and above go to the entry starting at 4, which has one text. So column 5 prints empty
// even though the first entry holds a5, and column 8 lies past every entry.
TEST(XlsRow, ColumnLookupAgreesWithThePrintedRow) {
  WorkSheet sheet;
  Row row;
  auto entry = [&](uint16_t first, uint16_t last, std::vector<std::string> texts) {
    Entry e;
    e.firstCol = first;
    e.lastCol = last;
    // firstText is the index of the entry's first text in the sheet's text table, taken before its
    // texts are added.
    e.firstText = static_cast<uint32_t>(sheet.starts.size());
    for (const std::string& t : texts) sheet.AddText(t);
    e.textCount = static_cast<uint32_t>(texts.size());
    row.cols.push_back(e);
  };
  entry(0, 5, {"a0", "a1", "a2", "a3", "a4", "a5"});
  entry(2, 2, {"b"});
  entry(4, 7, {"c4"});
  row.lcell = 9;
  std::string joined;
  // Builds the row through Col, one column at a time. It must match AppendColumns' single pass
  // over the same row.
  for (uint32_t k = 0; k < row.lcell; ++k) (joined += sheet.Col(row, k)) += ' ';
  util::CText swept;
  sheet.AppendColumns(row, swept);
  EXPECT_EQ(swept, "a0 a1 b a3 c4     ");
  EXPECT_EQ(swept, joined);
}

}  // namespace
}  // namespace fileText::xls
