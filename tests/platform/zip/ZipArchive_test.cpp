/*
 * Tests the zip reader from the outside. Fixture archives cover names, case-blind lookup, damaged
 * members, zip64 records and limits, and whole and piecewise reads must agree. Archives built in
 * memory with testsupport::BuildZip, with their directory records rewritten by a callback, check
 * three things: entries that share bytes are refused at open, layouts from real writers read back,
 * and opening does few, small reads. Each member is found through Find or entries(), then read
 * with ReadAll, Stream or a MemberReader from OpenMember.
 */
#include "platform/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include "support/ProcessReads.h"
#include "support/WithoutBatchReads.h"
#include "support/TestSupport.h"
#include "support/ZipBytes.h"

namespace {

using platform::zip::Archive;
using testsupport::Fixture;

// Returns null when opening fails, after recording a non-fatal failure, so each caller follows
// with ASSERT_TRUE before dereferencing.
std::unique_ptr<Archive> OpenFixture(const char* name) {
  std::unique_ptr<Archive> archive;
  auto err = Archive::Open(Fixture(std::string("zip/") + name), archive);
  EXPECT_FALSE(err) << err.message();
  return archive;
}

// Fails the test and returns an empty string when the name is not found. When errOut is given, the
// read error is handed back instead of failing, so damaged members can be checked by their
// messages.
std::string Read(Archive& archive, const char* name, errorsXe::Error* errOut = nullptr) {
  const platform::zip::Entry* entry = archive.Find(name);
  EXPECT_NE(entry, nullptr) << name;
  if (!entry) return {};
  std::string out;
  // The limit is 1 << 20 = 1048576 bytes, far above any fixture member read through this helper.
  errorsXe::Error err = archive.ReadAll(*entry, out, 1 << 20);
  if (errOut) *errOut = err;
  else EXPECT_FALSE(err) << name << ": " << err.message();
  return out;
}

// Entries must come back in directory order, with both case variants of one path kept, and with
// folders marked even when the name has no trailing slash.
TEST(ZipArchive, DirectoryKeepsStoredOrderNamesAndFolderMarks) {
  auto archive = OpenFixture("members.zip");
  ASSERT_TRUE(archive);
  const struct {
    const char* name;
    bool folder;
    uint64_t size;
  } expected[] = {{"Word/Document.xml", false, 5}, {"word/document.xml", false, 6}, {"docs/", true, 0},
                  {"docs/a.txt", false, 5},        {"unixfolder", true, 0},          {"dosfolder", true, 0},
                  {"dosfile", false, 3},           {"\xC3\x84rger.txt", false, 6},   {"stored.txt", false, 10}};
  // Nine entries: a length mismatch stops the test before the loop indexes past the table.
  ASSERT_EQ(archive->entries().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto& e = archive->entries()[i];
    EXPECT_EQ(e.name, expected[i].name);
    EXPECT_EQ(e.isFolder, expected[i].folder) << e.name;
    EXPECT_EQ(e.uncompressedSize, expected[i].size) << e.name;
    // Each entry's index is its position in entries().
    EXPECT_EQ(e.index, i);
  }
  EXPECT_EQ(archive->entries()[7].flags & 0x800, 0x800);  // the UTF-8 name flag
}

// Entry 0 is "Word/Document.xml" with the 5 bytes "first", so a lookup spelled exactly like entry
// 1 still yields entry 0: the earliest case-blind match wins over an exact one.
TEST(ZipArchive, FindsByNameWithoutRegardToCaseFirstWins) {
  auto archive = OpenFixture("members.zip");
  ASSERT_TRUE(archive);
  EXPECT_EQ(Read(*archive, "word/document.xml"), "first");
  EXPECT_EQ(Read(*archive, "WORD/DOCUMENT.XML"), "first");
  EXPECT_EQ(Read(*archive, "\xC3\xA4RGER.txt"), "umlaut");
  EXPECT_EQ(Read(*archive, "stored.txt"), "kept as is");
  // Many members from one opening, in any order.
  EXPECT_EQ(Read(*archive, "docs/a.txt"), "alpha");
  EXPECT_EQ(Read(*archive, "dosfile"), "dos");
  // An absent name gives null rather than an error.
  EXPECT_EQ(archive->Find("missing"), nullptr);
}

TEST(ZipArchive, DamagedMembersFailWithoutHarmingTheOthers) {
  auto archive = OpenFixture("damaged.zip");
  ASSERT_TRUE(archive);
  const struct {
    const char* name;
    const char* message;
    size_t deliveredAtMost;
  } cases[] = {
      {"badcrc.txt", "zip: checksum error", 1000},
      {"longer.txt", "zip: not a valid zip file", 10},
      {"storedlonger.txt", "zip: not a valid zip file", 10},
      {"shorter.txt", "unexpected EOF", 1000},
  };
  for (const auto& c : cases) {
    errorsXe::Error err;
    std::string got = Read(*archive, c.name, &err);
    ASSERT_TRUE(err) << c.name;
    EXPECT_EQ(err.message(), c.message) << c.name;
    EXPECT_LE(got.size(), c.deliveredAtMost) << c.name;
  }
  std::string expected;
  // good.txt is 100 repetitions of ten digits: 1000 bytes, the same as the delivery bound for the
  // checksum and short cases.
  for (int i = 0; i < 100; ++i) expected += "0123456789";
  EXPECT_EQ(Read(*archive, "good.txt"), expected);
}

TEST(ZipArchive, ReadsZip64Records) {
  auto archive = OpenFixture("zip64.zip");
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->entries().size(), 1u);
  EXPECT_EQ(archive->entries()[0].uncompressedSize, 10u);
  EXPECT_EQ(Read(*archive, "BIG.TXT"), "zip64 body");
}

