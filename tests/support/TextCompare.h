// Lets the tests compare a conversion's text with any string and print it as text when an
// expectation fails. Both are found through the text's allocator, which lives in util.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "util/CText.h"

namespace util {

inline bool operator==(const CText& text, std::string_view other) { return std::string_view(text) == other; }

inline void PrintTo(const CText& text, std::ostream* os) { *os << ::testing::PrintToString(std::string(text)); }

}  // namespace util
