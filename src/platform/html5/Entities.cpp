/*
 * Looks up named character references in kNamedEntities by binary search, which relies on the
 * table being ordered by byte comparison of names.
 */
#include "platform/html5/Entities.h"

#include <algorithm>
#include <cstring>

namespace platform::html5 {

const NamedEntity* FindEntity(std::string_view name) {
  const NamedEntity* begin = kNamedEntities;
  const NamedEntity* end = kNamedEntities + kNamedEntityCount;
  const NamedEntity* it = std::lower_bound(begin, end, name, [](const NamedEntity& e, std::string_view n) {
    return std::string_view(e.name) < n;
  });
  if (it != end && std::string_view(it->name) == name) return it;
  return nullptr;
}

// Tries prefixes from at most 32 bytes down to one, so the first hit is the longest. Empty text
// returns null and leaves *length unset.
const NamedEntity* LongestEntityPrefix(std::string_view text, size_t* length) {
  size_t n = std::min<size_t>(text.size(), 32);
  for (; n > 0; --n) {
    if (const NamedEntity* e = FindEntity(text.substr(0, n))) {
      *length = n;
      return e;
    }
  }
  return nullptr;
}

}  // namespace platform::html5
