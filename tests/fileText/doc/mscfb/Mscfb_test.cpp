/*
 * Exercises the compound-file reader end to end. Most tests build a file with cfbtest::Builder,
 * often take its Plan to patch header, FAT or directory bytes at their offsets, and then open the
 * bytes through a MemorySource and Reader::New. Open keeps the bytes, the source and the reader
 * result together in one Opened value, so the streams stay readable for the whole test. Failures
 * are checked by the exact error message, whose trailing number is the value the failing check
 * reports, so the order of the reader's checks is tested too. The last tests compare FdSource and
 * FileSource reads with MemorySource reads over the same bytes.
 */
#include "fileText/doc/mscfb/Mscfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

#include "fileText/doc/CfbBuilder.h"
#include "support/TestSupport.h"

namespace {

using fileText::doc::mscfb::File;
using fileText::doc::mscfb::MemorySource;
using fileText::doc::mscfb::Reader;

// Fills n bytes with (k*31 + seed*7 + k/251) mod 256. The k/251 term shifts the sequence every 251
// bytes, so it does not repeat with a 256-byte period, and each seed gives a different stream, so
// a sector read from the wrong place shows as a mismatch. For seed 1 the byte at k = 0 is 7 and
// the byte at k = 1 is 31 + 7 = 38.
std::string Pattern(size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  for (size_t k = 0; k < n; ++k) s[k] = static_cast<char>((k * 31 + seed * 7 + k / 251) & 0xFF);
  return s;
}

// Holds the bytes, the heap-allocated source built over them and the reader result. The reader
// reads through *source, so the three are kept in one value and returned together.
struct Opened {
  std::string bytes;
  std::unique_ptr<MemorySource> source;
  Reader::Opened r;
};

Opened Open(std::string bytes) {
  Opened o;
  o.bytes = std::move(bytes);
  // The source is built from the stored copy, because the argument has already been moved from.
  o.source = std::make_unique<MemorySource>(o.bytes);
  o.r = Reader::New(*o.source);
  return o;
}

// Returns the opening error's message, or the marker "(opened)" when opening succeeds, so a case
// that expects an error fails with a readable difference.
std::string OpenError(std::string bytes) {
  Opened o = Open(std::move(bytes));
  return o.r.err ? o.r.err.message() : "(opened)";
}

// Searches by exact Name and returns nullptr when nothing matches; the tests that dereference the
// result rely on the stream being present.
File* Find(Opened& o, const std::string& name) {
  for (File& f : o.r.reader->Files())
    if (f.Name == name) return &f;
  return nullptr;
}

// Reads the whole stream with one ReadAt from offset 0 and trims to the count returned, so a short
// read shows up as a shorter string as well as a failed expectation.
std::string ReadAll(File& f) {
  std::string out(static_cast<size_t>(f.Size), '\0');
  auto r = f.ReadAt(out.data(), out.size(), 0);
  EXPECT_TRUE(!r.err) << r.err.message();
  out.resize(r.n);
  return out;
}

// Stream sizes on both sides of the mini-stream cut-off, for both sector sizes and versions.
class StreamsRoundTrip : public ::testing::TestWithParam<std::tuple<int, uint16_t>> {};

// Each stream gets its index as the pattern seed. Files come back in insertion order after the
// root entry, so files[k + 1] is the k-th stream.
TEST_P(StreamsRoundTrip, EveryStreamReadsBackByteForByte) {
  auto [shift, major] = GetParam();
  cfbtest::Builder b(shift, major);
  // The sizes sit on either side of 64 and 4096 and of both sector sizes, so streams land both in
  // the mini stream and in regular sectors, and some end exactly on a unit and some one byte past
  // it.
  const std::vector<size_t> sizes = {1, 63, 64, 65, 700, 4095, 4096, 4097, 9000, 20000};
  for (size_t k = 0; k < sizes.size(); ++k) b.AddStream("s" + std::to_string(k), Pattern(sizes[k], k));
  Opened o = Open(b.Build());
  ASSERT_TRUE(!o.r.err) << o.r.err.message();
  auto& files = o.r.reader->Files();
  ASSERT_EQ(files.size(), sizes.size() + 1);
  EXPECT_EQ(files[0].Name, "Root Entry");
  for (size_t k = 0; k < sizes.size(); ++k) {
    File& f = files[k + 1];
    EXPECT_EQ(f.Name, "s" + std::to_string(k));
    EXPECT_EQ(ReadAll(f), Pattern(sizes[k], k)) << "size " << sizes[k];
    // Sequential reads in odd chunks cross unit boundaries the same way.
    std::string seq;
    char chunk[97];
    // A read may return its last bytes together with EOF, so the bytes are appended before the
    // error is looked at; any error other than EOF stops the loop and fails the test.
    for (;;) {
      auto r = f.Read(chunk, sizeof chunk);
      seq.append(chunk, r.n);
      if (r.err) {
        EXPECT_TRUE(fileText::doc::mscfb::IsEOF(r.err)) << r.err.message();
        break;
      }
    }
    EXPECT_EQ(seq, Pattern(sizes[k], k));
  }
}

// Shift 9 with version 3 gives 512-byte sectors; shift 12 with version 4 gives 4096-byte sectors.
INSTANTIATE_TEST_SUITE_P(SectorSizes, StreamsRoundTrip,
                         ::testing::Values(std::make_tuple(9, uint16_t(3)), std::make_tuple(12, uint16_t(4))));

// The cases follow the header checks in order. Each patch targets one field: offset 30 is the
// sector shift, 44 the FAT sector count, 64 the mini FAT count and 72 the DIFAT count.
TEST(CompoundFileHeader, FailsInCheckOrderWithTheValueOfEachCheck) {
  cfbtest::Builder b;
  b.AddStream("a", "x");
  const std::string good = b.Build();
  // Copies the good file and applies one edit, so every case starts from a valid header.
  auto patched = [&](std::function<void(std::string&)> edit) {
    std::string s = good;
    edit(s);
    return s;
  };
  struct Case {
    std::string bytes, want;
  } cases[] = {
      {"", "mscfb: EOF; 0"},
      {good.substr(0, 511), "mscfb: EOF; 0"},
      {patched([](std::string& s) { s.replace(0, 8, "PK\x03\x04\x14\x00\x00\x00", 8); }),
       "mscfb: bad signature; 85966670672"},
      {patched([](std::string& s) { cfbtest::PutU16(s, 30, 10); }), "mscfb: illegal sector size; 10"},
      {patched([](std::string& s) { cfbtest::PutU32(s, 72, 1); }), "mscfb: num DIFATs exceeds FAT sectors; 1"},
      {patched([](std::string& s) { cfbtest::PutU32(s, 64, 9); }), "mscfb: num mini FATs exceeds FAT sectors; 1"},
      // Counts the header check lets through but the file cannot hold.
      {patched([](std::string& s) {
         // A FAT count of 2000 lets 10 DIFAT sectors pass the header check, but the built file has
         // too few sectors to hold them.
         cfbtest::PutU32(s, 44, 2000);
         cfbtest::PutU32(s, 72, 10);
       }),
       "mscfb: num DIFATs exceeds file sectors; 10"},
      {patched([](std::string& s) { cfbtest::PutU32(s, 64, 1000); }), "mscfb: num mini FATs exceeds FAT sectors; 1"},
      {patched([](std::string& s) {
         // With the FAT count raised to 200, a mini FAT count of 1000 gets past the FAT check and
         // fails on the file's sector count. With the FAT count left at 1 it fails the FAT check,
         // and that message reports 1.
         cfbtest::PutU32(s, 44, 200);
         cfbtest::PutU32(s, 64, 1000);
       }),
       "mscfb: num mini FATs exceeds file sectors; 1000"},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenError(c.bytes), c.want);
}

TEST(CompoundFileHeader, DifatSectorsAreReadFromTheirChain) {
  cfbtest::Builder b;
  b.AddStream("a", Pattern(5000));
  cfbtest::Cfb c = b.Plan();
  // One DIFAT sector (all free entries) is allowed once 109 FAT sectors are declared.
  c.sectors.push_back(std::string(512, '\xFF'));
  // The appended all-0xFF sector is used as the first DIFAT sector (header offset 68), with a
  // DIFAT count of 1 (offset 72).
  const uint32_t difat = static_cast<uint32_t>(c.sectors.size() - 1);
  cfbtest::PutU32(c.header, 44, 109);
  cfbtest::PutU32(c.header, 68, difat);
  cfbtest::PutU32(c.header, 72, 1);
  Opened o = Open(c.Bytes());
  ASSERT_TRUE(!o.r.err) << o.r.err.message();
  EXPECT_EQ(ReadAll(*Find(o, "a")), Pattern(5000));

  // The same DIFAT sector placed past the end of the file.
  cfbtest::PutU32(c.header, 68, 500);
  // Sector 500 starts at (500 + 1) * 512 = 256512, which is past the end of the file, so reading
  // the DIFAT sector fails with EOF at that offset.
  EXPECT_EQ(OpenError(c.Bytes()), "mscfb: error setting DIFAT(mscfb: EOF; 256512); 500");
}

TEST(CompoundFileNames, CompareByUpperCasingEachUnit) {
  const struct {
    const char* name;
    const char* asked;
    bool same;
  } cases[] = {
      {"worddocument", "WordDocument", true},
      {"POWERPOINT DOCUMENT", "PowerPoint Document", true},
      {"Caf\xC3\xA9", "CAF\xC3\x89", true},
      {"PowerPo\xC4\xB1nt Document", "PowerPoint Document", true},  // dotless i upper-cases to I
      {"Stra\xC3\x9F" "e", "STRASSE", false},                      // one unit never becomes two
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},        // surrogates keep their case
      {"WordDocument", "WordDocument2", false},
      {"WordDocument2", "WordDocument", false},
      {"", "", true},
  };
  // Each case sets only Name on a default File, so NameIs is checked without opening anything. A
  // name that is a prefix of the other never matches, whichever one is asked.
  for (const auto& c : cases) {
    File f;
    f.Name = c.name;
    EXPECT_EQ(f.NameIs(c.asked), c.same) << c.name << " / " << c.asked;
  }
}

