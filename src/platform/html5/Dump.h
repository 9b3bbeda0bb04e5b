// Writes a document tree in the line format of the html5lib tree-construction tests
// ("| <html>", "|   \"text\"", attributes sorted by name), used to compare parsers.
#pragma once

#include <string>

#include "platform/html5/Tree.h"

namespace platform::html5 {

std::string DumpTree(const Document& doc);

}  // namespace platform::html5
