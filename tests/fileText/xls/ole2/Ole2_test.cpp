// The workbook reader's compound-file access: sector sizes, sparse directories, streams
// clamped to their size, and hostile chains.
#include <gtest/gtest.h>

#include "fileText/doc/CfbBuilder.h"
#include "fileText/xls/ole2/Ole2.h"

namespace fileText::xls::ole2 {
namespace {

// Bundles the input bytes, the MemorySource made over them and the Ole opened on that source, with
// the open error beside them; the tests check err before they touch ole.
struct Opened {
  std::string bytes;
  std::unique_ptr<doc::mscfb::MemorySource> source;
  std::unique_ptr<Ole> ole;
  errorsXe::Error err;
};

Opened OpenBytes(std::string bytes) {
  Opened o;
  o.bytes = std::move(bytes);
  o.source = std::make_unique<doc::mscfb::MemorySource>(o.bytes);
  Ole::Opened opened = Ole::Open(*o.source);
  o.ole = std::move(opened.ole);
  o.err = opened.err;
  return o;
}

// Finds Root Entry and the named entry by decoded name and opens the entry against the root. It
// then reads 1000-byte chunks until the reader returns any error, end of stream included. A
// missing entry records a failure and yields an empty string.
std::string ReadAll(Ole& ole, const std::string& name) {
  Ole::Listing listing = ole.ListDir();
  EXPECT_FALSE(listing.err);
  const File* root = nullptr;
  const File* entry = nullptr;
  for (const File& f : listing.files) {
    if (Name(f).name == "Root Entry") root = &f;
    if (Name(f).name == name) entry = &f;
  }
  EXPECT_TRUE(root && entry);
  if (!root || !entry) return {};
  Ole::Stream stream = ole.OpenFile(*entry, *root);
  std::string out, buf(1000, '\0');
  for (;;) {
    IoResult r = stream.reader->Read(buf.data(), buf.size());
    // The bytes are kept before err is checked, because the read that meets the end or a fault can
    // still deliver some.
    out.append(buf.data(), r.n);
    if (r.err) break;
  }
  return out;
}

// Repeats a to z, so Pattern(28) ends in "zab" and a sector that is read twice or out of place
// shows as a mismatch.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t k = 0; k < n; ++k) s[k] = static_cast<char>('a' + k % 26);
  return s;
}

TEST(Ole2, ReadsStreamsWholeAndNoFurtherInBothSectorSizes) {
  // Shifts 9 and 12 give 512- and 4096-byte sectors; 4095 is one byte under 4096, and 9000 spans
  // several sectors in either size.
  for (int shift : {9, 12}) {
    cfbtest::Builder b(shift, shift == 12 ? 4 : 3);
    b.AddStream("Short", Pattern(10));
    b.AddStream("Cutoff", Pattern(4095));
    b.AddStream("Long", Pattern(9000));
    Opened o = OpenBytes(b.Build());
    ASSERT_FALSE(o.err) << o.err.message();
    EXPECT_EQ(ReadAll(*o.ole, "Short"), Pattern(10)) << shift;
    EXPECT_EQ(ReadAll(*o.ole, "Cutoff"), Pattern(4095)) << shift;
    EXPECT_EQ(ReadAll(*o.ole, "Long"), Pattern(9000)) << shift;
  }
}

TEST(Ole2, RefusesWhatIsNoCompoundFile) {
  cfbtest::Builder b;
  b.AddStream("S", "x");
  std::string good = b.Build();
  std::string badOrder = good;
  badOrder[28] = '\xFF';
  badOrder[29] = '\xFE';
  std::string badShift = good;
  badShift[30] = 10;
  // Five bytes, a header cut to 29 bytes, swapped byte-order bytes and a sector shift of 10
  // (1024-byte sectors) all end in the same message.
  for (const std::string& bytes : {std::string("short"), good.substr(0, 29), badOrder, badShift}) {
    Opened o = OpenBytes(bytes);
    ASSERT_TRUE(o.err);
    EXPECT_EQ(o.err.message(), "not an excel file");
  }
}

TEST(Ole2, ListsEntriesAfterAnEmptySlot) {
  cfbtest::Builder b;
  for (int k = 0; k < 6; ++k) b.AddStream("S" + std::to_string(k), "data");
  cfbtest::Cfb c = b.Plan();
  // Empty the slot that begins the directory's second sector.
  c.EntrySector(4)[c.EntryOffset(4) + 66] = 0;
  Opened o = OpenBytes(c.Bytes());
  ASSERT_FALSE(o.err);
  Ole::Listing listing = o.ole->ListDir();
  EXPECT_FALSE(listing.err);
  std::vector<std::string> names;
  for (const File& f : listing.files) names.push_back(Name(f).name);
  // The listing goes on past the empty slot: only S3 is dropped, and S4 and S5 remain.
  EXPECT_EQ(names, (std::vector<std::string>{"Root Entry", "S0", "S1", "S2", "S4", "S5"}));
}

TEST(Ole2, CircularChainEndsWithAnErrorAfterTheBytesRead) {
  cfbtest::Builder b;
  b.AddStream("Long", Pattern(5000));
  cfbtest::Cfb c = b.Plan();
  Opened o0 = OpenBytes(c.Bytes());
  ASSERT_FALSE(o0.err);
  Ole::Listing listing = o0.ole->ListDir();
  const uint32_t first = listing.files[1].Sstart;
  // This treats the stream's sectors as consecutive from Sstart, so after the second sector the
  // chain returns to the first.
  c.SetFat(first + 1, first);  // the second sector leads back to the first
  Opened o = OpenBytes(c.Bytes());
  ASSERT_FALSE(o.err);
  listing = o.ole->ListDir();
  Ole::Stream stream = o.ole->OpenFile(listing.files[1], listing.files[0]);
  std::string buf(6000, '\0');
  IoResult r = stream.reader->Read(buf.data(), buf.size());
  // The 1024 bytes are the two 512-byte sectors read before the chain revisits one, and the error
  // that follows is not end of stream.
  EXPECT_EQ(r.n, 1024u);
  ASSERT_TRUE(r.err);
  EXPECT_FALSE(doc::mscfb::IsEOF(r.err));
}

TEST(Ole2, ExtensionChainIsBoundedByTheFile) {
  cfbtest::Builder b;
  b.AddStream("S", "x");
  cfbtest::Cfb c = b.Plan();
  // An extension sector that names itself as the next: refused rather than walked forever.
  const uint32_t self = static_cast<uint32_t>(c.sectors.size());
  // A 512-byte sector of FF bytes has its own index in its last four bytes, at 508, as the next
  // extension sector; header offset 68 points at it and offset 72 counts one.
  c.sectors.push_back(std::string(512, '\xFF'));
  cfbtest::PutU32(c.sectors.back(), 508, self);
  cfbtest::PutU32(c.header, 68, self);
  cfbtest::PutU32(c.header, 72, 1);
  std::string bytes = c.Bytes();
  Opened o = OpenBytes(bytes);
  EXPECT_TRUE(o.err);
  // Extension sectors past the file's end are refused too.
  cfbtest::PutU32(c.header, 68, 5000);
  o = OpenBytes(c.Bytes());
  EXPECT_TRUE(o.err);
}

TEST(Ole2, SeekPastTheEndReportsEndOfStream) {
  cfbtest::Builder b;
  b.AddStream("S", Pattern(100));
  Opened o = OpenBytes(b.Build());
  ASSERT_FALSE(o.err);
  Ole::Listing listing = o.ole->ListDir();
  Ole::Stream stream = o.ole->OpenFile(listing.files[1], listing.files[0]);
  // In a 100-byte stream, position 99 is the last byte. Seeking to 100 reports end of stream yet
  // still sets pos to 100, and a read there also gives end of stream.
  EXPECT_FALSE(stream.reader->Seek(99, 0).err);
  StreamReader::SeekResult s = stream.reader->Seek(100, 0);
  EXPECT_TRUE(doc::mscfb::IsEOF(s.err));
  EXPECT_EQ(s.pos, 100);
  char c;
  EXPECT_TRUE(doc::mscfb::IsEOF(stream.reader->Read(&c, 1).err));
}

TEST(Ole2, NameLengthOutOfRangeIsAnError) {
  // A 64-byte name field cannot hold 68 bytes; a length of 2 covers only the UTF-16 terminator, so
  // the name decodes as empty.
  File f;
  f.nameBytes.assign(64, '\0');
  f.Bsize = 68;
  EXPECT_TRUE(Name(f).err);
  f.Bsize = 2;
  EXPECT_FALSE(Name(f).err);
  EXPECT_EQ(Name(f).name, "");
}

}  // namespace
}  // namespace fileText::xls::ole2