TEST(CompoundFileNames, ControlFirstUnitIsDroppedAndOutOfRangeLengthsGiveNoName) {
  cfbtest::Builder b;
  cfbtest::Node summary;
  summary.rawName = u"\x0005SummaryInformation";
  summary.data = "s";
  // Link with parent 0 adds the node under the root entry, using the raw UTF-16 name instead of a
  // plain name.
  b.Link(0, summary);
  b.AddStream("WordDocument", "w");
  b.AddStream("short", "x");
  b.AddStream("long", "y");
  cfbtest::Node astral;
  astral.rawName = u"\U0001F600\xD800z";
  astral.data = "a";
  b.Link(0, astral);
  cfbtest::Cfb c = b.Plan();
  // Entries 3 and 4 are short and long. Their name length field (entry offset 64) is set to 2 and
  // 66, both outside the range the reader accepts, so both get an empty Name and long gets an
  // Initial of 0.
  c.SetEntryU16(3, 64, 2);
  c.SetEntryU16(4, 64, 66);
  Opened o = Open(c.Bytes());
  ASSERT_TRUE(!o.r.err) << o.r.err.message();
  auto& f = o.r.reader->Files();
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[0].Name, "Root Entry");
  EXPECT_EQ(f[1].Name, "SummaryInformation");
  // Initial keeps the value of the dropped control unit, 5.
  EXPECT_EQ(f[1].Initial, 5);
  EXPECT_EQ(f[2].Name, "WordDocument");
  EXPECT_EQ(f[3].Name, "");
  EXPECT_EQ(f[4].Name, "");
  EXPECT_EQ(f[4].Initial, 0);
  // A surrogate first unit is not printable and is dropped with its partner orphaned.
  EXPECT_EQ(f[5].Name, "\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST(CompoundFileDirectory, NestedStoragesFollowTheirStorageAndKnowTheirParent) {
  cfbtest::Builder b;
  b.AddStream("WordDocument", "outer");
  cfbtest::Node storage;
  storage.name = "ObjectPool";
  storage.type = 1;
  // Link returns the new entry's index, which the next Link uses as the parent, so ObjectPool
  // holds _123 and _123 holds the inner WordDocument.
  uint32_t pool = b.Link(0, storage);
  storage.name = "_123";
  uint32_t obj = b.Link(pool, storage);
  cfbtest::Node inner;
  inner.name = "WordDocument";
  inner.data = "inner";
  b.Link(obj, inner);
  b.AddStream("1Table", "t");
  Opened o = Open(b.Build());
  ASSERT_TRUE(!o.r.err) << o.r.err.message();
  auto& f = o.r.reader->Files();
  std::vector<std::string> names;
  for (auto& file : f) names.push_back(file.Name);
  // Files lists each storage before its children and then goes on with the root's later children,
  // so 1Table comes after the nested entries.
  EXPECT_EQ(names, (std::vector<std::string>{"Root Entry", "WordDocument", "ObjectPool", "_123", "WordDocument", "1Table"}));
  // Path lists the storages from just below the root down to the entry's parent; the entry itself
  // is not included.
  EXPECT_EQ(o.r.reader->Path(f[4]), (std::vector<std::string>{"ObjectPool", "_123"}));
  // Direct children of the root have Parent -1, not the root's index.
  EXPECT_EQ(f[1].Parent, -1);
  EXPECT_EQ(f[5].Parent, -1);
  EXPECT_EQ(ReadAll(f[4]), "inner");
}

