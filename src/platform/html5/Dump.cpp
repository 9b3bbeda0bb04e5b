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
  NodeId id = doc.node(doc.root()).firstChild;
  while (id != kNoNode) {
    const Node& n = doc.node(id);
    line(depth);
    switch (n.type) {
      case NodeType::kDoctype: {
        out += "<!DOCTYPE " + n.tag;
        const std::string* pub = doc.attribute(id, "public");
        const std::string* sys = doc.attribute(id, "system");
        if ((pub && !pub->empty()) || (sys && !sys->empty())) {
          out += " \"" + (pub ? *pub : std::string()) + "\" \"" + (sys ? *sys : std::string()) + "\"";
        }
        out += ">\n";
        break;
      }
      case NodeType::kComment:
        out += "<!-- " + n.data + " -->\n";
        break;
      case NodeType::kText:
        out += "\"" + n.data + "\"\n";
        break;
      case NodeType::kElement: {
        out += "<";
        if (n.ns == Namespace::kSvg) out += "svg ";
        if (n.ns == Namespace::kMathMl) out += "math ";
        out += n.tag + ">\n";
        std::vector<std::pair<std::string, const std::string*>> attrs;
        for (const Attribute& a : n.attributes) {
          attrs.emplace_back(a.prefix.empty() ? a.name : a.prefix + " " + a.name, &a.value);
        }
        std::sort(attrs.begin(), attrs.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& [name, value] : attrs) {
          line(depth + 1);
          out += name + "=\"" + *value + "\"\n";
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