TEST(ZipArchive, TornExtraFieldIsIgnored) {
  auto archive = OpenFixture("tornextra.zip");
  ASSERT_TRUE(archive);
  EXPECT_EQ(Read(*archive, "torn.txt"), "still readable");
}

// An archive with no entries opens with an empty directory. Bytes that are not an archive, and a
// missing path, fail with different messages.
TEST(ZipArchive, EmptyArchiveAndNonArchives) {
  auto empty = OpenFixture("empty.zip");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries().empty());

  std::unique_ptr<Archive> archive;
  EXPECT_EQ(Archive::Open(Fixture("zip/notzip.zip"), archive).message(), "zip: not a valid zip file");
  // The missing-file message carries the system's text. After both failed opens the output pointer
  // stays null.
  EXPECT_NE(Archive::Open(Fixture("zip/no-such.zip"), archive).message().find("No such file"), std::string::npos);
  EXPECT_FALSE(archive);
}

// good.txt holds 1000 bytes, so a limit of 999 refuses it before anything is appended: out stays
// empty.
TEST(ZipArchive, RefusesMembersDeclaredOverTheLimitAndStopsWhenAsked) {
  auto archive = OpenFixture("damaged.zip");
  ASSERT_TRUE(archive);
  const auto* good = archive->Find("good.txt");
  std::string out;
  EXPECT_TRUE(archive->ReadAll(*good, out, 999));
  EXPECT_TRUE(out.empty());
  size_t chunks = 0;
  // The callback returns false on its first chunk (++chunks < 1 is 1 < 1). Stream stops there and
  // still reports no error, so a stop asked for by the callback is not a failure.
  EXPECT_FALSE(archive->Stream(*good, [&](std::string_view) { return ++chunks < 1; }));
  EXPECT_EQ(chunks, 1u);
}

TEST(ZipArchive, OpensAnArchiveHeldInMemory) {
  std::unique_ptr<Archive> archive;
  // The same bytes as members.zip, opened from memory, resolve "Docs/A.txt" to "docs/a.txt" by the
  // case-blind lookup.
  ASSERT_FALSE(Archive::OpenMemory(testsupport::ReadFile(Fixture("zip/members.zip")), archive));
  EXPECT_EQ(Read(*archive, "Docs/A.txt"), "alpha");
  // A local header signature followed by junk, with no end records, is refused.
  EXPECT_TRUE(Archive::OpenMemory("PK\x03\x04 not really", archive));
}

}  // namespace