TEST(CompoundFileDirectory, ChainMayStepBackOnceToEachSector) {
  cfbtest::Builder b;
  for (int k = 0; k < 6; ++k) b.AddStream("s" + std::to_string(k), "v" + std::to_string(k));
  cfbtest::Cfb c = b.Plan();
  // Seven 128-byte entries, four to a 512-byte sector, fill two directory sectors.
  ASSERT_EQ(c.dirChain.size(), 2u);
  const uint32_t d0 = c.dirChain[0], d1 = c.dirChain[1];
  // Swap the two directory sectors so the chain goes forward and then back once.
  std::swap(c.sectors[d0], c.sectors[d1]);
  // Header offset 48 names the first directory sector. Starting at d1 and linking d1 to d0 reads
  // the swapped sectors back in their original entry order.
  cfbtest::PutU32(c.header, 48, d1);
  c.SetFat(d1, d0);
  c.SetFat(d0, cfbtest::kEnd);
  Opened o = Open(c.Bytes());
  ASSERT_TRUE(!o.r.err) << o.r.err.message();
  EXPECT_EQ(o.r.reader->Files().size(), 7u);

  // The chain is now d1 -> d0 -> d1 -> d0; the second arrival at d0 is the cycle reported.
  c.SetFat(d0, d1 - 0);  // forward again to d1, which then steps back to d0 a second time
  EXPECT_EQ(OpenError(c.Bytes()), "mscfb: directory entries sector cycle; " + std::to_string(d0));
  // A d1 that links to itself is reported at d1.
  c.SetFat(d1, d1);
  EXPECT_EQ(OpenError(c.Bytes()), "mscfb: directory entries sector cycle; " + std::to_string(d1));
}

