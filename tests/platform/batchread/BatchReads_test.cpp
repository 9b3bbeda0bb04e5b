/*
 * Checks that ReadPieces fills each requested piece of an open file with the bytes at that offset,
 * marks a piece read only when its whole stretch lies inside the file, and reads nothing when
 * batched reads are refused. NumberedFile writes the file into a scratch directory and keeps a
 * copy of its bytes, so each buffer is compared with the same stretch of the copy. The first two
 * tests skip when ReadPieces returns false; the third forces that case through WithoutBatchReads
 * and expects it.
 */
#include "platform/batchread/BatchReads.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "support/WithoutBatchReads.h"

namespace {

using platform::batchread::Piece;
using platform::batchread::ReadPieces;

// A file whose every byte tells its offset, opened for reading while the test lasts.
class NumberedFile {
 public:
  explicit NumberedFile(size_t size) {
    // The byte at offset i is i * 7 + i / 251, cut to 8 bits by the cast, so a piece read from the
    // wrong offset shows different bytes; the i / 251 term breaks the 256-byte period of i * 7,
    // e.g. offsets 0 and 256 hold 0 and 1.
    for (size_t i = 0; i < size; ++i) bytes_.push_back(static_cast<char>(i * 7 + i / 251));
    fd_ = ::open(dir_.Write("numbered.bin", bytes_).c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~NumberedFile() { ::close(fd_); }
  int fd() const { return fd_; }
  std::string At(uint64_t offset, size_t length) const { return bytes_.substr(offset, length); }

 private:
  testsupport::ScratchDir dir_;
  std::string bytes_;
  int fd_ = -1;
};

struct Wanted {
  uint64_t offset;
  size_t length;
};

TEST(BatchReads, EveryPieceReadsWhatThatStretchOfTheFileHolds) {
  constexpr size_t kFileSize = 3 * 1024 * 1024;
  NumberedFile file(kFileSize);
  std::vector<Wanted> wanted;
  // More pieces than one submission takes, far apart and side by side, the same twice, empty,
  // and the file's very last byte.
  for (uint64_t i = 0; i < 700; ++i) wanted.push_back({i * 4099 % (kFileSize - 64), 30});
  // Each offset starts where the previous 30-byte piece ends, so these pieces touch without
  // overlapping.
  for (uint64_t i = 0; i < 40; ++i) wanted.push_back({100000 + i * 30, 30});
  wanted.push_back({5000, 30});
  wanted.push_back({5000, 30});
  // A zero-length piece is still expected to count as read, with its empty buffer equal to the
  // empty stretch.
  wanted.push_back({777, 0});
  wanted.push_back({0, 64 * 1024});
  wanted.push_back({kFileSize - 1, 1});
  std::vector<std::string> buffers;
  for (const Wanted& w : wanted) buffers.emplace_back(w.length, '\0');
  std::vector<Piece> pieces;
  for (size_t i = 0; i < wanted.size(); ++i) pieces.push_back({wanted[i].offset, buffers[i].data(), wanted[i].length});
  // A false return means nothing was read, so the checks below would only fail; the test is
  // skipped instead.
  if (!ReadPieces(file.fd(), pieces)) GTEST_SKIP() << "the kernel offers no batched reads here";
  for (size_t i = 0; i < wanted.size(); ++i) {
    EXPECT_TRUE(pieces[i].read) << "piece " << i;
    EXPECT_EQ(buffers[i], file.At(wanted[i].offset, wanted[i].length)) << "piece " << i;
  }
}

TEST(BatchReads, APieceTheFileEndsWithinIsLeftUnread) {
  NumberedFile file(10000);
  std::vector<std::string> buffers(100, std::string(30, '\0'));
  std::vector<Piece> pieces;
  for (size_t i = 0; i < buffers.size(); ++i) pieces.push_back({i * 100, buffers[i].data(), 30});
  // 9990 + 30 passes the 10000-byte end, and the test expects such a piece to stay unread rather
  // than partly filled.
  pieces[40].offset = 9990;   // 10 of its 30 bytes are there
  pieces[41].offset = 20000;  // past the end
  if (!ReadPieces(file.fd(), pieces)) GTEST_SKIP() << "the kernel offers no batched reads here";
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].read, i != 40 && i != 41) << "piece " << i;
    if (pieces[i].read) {
      EXPECT_EQ(buffers[i], file.At(pieces[i].offset, 30)) << "piece " << i;
    }
  }
}

TEST(BatchReads, WhereTheKernelRefusesThemNothingIsRead) {
  NumberedFile file(10000);
  std::vector<std::string> buffers(50, std::string(30, '\0'));
  std::vector<Piece> pieces;
  for (size_t i = 0; i < buffers.size(); ++i) pieces.push_back({i * 100, buffers[i].data(), 30});
  bool offered = true;
  // offered starts true, so the EXPECT_FALSE below also fails if the callback never ran.
  ASSERT_TRUE(testsupport::WithoutBatchReads([&] { offered = ReadPieces(file.fd(), pieces); }));
  EXPECT_FALSE(offered);
  for (const Piece& piece : pieces) EXPECT_FALSE(piece.read);
}

}  // namespace
