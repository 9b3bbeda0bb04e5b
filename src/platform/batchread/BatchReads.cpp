/*
 * Reads a list of file pieces through one io_uring instance set up with raw system calls.
 * ReadPieces makes a Ring and gives it the pieces in batches no larger than its submission queue.
 * Each batch is written into the mapped submission ring and published by moving the tail. Then
 * io_uring_enter submits it and reaps completions until every submitted read has ended. A
 * completion marks its piece read only when it delivered the full length, and each entry's
 * user_data carries the piece's index within its batch.
 */
#include "platform/batchread/BatchReads.h"

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::batchread {

namespace {

// The submission and completion rings of one io_uring instance, mapped while it lives.
class Ring {
 public:
  // Map lengths follow the offsets the kernel reports in params. When the kernel offers a single
  // mapping for both rings, both use the larger length and share one map.
  explicit Ring(unsigned entries) {
    io_uring_params params{};
    const long fd = ::syscall(__NR_io_uring_setup, entries, &params);
    // A failed setup leaves entries_ at 0, so operator bool reports the ring as unusable.
    if (fd < 0) return;
    fd_ = static_cast<int>(fd);
    sqMapLength_ = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    cqMapLength_ = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    const bool oneMap = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
    if (oneMap) sqMapLength_ = cqMapLength_ = std::max(sqMapLength_, cqMapLength_);
    sqMap_ = Map(sqMapLength_, IORING_OFF_SQ_RING);
    cqMap_ = oneMap ? sqMap_ : Map(cqMapLength_, IORING_OFF_CQ_RING);
    sqesLength_ = params.sq_entries * sizeof(io_uring_sqe);
    sqes_ = static_cast<io_uring_sqe*>(Map(sqesLength_, IORING_OFF_SQES));
    // Returning here also leaves entries_ at 0. The destructor unmaps whichever of the three maps
    // did succeed.
    if (!sqMap_ || !cqMap_ || !sqes_) return;
    char* sq = static_cast<char*>(sqMap_);
    char* cq = static_cast<char*>(cqMap_);
    sqTail_ = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
    sqMask_ = *reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
    sqArray_ = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
    cqHead_ = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
    cqTail_ = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
    cqMask_ = *reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
    cqes_ = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
    // The kernel may size the queue differently from the requested count, so the batch size is
    // taken from here.
    entries_ = params.sq_entries;
  }
  ~Ring() {
    if (sqes_) ::munmap(sqes_, sqesLength_);
    if (cqMap_ && cqMap_ != sqMap_) ::munmap(cqMap_, cqMapLength_);
    if (sqMap_) ::munmap(sqMap_, sqMapLength_);
    if (fd_ >= 0) ::close(fd_);
  }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  unsigned entries() const { return entries_; }

  // Reads `batch` (at most entries() pieces) and waits until every read has ended.
  bool Read(int fd, std::span<Piece> batch) {
    // Entries are filled from the current tail onward. The slot index wraps by the mask, and the
    // index array maps each slot to itself.
    unsigned tail = *sqTail_;
    for (size_t i = 0; i < batch.size(); ++i, ++tail) {
      const unsigned slot = tail & sqMask_;
      io_uring_sqe& sqe = sqes_[slot];
      std::memset(&sqe, 0, sizeof sqe);
      sqe.opcode = IORING_OP_READ;
      sqe.fd = fd;
      sqe.addr = reinterpret_cast<uint64_t>(batch[i].out);
      sqe.len = static_cast<uint32_t>(batch[i].length);
      sqe.off = batch[i].offset;
      sqe.user_data = i;
      sqArray_[slot] = slot;
    }
    // The release store makes the filled entries visible to the kernel before it can see the new
    // tail.
    __atomic_store_n(sqTail_, tail, __ATOMIC_RELEASE);
    const size_t count = batch.size();
    size_t submitted = 0, ended = 0;
    bool submitting = true;
    int refusals = 0;
    // The loop continues while submitted reads are still in flight, or while pieces remain to
    // submit and submitting has not been given up.
    while (ended < submitted || (submitting && submitted < count)) {
      const unsigned toSubmit = submitting ? static_cast<unsigned>(count - submitted) : 0u;
      // A minimum of one completion makes each call block until at least one read has ended.
      const long rc = ::syscall(__NR_io_uring_enter, fd_, toSubmit, 1u, IORING_ENTER_GETEVENTS, nullptr, 0);
      if (rc < 0) {
        // Reads under way write into the pieces until they end, so they are always waited
        // for; pieces the kernel will not take are left to the caller.
        if (errno != EINTR && toSubmit > 0 && ((errno != EAGAIN && errno != EBUSY) || ++refusals > 16))
          submitting = false;
        continue;
      }
      // rc counts the entries the kernel took; clamping keeps submitted from passing count.
      submitted += std::min<size_t>(static_cast<size_t>(rc), count - submitted);
      unsigned head = *cqHead_;
      const unsigned cqTail = __atomic_load_n(cqTail_, __ATOMIC_ACQUIRE);
      for (; head != cqTail; ++head, ++ended) {
        const io_uring_cqe& cqe = cqes_[head & cqMask_];
        // A short read or a negative error code leaves the piece's read flag false.
        if (cqe.user_data < count && cqe.res >= 0 && static_cast<size_t>(cqe.res) == batch[cqe.user_data].length)
          batch[cqe.user_data].read = true;
      }
      // Moving the head hands the consumed completion slots back to the kernel.
      __atomic_store_n(cqHead_, head, __ATOMIC_RELEASE);
    }
    // This is false when submission stopped early; the untaken pieces keep read false.
    return submitted == count;
  }

  explicit operator bool() const { return entries_ > 0; }

 private:
  void* Map(size_t length, off_t what) const {
    void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, what);
    return at == MAP_FAILED ? nullptr : at;
  }

  int fd_ = -1;
  unsigned entries_ = 0;
  void* sqMap_ = nullptr;
  void* cqMap_ = nullptr;
  size_t sqMapLength_ = 0, cqMapLength_ = 0, sqesLength_ = 0;
  io_uring_sqe* sqes_ = nullptr;
  unsigned* sqTail_ = nullptr;
  unsigned sqMask_ = 0;
  unsigned* sqArray_ = nullptr;
  unsigned* cqHead_ = nullptr;
  unsigned* cqTail_ = nullptr;
  unsigned cqMask_ = 0;
  io_uring_cqe* cqes_ = nullptr;
};

constexpr unsigned kRingEntries = 256;

}  // namespace

// With 256 entries, 600 pieces go in batches of 256, 256 and 88. A batch that is not fully
// submitted ends the loop, and later pieces stay unread for the caller.
bool ReadPieces(int fd, std::span<Piece> pieces) {
  Ring ring(kRingEntries);
  if (!ring) return false;
  for (size_t from = 0; from < pieces.size(); from += ring.entries()) {
    const size_t count = std::min<size_t>(ring.entries(), pieces.size() - from);
    if (!ring.Read(fd, pieces.subspan(from, count))) break;
  }
  return true;
}

}  // namespace platform::batchread