TEST(CompoundFileDirectory, BadLinksFailTheOpening) {
  cfbtest::Builder b;
  b.AddStream("a", "1");
  b.AddStream("b", "2");
  cfbtest::Cfb c = b.Plan();
  c.SetEntryU32(2, 72, 40);  // right sibling past the directory
  EXPECT_EQ(OpenError(c.Bytes()), "mscfb: illegal traversal index; 40");
  c.SetEntryU32(2, 72, 1);  // a -> b -> a ...
  EXPECT_EQ(OpenError(c.Bytes()), "mscfb: traversal counter overflow; 2");
  c.SetEntryU32(2, 72, cfbtest::kFree);
  // With the sibling cleared again and the first directory sector set to the end mark there is no
  // directory, and the message carries the end mark's value, 4294967294.
  cfbtest::PutU32(c.header, 48, cfbtest::kEnd);
  EXPECT_EQ(OpenError(c.Bytes()), "mscfb: directory has no entries; 4294967294");
}

TEST(CompoundFileDirectory, DeepStorageChainOpensWithoutRecursion) {
  cfbtest::Builder b;
  cfbtest::Node storage;
  storage.type = 1;
  uint32_t parent = 0;
  // Each of the 3000 storages is nested in the previous one, so opening must handle this depth
  // without recursing.
  for (int k = 0; k < 3000; ++k) {
    storage.name = "d";
    parent = b.Link(parent, storage);
  }
  Opened o = Open(b.Build());
  ASSERT_TRUE(!o.r.err) << o.r.err.message();
  EXPECT_EQ(o.r.reader->Files().size(), 3001u);
  // The deepest storage has 2999 ancestors below the root, which is Path's length.
  EXPECT_EQ(o.r.reader->Path(o.r.reader->Files().back()).size(), 2999u);
}

