// The text of a conversion, held in memory from the C run time's malloc so that the exports can
// hand the very buffer a reader built to the host, which frees it with free (FreeString).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <type_traits>

namespace util {

namespace handover {
// True, once, for the buffer that HandOver is taking from the string being destroyed on this
// thread: that buffer is not freed.
bool Keeps(const void* buffer) noexcept;
}  // namespace handover

// Allocates with malloc and frees with free. Stateless: any instance frees what another
// allocated.
template <typename T>
struct MallocAllocator {
  using value_type = T;
  using is_always_equal = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;

  MallocAllocator() noexcept = default;
  template <typename U>
  MallocAllocator(const MallocAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    void* p = std::malloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept {
    if (!handover::Keeps(p)) std::free(p);
  }

  template <typename U>
  friend bool operator==(const MallocAllocator&, const MallocAllocator<U>&) noexcept {
    return true;
  }
};

using CText = std::basic_string<char, std::char_traits<char>, MallocAllocator<char>>;

// Leaves every NUL byte out of the text, in place: a C caller reads a text only up to its
// first NUL. A text without one is only scanned.
void DropNulBytes(CText& text) noexcept;

// Takes the text's buffer as a NUL-terminated C string that the caller frees with free, and
// leaves the text empty. A text held inside the string object itself (a short one) is copied
// instead; a buffer far larger than the text is shrunk first. Null only when memory for that
// copy cannot be had.
char* HandOver(CText&& text) noexcept;

}  // namespace util
