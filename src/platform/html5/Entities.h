// The named character references of HTML, sorted by name (with or without the final ';').
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::html5 {

struct NamedEntity {
  const char* name;       // e.g. "amp;" or the legacy "amp"
  uint32_t codePoints[2];  // second is 0 when the reference stands for one code point
};

extern const NamedEntity kNamedEntities[];
extern const size_t kNamedEntityCount;

// The entity whose name is exactly `name`, or null.
const NamedEntity* FindEntity(std::string_view name);

// The longest entity name that is a prefix of `text` (names are at most 32 bytes long).
const NamedEntity* LongestEntityPrefix(std::string_view text, size_t* length);

}  // namespace platform::html5