TEST(CompoundFileStream, ReadSeekAndReadAtKeepTheirContract) {
  cfbtest::Builder b;
  b.AddStream("big", Pattern(5000));
  b.AddStream("empty", "");
  Opened o = Open(b.Build());
  ASSERT_TRUE(!o.r.err) << o.r.err.message();
  File& f = *Find(o, "big");
  const std::string want = Pattern(5000);
  char buf[600];
  auto r = f.Read(buf, 300);
  EXPECT_EQ(std::string(buf, r.n), want.substr(0, 300));
  // ReadAt in the middle of a sequence leaves the position alone.
  r = f.ReadAt(buf, 600, 1000);
  EXPECT_EQ(std::string(buf, r.n), want.substr(1000, 600));
  r = f.Read(buf, 300);
  EXPECT_EQ(std::string(buf, r.n), want.substr(300, 300));
  // Backward within the unit, backward across units, forward, and from the end.
  EXPECT_EQ(f.Seek(-100, 1).pos, 500);
  r = f.Read(buf, 50);
  EXPECT_EQ(std::string(buf, r.n), want.substr(500, 50));
  EXPECT_EQ(f.Seek(10, 0).pos, 10);
  r = f.Read(buf, 20);
  EXPECT_EQ(std::string(buf, r.n), want.substr(10, 20));
  // Whence 2 counts the offset back from the end: 5000 - 100 = 4900.
  EXPECT_EQ(f.Seek(100, 2).pos, 4900);
  r = f.Read(buf, sizeof buf);
  // Only 100 bytes remain, so the read returns them together with EOF; the next read returns 0
  // bytes with a plain "EOF".
  EXPECT_EQ(r.n, 100u);
  EXPECT_TRUE(fileText::doc::mscfb::IsEOF(r.err));
  EXPECT_EQ(std::string(buf, r.n), want.substr(4900));
  r = f.Read(buf, sizeof buf);
  EXPECT_EQ(r.n, 0u);
  EXPECT_EQ(r.err.message(), "EOF");

  // A position equal to the length is rejected by both Seek and ReadAt, so an empty stream cannot
  // seek even to 0.
  struct Case {
    int64_t off;
    int whence;
    std::string want;
  } cases[] = {{5000, 0, "mscfb: can't seek past File length; 5000"},
               {-1, 0, "mscfb: can't seek before start of File; -1"},
               {0, 3, "mscfb: invalid whence; 3"}};
  for (const Case& c : cases) EXPECT_EQ(f.Seek(c.off, c.whence).err.message(), c.want);
  EXPECT_EQ(f.ReadAt(buf, 0, 5000).err.message(), "mscfb: can't seek past File length; 5000");
  EXPECT_EQ(Find(o, "empty")->Seek(0, 0).err.message(), "mscfb: can't seek past File length; 0");
  EXPECT_EQ(Find(o, "empty")->Read(buf, 1).err.message(), "EOF");
}