namespace {

// Reads a member piece by piece: its content, its error, and the largest piece.
struct Piecewise {
  std::string content;
  errorsXe::Error err;
  size_t largestPiece = 0;
  size_t pieces = 0;
};

// Opens a MemberReader and calls Read until it sets done. Each call appends to content, and its
// growth is the size of that piece. pieces counts only calls that succeeded, and an error from
// OpenMember returns with nothing read.
Piecewise ReadPiecewise(Archive& archive, const platform::zip::Entry& entry) {
  Piecewise r;
  std::unique_ptr<platform::zip::MemberReader> reader;
  if ((r.err = archive.OpenMember(entry, reader))) return r;
  for (bool done = false; !done;) {
    const size_t before = r.content.size();
    if ((r.err = reader->Read(r.content, done))) break;
    r.largestPiece = std::max(r.largestPiece, r.content.size() - before);
    ++r.pieces;
  }
  return r;
}

// For every entry of three fixtures, damaged ones included, a piecewise read must give the same
// bytes and the same error message as one ReadAll with no limit.
TEST(ZipArchive, MembersReadPieceByPieceMatchReadingWhole) {
  for (const char* fixture : {"damaged.zip", "members.zip", "zip64.zip"}) {
    auto archive = OpenFixture(fixture);
    ASSERT_TRUE(archive);
    for (const auto& entry : archive->entries()) {
      std::string whole;
      // UINT64_MAX disables the size limit, so only the member's own data decides the outcome.
      const errorsXe::Error wholeErr = archive->ReadAll(entry, whole, UINT64_MAX);
      const Piecewise pieces = ReadPiecewise(*archive, entry);
      EXPECT_EQ(pieces.content, whole) << fixture << ": " << entry.name;
      EXPECT_EQ(pieces.err.message(), wholeErr.message()) << fixture << ": " << entry.name;
    }
  }
}

// A member that ends in a long run compresses so far that its last compressed bytes stand for
// more than one piece of output: what inflate owes after taking them must still come out.
TEST(ZipArchive, AMemberEndingInALongRunReadsWhole) {
  // 64 KiB is the largest piece a MemberReader may give, as checked below. The cases end 1 byte,
  // 63 bytes or more past a multiple of it: 65537, 65599, 229376 and 270336 bytes, plus 1048600
  // for the padded text.
  const std::string kRunOf64KiB(64 * 1024, 'a');
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"run of a piece and one byte", kRunOf64KiB + "a"},
      {"run of a piece and 63 bytes", kRunOf64KiB + std::string(63, 'a')},
      {"words then a megabyte of zeros", "words before the padding" + std::string(1 << 20, '\0')},
      {"three pieces and a half", std::string(3 * 64 * 1024 + 32 * 1024, 'z')},
      {"two runs", kRunOf64KiB + std::string(200 * 1024, 'b')},
  };
  testsupport::ZipLayout layout;
  // Every case is deflated, so the long runs shrink to few compressed bytes.
  for (const auto& c : cases) layout.members.push_back({c.name, c.content, /*deflated=*/true});
  std::unique_ptr<Archive> archive;
  // BuildZip's bytes are opened from memory, with no file involved.
  ASSERT_FALSE(Archive::OpenMemory(testsupport::BuildZip(layout).bytes, archive));
  for (const auto& c : cases) {
    const platform::zip::Entry* entry = archive->Find(c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    std::string whole;
    const errorsXe::Error err = archive->ReadAll(*entry, whole, UINT64_MAX);
    EXPECT_FALSE(err) << c.name << ": " << err.message();
    EXPECT_EQ(whole.size(), c.content.size()) << c.name;
    // Compared with == rather than EXPECT_EQ so that a failure does not print megabytes of
    // content.
    EXPECT_TRUE(whole == c.content) << c.name;
    const Piecewise pieces = ReadPiecewise(*archive, *entry);
    EXPECT_FALSE(pieces.err) << c.name << ": " << pieces.err.message();
    EXPECT_TRUE(pieces.content == c.content) << c.name;
  }
}

// ReadAll appends to its output: text already held, here "kept", stays in front of the member's
// bytes, and the error is the same either way.
TEST(ZipArchive, ReadingWholeAppendsAfterWhatTheTextHolds) {
  for (const char* fixture : {"damaged.zip", "members.zip"}) {
    auto archive = OpenFixture(fixture);
    ASSERT_TRUE(archive);
    for (const auto& entry : archive->entries()) {
      std::string alone, after = "kept";
      const errorsXe::Error aloneErr = archive->ReadAll(entry, alone, UINT64_MAX);
      const errorsXe::Error afterErr = archive->ReadAll(entry, after, UINT64_MAX);
      EXPECT_EQ(after, "kept" + alone) << fixture << ": " << entry.name;
      EXPECT_EQ(afterErr.message(), aloneErr.message()) << fixture << ": " << entry.name;
    }
  }
}

