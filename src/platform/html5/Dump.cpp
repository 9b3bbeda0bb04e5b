/*
 * Renders a Document as text, one line per node, for comparing parse results. DumpTree walks the
 * tree depth-first with no recursion or stack, following the firstChild, nextSibling and parent
 * links, so depth is counted by hand as the walk moves down and back up. Each line starts with "|
 * " plus two spaces per level. An element's attributes follow it one level deeper, sorted by their
 * printed name.
 */
#include "platform/html5/Dump.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform::html5 {

std::string DumpTree(const Document& doc) {
  std::string out;
  auto line = [&](int depth) {
    out += "| ";
    out.append(static_cast<size_t>(depth) * 2, ' ');
  };
  // Iterative pre-order walk.
  int depth = 0;
  // The document node itself is never printed, because the walk begins at its first child; a
  // document with no children yields an empty string.
  NodeId id = doc.node(doc.root()).firstChild;
  while (id != kNoNode) {
    const Node& n = doc.node(id);
    line(depth);
    switch (n.type) {
      case NodeType::kDoctype: {
        out += "<!DOCTYPE ";
        out += n.tag;
        const StoredText* pub = doc.attribute(id, "public");
        const StoredText* sys = doc.attribute(id, "system");
        // The identifiers are read as attributes named "public" and "system". Both quoted fields
        // appear once either is non-empty, and an absent one prints as "", e.g. <!DOCTYPE html ""
        // "x">.
        if ((pub && !pub->empty()) || (sys && !sys->empty())) {
          out += " \"";
          out += pub ? pub->view() : std::string_view();
          out += "\" \"";
          out += sys ? sys->view() : std::string_view();
          out += "\"";
        }
        out += ">\n";
        break;
      }
      case NodeType::kComment:
        out += "<!-- ";
        out += n.data();
        out += " -->\n";
        break;
      case NodeType::kText:
        out += "\"";
        out += n.data();
        out += "\"\n";
        break;
      case NodeType::kElement: {
        out += "<";
        if (n.ns == Namespace::kSvg) out += "svg ";
        if (n.ns == Namespace::kMathMl) out += "math ";
        out += n.tag;
        out += ">\n";
        // The printed name is prefix, a space, then the local name. Sorting uses that full string,
        // so prefixed names sort by their prefix.
        std::vector<std::pair<std::string, std::string_view>> attrs;
        for (const Attribute& a : n.attributes()) {
          std::string name(a.prefix);
          if (!name.empty()) name += ' ';
          name += a.name;
          attrs.emplace_back(std::move(name), a.value);
        }
        std::sort(attrs.begin(), attrs.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& [name, value] : attrs) {
          line(depth + 1);
          out += name;
          out += "=\"";
          out += value;
          out += "\"\n";
        }
        break;
      }
      case NodeType::kDocument:
        break;
    }
    if (n.firstChild != kNoNode) {
      ++depth;
      id = n.firstChild;
      continue;
    }
    // Climbs while the node is a last child. Reaching the root ends the walk instead of moving on
    // to the root's sibling, and depth falls by one per step.
    while (id != kNoNode && doc.node(id).nextSibling == kNoNode) {
      id = doc.node(id).parent;
      --depth;
      if (id == doc.root()) id = kNoNode;
    }
    if (id != kNoNode) id = doc.node(id).nextSibling;
  }
  return out;
}

}  // namespace platform::html5
