#include "util/CText.h"

#include <cstring>
#include <functional>

namespace util {
namespace {

// The buffer HandOver is taking on this thread, between marking it and the string's end.
thread_local const void* kept = nullptr;

// Spare room worth giving back before the host gets the buffer: less is not worth a call.
constexpr size_t kShrinkSlack = 4096;

// A short text lives inside the string object and dies with it.
bool HeldInside(const CText& text) {
  const void* data = text.data();
  const char* object = reinterpret_cast<const char*>(&text);
  const std::less<const void*> before;
  return !before(data, object) && before(data, object + sizeof(CText));
}

}  // namespace

bool handover::Keeps(const void* buffer) noexcept {
  if (buffer == nullptr || buffer != kept) return false;
  kept = nullptr;
  return true;
}

void DropNulBytes(CText& text) noexcept {
  char* const begin = text.data();
  const char* const end = begin + text.size();
  char* write = static_cast<char*>(std::memchr(begin, '\0', text.size()));
  if (!write) return;
  for (const char* read = write + 1; read < end;) {
    const char* nul = static_cast<const char*>(std::memchr(read, '\0', static_cast<size_t>(end - read)));
    const char* stop = nul ? nul : end;
    std::memmove(write, read, static_cast<size_t>(stop - read));
    write += stop - read;
    read = nul ? nul + 1 : end;
  }
  text.resize(static_cast<size_t>(write - begin));
}

char* HandOver(CText&& source) noexcept {
  char* buffer = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  {
    CText text(std::move(source));
    source.clear();
    size = text.size();
    if (HeldInside(text)) {
      char* copy = static_cast<char*>(std::malloc(size + 1));
      if (copy) std::memcpy(copy, text.data(), size + 1);
      return copy;
    }
    buffer = text.data();
    capacity = text.capacity();
    kept = buffer;
  }  // The string gives back the very pointer it allocated and shows as data(): kept.
  kept = nullptr;
  if (capacity - size >= kShrinkSlack) {
    if (char* smaller = static_cast<char*>(std::realloc(buffer, size + 1))) buffer = smaller;
  }
  return buffer;
}

}  // namespace util