// The room reserved for a member follows its declared size only as far as its compressed
// bytes could expand: a directory that claims a huge member costs no memory for it.
TEST(ZipArchive, ADeclaredSizeBeyondTheCompressedBytesReservesNoRoomForIt) {
  // The first central directory record is found by its signature "PK\x01\x02". Its uncompressed
  // size field is at offset 24 from that signature.
  std::string bytes = testsupport::ReadFile(Fixture("zip/members.zip"));
  const size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  const uint32_t claimed = 0x7FFFFFF0;
  // Writes 0x7FFFFFF0 little-endian, low byte first: F0, FF, FF, 7F.
  for (int k = 0; k < 4; ++k) bytes[central + 24 + k] = static_cast<char>((claimed >> (8 * k)) & 0xFF);
  std::unique_ptr<Archive> archive;
  // The archive still opens, since the declared size alone does not make it invalid.
  ASSERT_FALSE(Archive::OpenMemory(bytes, archive));
  const platform::zip::Entry& entry = archive->entries().front();
  ASSERT_EQ(entry.uncompressedSize, claimed);
  std::string out;
  const errorsXe::Error err = archive->ReadAll(entry, out, UINT64_MAX);
  // The compressed data ends long before the declared size is reached, so the read fails with
  // unexpected EOF.
  EXPECT_EQ(err.message(), "unexpected EOF");
  // Capacity may grow by at most 1040 bytes per compressed byte plus one 64 KiB piece, never
  // toward the declared 2 GiB.
  EXPECT_LE(out.capacity(), entry.compressedSize * 1040 + 64 * 1024);
}

// The sheet's full declared size is delivered in more than four pieces, none above 64 KiB, and
// only then does the checksum error appear.
TEST(ZipArchive, ALargeMemberComesInBoundedPiecesAndItsChecksumIsCheckedAtTheEnd) {
  std::unique_ptr<Archive> archive;
  ASSERT_FALSE(Archive::Open(Fixture("ooxml/badchecksum.xlsx"), archive));
  const auto* spoiled = archive->Find("xl/worksheets/sheet1.xml");
  ASSERT_NE(spoiled, nullptr);
  const Piecewise r = ReadPiecewise(*archive, *spoiled);
  EXPECT_EQ(r.err.message(), "zip: checksum error");
  EXPECT_EQ(r.content.size(), spoiled->uncompressedSize);
  EXPECT_GT(r.pieces, 4u);
  EXPECT_LE(r.largestPiece, 64u * 1024);
}

}  // namespace