TEST(CompoundFileStream, ChainEndingBeforeSizeFailsWhereTheReadGetsThere) {
  cfbtest::Builder b;
  b.AddStream("big", Pattern(5000));
  cfbtest::Cfb c = b.Plan();
  // streamStart[1] is the first sector of entry 1, and the plan lays the stream out in consecutive
  // sectors, so start + 1 is its second sector.
  const uint32_t start = c.streamStart[1];
  c.SetFat(start + 1, cfbtest::kEnd);  // 10 sectors declared, chain of 2
  Opened o = Open(c.Bytes());
  ASSERT_TRUE(!o.r.err);
  File& f = *Find(o, "big");
  char buf[2000];
  auto r = f.ReadAt(buf, 1024, 0);  // stays before the end of the chain
  EXPECT_TRUE(!r.err) << r.err.message();
  EXPECT_EQ(std::string(buf, 1024), Pattern(5000).substr(0, 1024));
  // From a partly read unit the end of chain is named...
  r = f.ReadAt(buf, 1000, 600);
  EXPECT_EQ(r.n, 0u);
  EXPECT_EQ(r.err.message(), "mscfb: unexpected early end of chain; 4294967294");
  // ...from a unit boundary the end-of-chain mark is used as a sector: its offset is past the
  // file, and the step after it fails the lookup.
  r = f.ReadAt(buf, 1000, 512);
  EXPECT_EQ(r.n, 512u);
  EXPECT_EQ(r.err.message(), "mscfb: underlying reader fail (EOF); 512");
  r = f.ReadAt(buf, 1000, 1024);
  EXPECT_EQ(r.n, 0u);
  // The end mark 4294967294 divided by the 128 FAT entries in a 512-byte sector gives 33554431, a
  // FAT sector index beyond the DIFAT.
  EXPECT_EQ(r.err.message(), "mscfb: FAT index is outside DIFAT range; 33554431");
  // A failed seek leaves a position that the next read walks to again.
  auto s = f.Seek(2000, 0);
  EXPECT_EQ(s.pos, 2000);
  EXPECT_FALSE(s.err.ok());
  r = f.Read(buf, 10);
  EXPECT_EQ(r.n, 0u);
  EXPECT_FALSE(r.err.ok());
  EXPECT_EQ(f.Seek(0, 0).pos, 0);
  r = f.Read(buf, 100);
  EXPECT_TRUE(!r.err);
}

// Reading a range in pieces gives the bytes and the error of CheckReadAt and then one ReadAt
// of the whole range, and leaves the position alone.
struct PiecesCase {
  const char* name;
  size_t size;
  int64_t off;
  uint64_t len;
  // Optional. It changes the plan or fills bytes; when bytes stays empty, the plan is serialised
  // after the change.
  std::function<void(cfbtest::Cfb&, std::string& bytes)> damage;
};
// Names each parameter by its case name in gtest output.
void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

class ReadPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(ReadPieces, AgreesWithOneWholeRead) {
  const PiecesCase& c = GetParam();
  cfbtest::Builder b;
  b.AddStream("s", Pattern(c.size));
  cfbtest::Cfb plan = b.Plan();
  std::string bytes;
  if (c.damage) c.damage(plan, bytes);
  if (bytes.empty()) bytes = plan.Bytes();
  Opened o = Open(bytes);
  ASSERT_TRUE(!o.r.err) << o.r.err.message();
  File& f = *Find(o, "s");
  // Moving to 1 first lets the last check show that neither ReadAt nor ReadPiecesAt changed the
  // position.
  ASSERT_TRUE(f.Seek(1, 0).err.ok());

  std::string whole(c.len, '\0');
  // The expected error is CheckReadAt's when that check fails, and otherwise the error of one
  // ReadAt over the whole range.
  errorsXe::Error wantErr = f.CheckReadAt(c.off, c.len);
  if (!wantErr) wantErr = f.ReadAt(whole.data(), whole.size(), c.off).err;

