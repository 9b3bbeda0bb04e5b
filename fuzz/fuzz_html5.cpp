// Parses arbitrary bytes as an HTML page and walks the tree, checking its links; a copy of the
// document, taken over in place or not, must print the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/html5/Dump.h"
#include "platform/html5/Tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::html5;
  Document doc = Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  // Iterative walk: every child must point back at its parent.
  NodeId id = doc.root();
  size_t visited = 0;
  while (id != kNoNode) {
    if (++visited > doc.size()) abort();
    const Node& n = doc.node(id);
    if (n.firstChild != kNoNode) {
      if (doc.node(n.firstChild).parent != id) abort();
      id = n.firstChild;
      continue;
    }
    while (id != kNoNode && doc.node(id).nextSibling == kNoNode) id = doc.node(id).parent;
    if (id != kNoNode) {
      NodeId next = doc.node(id).nextSibling;
      if (doc.node(next).prevSibling != id || doc.node(next).parent != doc.node(id).parent) abort();
      id = next;
    }
  }
  const std::string dump = DumpTree(doc);
  Document copy = doc;
  doc = Document();
  if (DumpTree(copy) != dump) abort();
  std::string owned(reinterpret_cast<const char*>(data), size);
  if (DumpTree(ParseOwned(std::move(owned))) != dump) abort();
  return 0;
}