namespace {

using testsupport::BuildZip;
using testsupport::ZipBytes;
using testsupport::ZipLayout;
using testsupport::ZipMember;
using testsupport::ZipRecord;

// Each member holds "content of ", its name and 200 dots: 216 bytes for a five-byte name like
// "a.txt". Stored members therefore take 35 + 216 bytes.
std::vector<ZipMember> Members(std::initializer_list<const char*> names, bool deflated = false) {
  std::vector<ZipMember> members;
  for (const char* name : names) {
    ZipMember m;
    m.name = name;
    m.content = std::string("content of ") + name + std::string(200, '.');
    m.deflated = deflated;
    members.push_back(std::move(m));
  }
  return members;
}

struct LayoutCase {
  const char* name;
  std::function<ZipBytes()> build;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
std::string LayoutName(const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; }

// Five-byte names throughout, so a member's local record is 35 bytes plus its data.
constexpr uint64_t kLocalRecord = 30 + 5;

// The callback receives the directory records BuildZip would write and may rewrite them before the
// bytes are produced. A null callback leaves them as built.
ZipBytes Build(std::vector<ZipMember> members, std::function<void(std::vector<ZipRecord>&)> directory) {
  ZipLayout layout;
  layout.members = std::move(members);
  layout.directory = std::move(directory);
  return BuildZip(layout);
}

// The fixed part of a local header of an empty stored member with no name: 30 bytes.
std::string EmptyLocalHeader() {
  std::string header;
  // The local header signature, written little-endian in 4 bytes.
  testsupport::zipbytes::Le(header, 0x04034B50, 4);
  // Version needed to extract: 20. Together with the 24 zero bytes this makes 4 + 2 + 24 = 30
  // bytes.
  testsupport::zipbytes::Le(header, 20, 2);
  header.append(24, '\0');  // flags, method, time, CRC-32, sizes, name and extra lengths
  return header;
}

// Members "a.txt" and an empty "b.txt"; the entry of "b.txt" points at the first `headerBytes`
// bytes of EmptyLocalHeader, which end the file as the archive's comment.
ZipBytes LastHeaderInTheComment(size_t headerBytes) {
  ZipLayout layout;
  layout.members = Members({"a.txt", "b.txt"});
  // With b.txt empty, its 35-byte local record is followed at once by the directory.
  layout.members[1].content.clear();
  layout.comment = EmptyLocalHeader().substr(0, headerBytes);
  layout.directory = [](auto& r) {
    // The directory starts right after b.txt's 35-byte record.
    const uint64_t directory = r[1].localHeaderOffset + kLocalRecord;
    // Two central records of 46 + 5 = 51 bytes each, plus the 22-byte end record, is 124 bytes
    // past the directory start. That is where the comment begins.
    r[1].localHeaderOffset = directory + 2 * (46 + 5) + 22;
  };
  return BuildZip(layout);
}

// `count` members with five-byte names, of `small` and `large` bytes in turn.
std::vector<ZipMember> SmallAndLarge(int count, size_t small, size_t large) {
  // Names are "10000" upward, always five digits. Members at even positions get `small` bytes,
  // those at odd positions `large` bytes, filled with a letter that cycles a to z.
  std::vector<ZipMember> members;
  for (int i = 0; i < count; ++i)
    members.push_back({std::to_string(10000 + i), std::string(i % 2 ? large : small, 'a' + i % 26)});
  return members;
}

// Archives whose members share bytes with one another or with the directory.
const LayoutCase kOverlapping[] = {
    {"TwoEntriesAtOneOffset",
     [] { return Build(Members({"a.txt", "b.txt"}), [](auto& r) { r[1] = r[0]; }); }},
    {"FiveEntriesShareOneDeflatedMember",
     [] {
       return Build(Members({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}, true), [](auto& r) {
         // All five entries point at the first member's single local record.
         for (auto& record : r) record = r[0];
       });
     }},
    {"EntryReachesIntoTheNextLocalHeader",
     [] { return Build(Members({"a.txt", "b.txt"}), [](auto& r) { r[0].compressedSize += 1; }); }},
    {"EntryCoversTheNextMemberWhole",
     [] {
       return Build(Members({"a.txt", "b.txt", "c.txt"}), [](auto& r) {
         // Widens a.txt's data to run from its own data start to the end of b.txt's data, so b.txt
         // lies wholly inside it.
         r[0].compressedSize = r[1].localHeaderOffset + kLocalRecord + r[1].compressedSize -
                               (r[0].localHeaderOffset + kLocalRecord);
       });
     }},
    {"LocalHeaderQuotedInsideAnotherMembersData",
     [] {
       // The first member stores a whole local record; the second entry points at it.
       ZipLayout inner;
       inner.members = Members({"b.txt"});
       const ZipBytes quoted = BuildZip(inner);
       std::vector<ZipMember> members = Members({"a.txt", "b.txt"});
       // a.txt stores the local record and data of an inner archive's b.txt, everything before
       // that archive's directory.
       members[0].content = quoted.bytes.substr(0, quoted.directoryOffset);
       // b.txt's entry is pointed at a.txt's data, where the quoted local header starts.
       return Build(members, [](auto& r) { r[1].localHeaderOffset = r[0].localHeaderOffset + kLocalRecord; });
     }},
    {"LastEntryReachesIntoTheDirectory",
     [] { return Build(Members({"a.txt", "b.txt"}), [](auto& r) { r[1].compressedSize += 1; }); }},
    {"EntryReachesPastTheEndOfTheFile",
     [] { return Build(Members({"a.txt"}), [](auto& r) { r[0].compressedSize = 0xFFFFFFF0; }); }},
    {"Zip64EntryReachesIntoTheNext",
     [] {
       std::vector<ZipMember> members = Members({"a.txt", "b.txt"}, true);
       for (auto& m : members) m.zip64 = true;
       // Both members carry zip64 fields, so the enlarged compressed size is read from the zip64
       // extra field.
       return Build(members, [](auto& r) { r[0].compressedSize += 1; });
     }},
    {"Zip64SizeBeyondAnyFile",
     [] {
       std::vector<ZipMember> members = Members({"a.txt"});
       members[0].zip64 = true;
       // Offset plus this size exceeds 64 bits, and the archive must still be refused as
       // overlapping.
       return Build(members, [](auto& r) { r[0].compressedSize = UINT64_MAX - 8; });
     }},
    {"LastOfManyEntriesPointsAtTheFirst",
     [] {
       ZipLayout layout;
       for (int i = 0; i < 300; ++i) layout.members.push_back({std::to_string(10000 + i), std::string(997, 'm')});
       // Among 300 members of 997 bytes, the last entry repeats the first, so the clash is between
       // entries far apart in the directory.
       layout.directory = [](auto& r) { r.back() = r.front(); };
       return BuildZip(layout);
     }},
    {"LocalExtraLengthPushesTheDataOntoTheNextHeader",
     [] {
       ZipBytes built = Build(Members({"a.txt", "b.txt"}), nullptr);
       // Byte 28 of a local header is the low byte of its extra field length. 8 moves a.txt's data
       // 8 bytes later, into b.txt's header.
       built.bytes[built.localHeaders[0] + 28] = 8;  // an extra field the header does not hold
       return built;
     }},
    {"LargeEntryReachesIntoTheNextLocalHeader",
     [] { return Build(SmallAndLarge(3, 100 * 1024, 100 * 1024), [](auto& r) { r[1].compressedSize += 1; }); }},
    {"OneOfManyMembersAPageApartReachesTheNext",  // their headers are read in one batch
     [] {
       ZipBytes built = Build(SmallAndLarge(80, 8 * 1024, 8 * 1024), nullptr);
       // Member 57 of 80 is pushed into member 58. Their headers lie close enough to be read in
       // one batch.
       built.bytes[built.localHeaders[57] + 28] = 8;
       return built;
     }},
    {"LocalHeaderInsideTheDirectory",
     [] {
       // The first entry's name is a local header; the second entry points at it.
       std::vector<ZipMember> members = Members({"a.txt", "b.txt"});
       // The first member's name is a whole 30-byte local header, so the directory holds that
       // header's bytes.
       members[0].name = EmptyLocalHeader();
       return Build(members, [](auto& r) {
         // The sum is the directory start, since b.txt is the last member. 46 further bytes is the
         // first central record's name: the quoted header.
         r[1].localHeaderOffset = r[1].localHeaderOffset + kLocalRecord + r[1].compressedSize + 46;
       });
     }},
};

// Archives as real writers make them: every member reads back.
const LayoutCase kDisjoint[] = {
    {"ManyMembersAPageApart", [] { return Build(SmallAndLarge(80, 8 * 1024, 5 * 1024), nullptr); }},
    {"StoredAndDeflatedMembers",
     [] {
       std::vector<ZipMember> members = Members({"a.txt", "b.txt", "c.txt"});
       // Only the middle member is deflated.
       members[1].deflated = true;
       return Build(members, nullptr);
     }},
    {"EmptyMembersAndAFolder",
     [] {
       std::vector<ZipMember> members = Members({"a.txt", "b.txt", "dirs/", "d.txt"});
       members[0].content.clear();
       members[1].content.clear();
       members[1].deflated = true;
       // "dirs/" with no content is the folder among the members.
       members[2].content.clear();
       return Build(members, nullptr);
     }},
    {"DataDescriptorsWithAndWithoutSignature",
     [] {
       std::vector<ZipMember> members = Members({"a.txt", "b.txt", "c.txt"}, true);
       members[0].descriptor = members[1].descriptor = true;
       // b.txt's data descriptor is written without its signature, a.txt's with it, and c.txt has
       // none.
       members[1].descriptorSignature = false;
       return Build(members, nullptr);
     }},
    {"Zip64MembersAndRecords",
     [] {
       std::vector<ZipMember> members = Members({"a.txt", "b.txt", "c.txt"});
       for (auto& m : members) m.zip64 = true;
       // The middle zip64 member is also deflated and followed by a data descriptor.
       members[1].deflated = members[1].descriptor = true;
       return Build(members, nullptr);
     }},
    {"ProgramBeforeTheFirstMember",
     [] {
       ZipLayout layout;
       layout.members = Members({"a.txt", "b.txt"}, true);
       // 4 + 3000 = 3004 bytes precede the first local header.
       layout.prefix = "\x7F" "ELF" + std::string(3000, '\x90');
       return BuildZip(layout);
     }},
    {"BytesBetweenMembersAndAComment",
     [] {
       ZipLayout layout;
       layout.members = Members({"a.txt", "b.txt", "c.txt"});
       // Seven zero bytes separate members, and a comment follows the end record.
       layout.gap = std::string(7, '\0');
       layout.comment = "made in a test";
       return BuildZip(layout);
     }},
    {"LocalExtraFieldsTheDirectoryLacks",
     [] {
       std::vector<ZipMember> members = Members({"a.txt", "b.txt"}, true);
       // The extra field's declared length, 13, covers the 13 bytes after its four-byte header.
       members[0].localExtra = std::string("UT\x0D\x00\x07", 5) + std::string(12, '\x01');
       members[1].localExtra = std::string(1000, '\0');
       // Bytes 2 and 3 give the length 0x03E4 = 996, which with the four-byte header fills all
       // 1000 bytes.
       members[1].localExtra[0] = '\x99', members[1].localExtra[2] = '\xE4', members[1].localExtra[3] = '\x03';
       return Build(members, nullptr);
     }},
    {"DirectoryInAnotherOrderThanTheMembers",
     [] {
       ZipLayout layout;
       layout.members = Members({"a.txt", "b.txt", "c.txt", "d.txt"});
       // The directory lists the members in the order d, b, a, c.
       layout.order = {3, 1, 0, 2};
       return BuildZip(layout);
     }},
    {"ManyMembers",
     [] {
       ZipLayout layout;
       // 500 members whose contents are their numbers written in decimal.
       for (int i = 0; i < 500; ++i) layout.members.push_back({std::to_string(10000 + i), std::to_string(i)});
       return BuildZip(layout);
     }},
    // Local headers close together are read at once: these lie too far apart to share a read.
    {"ManyMembersPastOneReadWindow",
     [] {
       ZipLayout layout;
       // 300 members of 1002 to 1008 bytes each.
       for (int i = 0; i < 300; ++i) layout.members.push_back({std::to_string(10000 + i), std::string(1002 + i % 7, 'm')});
       return BuildZip(layout);
     }},
    // Tiny members over several reads of local headers, some headers straddling a read's end.
    {"TinyMembersOverSeveralReads",
     [] {
       ZipLayout layout;
       // 2500 members of 0 to 40 bytes.
       for (int i = 0; i < 2500; ++i) layout.members.push_back({std::to_string(10000 + i), std::string(i % 41, 't')});
       return BuildZip(layout);
     }},
    {"SmallAndLargeMembersInTurn", [] { return Build(SmallAndLarge(9, 10, 80 * 1024), nullptr); }},
    {"LocalHeaderEndingExactlyAtTheEndOfTheFile", [] { return LastHeaderInTheComment(30); }},
};

class OverlappingArchive : public testing::TestWithParam<LayoutCase> {};
class DisjointArchive : public testing::TestWithParam<LayoutCase> {};

// Refused whole when opened, whether from a file or from memory: nothing is read.
TEST_P(OverlappingArchive, IsRefusedWhenOpened) {
  const ZipBytes built = GetParam().build();
  std::unique_ptr<Archive> archive;
  // Refused both from memory and from a file with the same message, and the output pointer stays
  // null both times.
  EXPECT_EQ(Archive::OpenMemory(built.bytes, archive).message(), "zip: overlapping entries");
  EXPECT_FALSE(archive);
  testsupport::ScratchDir dir;
  EXPECT_EQ(Archive::Open(dir.Write("overlapping.zip", built.bytes), archive).message(), "zip: overlapping entries");
  EXPECT_FALSE(archive);
}

TEST_P(DisjointArchive, OpensAndEveryMemberReadsBack) {
  const ZipBytes built = GetParam().build();
  testsupport::ScratchDir dir;
  std::unique_ptr<Archive> archive;
  const errorsXe::Error err = Archive::Open(dir.Write("disjoint.zip", built.bytes), archive);
  ASSERT_FALSE(err) << err.message();
  // One entry per built member, with nothing dropped or duplicated.
  ASSERT_EQ(archive->entries().size(), built.contents.size());
  std::vector<std::string> contents;
  for (const auto& entry : archive->entries()) {
    std::string content;
    const errorsXe::Error readErr = archive->ReadAll(entry, content, UINT64_MAX);
    EXPECT_FALSE(readErr) << entry.name << ": " << readErr.message();
    contents.push_back(content);
  }
  std::vector<std::string> expected = built.contents;
  // Both lists are sorted, so the check passes however the directory orders the members.
  std::sort(contents.begin(), contents.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(contents, expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, OverlappingArchive, testing::ValuesIn(kOverlapping), LayoutName);
INSTANTIATE_TEST_SUITE_P(Layouts, DisjointArchive, testing::ValuesIn(kDisjoint), LayoutName);

// A local header cut short by the end of the file is left out of the check: the archive opens,
// and only that member fails when it is read.
TEST(ZipArchive, ALocalHeaderCutShortAtTheEndFailsOnlyWhenRead) {
  // 29 of the header's 30 bytes end the file, one short of the case in kDisjoint.
  const ZipBytes built = LastHeaderInTheComment(29);
  testsupport::ScratchDir dir;
  std::unique_ptr<Archive> archive;
  const errorsXe::Error err = Archive::Open(dir.Write("cut.zip", built.bytes), archive);
  ASSERT_FALSE(err) << err.message();
  // The member before the cut header still reads back unharmed.
  EXPECT_EQ(Read(*archive, "a.txt"), built.contents[0]);
  errorsXe::Error readErr;
  EXPECT_EQ(Read(*archive, "b.txt", &readErr), "");
  EXPECT_EQ(readErr.message(), "zip: not a valid zip file");
}

struct OpenReadsCase {
  const char* name;
  std::function<ZipBytes()> build;
  uint64_t bytesPerMember;  // the most the local headers may take in all, for each member
  uint64_t headerReads;     // the most read calls the local headers may take
};

void PrintTo(const OpenReadsCase& c, std::ostream* os) { *os << c.name; }
std::string OpenReadsName(const testing::TestParamInfo<OpenReadsCase>& info) { return info.param.name; }

// Members larger than a page cost the fixed part of their local header alone.
const OpenReadsCase kOpenReads[] = {
    {"LargeStoredMembers", [] { return Build(SmallAndLarge(24, 96 * 1024, 96 * 1024), nullptr); }, 30, 24},
    {"LargeMembersListedInReverse",
     [] {
       ZipLayout layout;
       layout.members = SmallAndLarge(24, 70 * 1024, 130 * 1024);
       // Indices 23 down to 0: the directory lists the members back to front.
       for (size_t i = layout.members.size(); i-- > 0;) layout.order.push_back(i);
       return BuildZip(layout);
     },
     30, 24},
    {"SmallAndLargeMembersInTurn", [] { return Build(SmallAndLarge(40, 10, 80 * 1024), nullptr); }, 64, 20},
    {"MembersOfAKilobyte", [] { return Build(SmallAndLarge(2000, 1024, 1024), nullptr); }, 4096, 40},
    {"ManyTinyMembers",
     [] {
       ZipLayout layout;
       for (int i = 0; i < 2000; ++i)
         layout.members.push_back({std::to_string(10000 + i), "word " + std::to_string(i)});
       return BuildZip(layout);
     },
     512, 4},
};

class OpeningArchive : public testing::TestWithParam<OpenReadsCase> {};

// Opening reads the end records, the directory and little for each member: never the data of
// one larger than a page, and few reads for many small ones.
TEST_P(OpeningArchive, ReadsLittleBeyondTheDirectory) {
  constexpr uint64_t kEndRecordsTail = 22 + 0xFFFF;  // the end record and the longest comment
  constexpr uint64_t kZip64Records = 20 + 56;        // the zip64 locator and end record
  constexpr uint64_t kDirectoryReads = 4;            // the tail, the zip64 records, the directory
  const ZipBytes built = GetParam().build();
  testsupport::ScratchDir dir;
  std::unique_ptr<Archive> archive;
  const std::string path = dir.Write("open.zip", built.bytes);
  // Batched reads are not counted as the process's reads: the reads are made one by one here.
  testsupport::ProcessReads reads;
  // Fails the test if reads cannot be made one by one. Inside, ReadsOf counts the process's reads
  // made while Open runs.
  ASSERT_TRUE(testsupport::WithoutBatchReads(
      [&] { reads = testsupport::ReadsOf([&] { EXPECT_FALSE(Archive::Open(path, archive)); }); }));
  ASSERT_TRUE(reads.counted);
  ASSERT_TRUE(archive);
  const uint64_t members = built.localHeaders.size();
  const uint64_t directory = built.bytes.size() - built.directoryOffset;
  // The byte budget is the end-record tail (at most 65557 bytes), the 76 zip64 bytes, the whole
  // directory, and bytesPerMember for each member. LargeStoredMembers, for example, allows 24 × 30
  // = 720 bytes of local headers.
  EXPECT_LE(reads.bytes,
            std::min<uint64_t>(built.bytes.size(), kEndRecordsTail) + kZip64Records + directory +
                members * GetParam().bytesPerMember);
  // At most 4 reads, plus headerReads for local headers: 28 calls for the 24 large stored members.
  EXPECT_LE(reads.calls, kDirectoryReads + GetParam().headerReads);
}

INSTANTIATE_TEST_SUITE_P(Shapes, OpeningArchive, testing::ValuesIn(kOpenReads), OpenReadsName);

}  // namespace