  std::string pieced;
  size_t largest = 0;
  errorsXe::Error err = f.ReadPiecesAt(c.off, c.len, [&](std::string_view piece) {
    pieced.append(piece);
    largest = std::max(largest, piece.size());
  });
  EXPECT_EQ(err.message(), wantErr.message());
  if (!wantErr) {
    EXPECT_TRUE(pieced == whole);
  }
  // No piece handed to the callback is larger than 64 KiB, even for ranges of 150000 and 200000
  // bytes.
  EXPECT_LE(largest, size_t{64 * 1024});
  EXPECT_EQ(f.Position(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ReadPieces,
    ::testing::Values(
        PiecesCase{"MiniStreamMiddle", 3000, 100, 2000, nullptr},
        PiecesCase{"RegularAcrossManyPieces", 200000, 777, 150000, nullptr},
        PiecesCase{"WholeLargeStream", 200000, 0, 200000, nullptr},
        PiecesCase{"EmptyRangeInside", 5000, 4999, 0, nullptr},
        PiecesCase{"RunsPastTheEnd", 5000, 4000, 2000, nullptr},
        PiecesCase{"StartsAtTheLength", 5000, 5000, 1, nullptr},
        PiecesCase{"ChainEndsEarly", 200000, 0, 200000,
                   [](cfbtest::Cfb& c, std::string&) { c.SetFat(c.streamStart[1] + 300, cfbtest::kEnd); }},
        PiecesCase{"FileCutShort", 200000, 0, 200000,
                   [](cfbtest::Cfb& c, std::string& bytes) {
                     // Cutting 70000 bytes off the end leaves sectors in the stream's chain that
                     // lie past the end of the file.
                     bytes = c.Bytes();
                     bytes.resize(bytes.size() - 70000);
                   }}),
    [](const ::testing::TestParamInfo<PiecesCase>& info) { return std::string(info.param.name); });

TEST(CompoundFileStream, TruncatedFileReturnsTheBytesItHas) {
  cfbtest::Builder b;
  b.AddStream("big", Pattern(8192));
  std::string bytes = b.Build();
  bytes.resize(bytes.size() - 1000);
  Opened o = Open(bytes);
  ASSERT_TRUE(!o.r.err) << o.r.err.message();
  File& f = *Find(o, "big");
  std::string buf(8192, '\0');
  auto r = f.Read(buf.data(), buf.size());
  // The file's last 1000 bytes are cut off, so 7192 bytes come back, with the source's EOF wrapped
  // in the reader error.
  EXPECT_EQ(r.n, 8192u - 1000u);
  EXPECT_EQ(r.err.message(), "mscfb: underlying reader fail (EOF); 0");
  EXPECT_EQ(buf.substr(0, r.n), Pattern(8192).substr(0, r.n));
}

TEST(CompoundFileStream, SelfLinkedChainWithHugeSizeIsBoundedByTheFile) {
  cfbtest::Builder b(9, 4);
  b.AddStream("big", Pattern(5000));
  cfbtest::Cfb c = b.Plan();
  const uint32_t start = c.streamStart[1];
  // The stream's first sector now links to itself, and its size field (entry offset 120) claims
  // 2^40 bytes.
  c.SetFat(start, start);
  c.SetEntryU64(1, 120, uint64_t(1) << 40);
  Opened o = Open(c.Bytes());
  ASSERT_TRUE(!o.r.err) << o.r.err.message();
  File& f = *Find(o, "big");
  EXPECT_EQ(f.Size, int64_t(1) << 40);
  // Everything after the 512-byte header counts as sectors, so Capacity is that sector count times
  // 512.
  const uint64_t fileSectors = (o.bytes.size() - 512) / 512;
  EXPECT_EQ(f.Capacity(), fileSectors * 512);
  // The seek and the oversized read must fail on the size check instead of following the endless
  // chain; the two-second limit catches a walk.
  auto t0 = std::chrono::steady_clock::now();
  auto s = f.Seek(f.Size - 1, 0);
  EXPECT_EQ(s.err.message(), "mscfb: stream larger than the file can hold; " + std::to_string(f.Capacity()));
  std::string buf(f.Capacity() + 1, '\0');
  auto r = f.ReadAt(buf.data(), buf.size(), 0);
  EXPECT_EQ(r.n, 0u);
  EXPECT_EQ(r.err.message(), "mscfb: stream larger than the file can hold; " + std::to_string(f.Capacity()));
  // CheckReadAt reports the same error without reading.
  EXPECT_EQ(f.CheckReadAt(0, buf.size()).message(), r.err.message());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST(CompoundFileStream, VersionDecidesTheWidthOfTheSize) {
  for (uint16_t major : {3, 4}) {
    cfbtest::Builder b(major == 3 ? 9 : 12, major);
    b.AddStream("a", "abc");
    cfbtest::Cfb c = b.Plan();
    // Sets the upper 32 bits of the size. Version 3 keeps only the lower 32 bits, which gives 3;
    // version 4 keeps the full 64-bit value.
    c.SetEntryU64(1, 120, (uint64_t(1) << 32) | 3);
    Opened o = Open(c.Bytes());
    ASSERT_TRUE(!o.r.err) << o.r.err.message();
    EXPECT_EQ(Find(o, "a")->Size, major == 3 ? 3 : int64_t((uint64_t(1) << 32) | 3));
  }
}

TEST(CompoundFileMiniStream, LoopingMiniStreamChainFailsTheOpening) {
  cfbtest::Builder b;
  b.AddStream("small", Pattern(1000));
  cfbtest::Cfb c = b.Plan();
  // Offset 116 of the root entry holds the mini stream's first sector. Linking its second sector
  // back to it makes the chain loop, and only the message prefix is compared.
  const uint32_t miniStart = cfbtest::GetU32(c.sectors[c.dirStart], 116);
  c.SetFat(miniStart + 1, miniStart);
  EXPECT_EQ(OpenError(c.Bytes()).rfind("mscfb: mini stream chain longer than the file; ", 0), 0u);
}

TEST(CompoundFileMiniStream, SmallStreamWithoutMiniStreamFailsToRead) {
  cfbtest::Builder b;
  b.AddStream("small", "hello");
  cfbtest::Cfb c = b.Plan();
  cfbtest::PutU32(c.header, 64, 0);  // no mini FAT: both lists stay empty
  Opened o = Open(c.Bytes());
  ASSERT_TRUE(!o.r.err) << o.r.err.message();
  char buf[5];
  // The message names minisector 0, the first one the 5-byte stream needs.
  EXPECT_EQ(Find(o, "small")->Read(buf, 5).err.message(), "mscfb: minisector number is outside minisector range; 0");
}

}  // namespace

namespace {

TEST(CompoundFileSource, FileReadsMatchMemoryReadsAcrossTheReadAheadWindow) {
  testsupport::ScratchDir dir;
  const std::string bytes = Pattern(600 * 1024 + 17);
  const std::string path = dir.Write("src.bin", bytes);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  fileText::doc::mscfb::FdSource file(fd);
  MemorySource memory(bytes);
  EXPECT_EQ(file.Size(), bytes.size());
  struct Case {
    uint64_t off;
    size_t len;
  } cases[] = {{0, 10},           {262140, 10},     {100, 65536},       {200000, 70000},
               {bytes.size() - 5, 10}, {bytes.size(), 1}, {bytes.size() + 100, 4}, {10, 0},
               {300000, 8},       {299990, 8}};
  for (const Case& c : cases) {
    std::string a(c.len, 'a'), b(c.len, 'b');
    auto ra = file.ReadAt(a.data(), c.len, c.off);
    auto rb = memory.ReadAt(b.data(), c.len, c.off);
    EXPECT_EQ(ra.n, rb.n) << c.off << "+" << c.len;
    EXPECT_EQ(ra.err.message(), rb.err.message()) << c.off << "+" << c.len;
    EXPECT_EQ(a.substr(0, ra.n), b.substr(0, rb.n)) << c.off << "+" << c.len;
  }
  ::close(fd);
  // A descriptor of -1 fails the read with the message "invalid argument".
  fileText::doc::mscfb::FdSource unopened(-1);
  char buf[4];
  EXPECT_EQ(unopened.ReadAt(buf, 4, 0).err.message(), "invalid argument");
}

TEST(CompoundFileSource, OpensByPathAndReadsAMissingFileAsFailingEveryRead) {
  testsupport::ScratchDir dir;
  const std::string path = dir.Write("named.bin", "0123456789");
  fileText::doc::mscfb::FileSource file(path);
  EXPECT_EQ(file.Size(), 10u);
  char buf[4];
  auto r = file.ReadAt(buf, 4, 3);
  EXPECT_EQ(std::string(buf, r.n), "3456");
  EXPECT_FALSE(r.err);
  // A path that cannot be opened gives Size 0 and the same read error as an invalid descriptor.
  fileText::doc::mscfb::FileSource missing(path + ".none");
  EXPECT_EQ(missing.Size(), 0u);
  EXPECT_EQ(missing.ReadAt(buf, 4, 0).err.message(), "invalid argument");
}

}  // namespace
