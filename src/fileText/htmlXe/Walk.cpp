#include "fileText/htmlXe/Walk.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "fileText/htmlXe/tablewriter/Table.h"
#include "util/Text.h"

namespace fileText::htmlXe {
namespace {

using platform::html5::Document;
using platform::html5::kNoNode;
using platform::html5::Node;
using platform::html5::NodeId;
using platform::html5::NodeType;

// Past this column a quotation line is broken at white space.
constexpr int64_t kQuoteLineWidth = 74;

bool IsSpace(char32_t cp) { return util::IsWhiteSpace(cp); }

// One table under collection.
struct tableTraverseContext {
  std::vector<std::string> headerCells;
  std::vector<std::vector<std::string>> bodyRows;
  std::vector<std::string> footerCells;
  // The size of the table drawn from these cells, kept as each cell arrives: every line of a
  // row is padded across all of its cells, so a wide row beside one long cell can draw many
  // times its text.
  tablewriter::DrawnSize drawnSize{1};
  size_t rowIndex = 0;  // tr elements finished
  bool inFooter = false;
  bool implicitRow = false;  // a cell outside any tr opened the row at rowIndex

  void init() { *this = tableTraverseContext(); }

  // The row that receives body cells. A cell with no row open (possible inside template
  // contents) opens one of its own; the next tr closes it.
  std::vector<std::string>& currentRow() {
    if (rowIndex >= bodyRows.size()) {
      bodyRows.resize(rowIndex + 1);
      implicitRow = true;
    }
    return bodyRows[rowIndex];
  }
  void startRow() {
    if (implicitRow) {
      ++rowIndex;
      implicitRow = false;
    }
    bodyRows.emplace_back();
  }
};

// The state of one walk: where its text goes and how the next piece is laid out.
struct textifyTraverseContext {
  std::string output;
  // Read once: a page converts no inner document while it is walked.
  size_t textLeft = TextBytesLeft();
  std::string quotePrefix;
  tableTraverseContext pendingTable;
  ConvertOptions options;
  bool lastWasSpace = false;
  bool afterDiv = false;
  int64_t quoteDepth = 0;
  int64_t column = 0;  // code points since the last line feed, prefixes not counted
  bool inPre = false;
  bool collectingTable = false;  // a table of this context is open: its rows go to pendingTable

  void setQuoteDepth(int64_t depth) {
    quoteDepth = depth;
    quotePrefix.assign(static_cast<size_t>(std::min(depth, kMaxQuotePrefix)), '>');
    if (depth > 0) quotePrefix += ' ';
  }

  void emit(std::string_view text);

 private:
  void writeLine(std::string_view body, bool lineFeed, bool leadingDot);
  void writeBody(std::string_view body, char32_t& last);
};

// Writes a text broken into lines by breakLongLines, streamed: each line is written as soon
// as it is cut. The cuts depend only on the column at the start, as if all were cut first.
void textifyTraverseContext::emit(std::string_view text) {
  if (text.empty()) return;
  const bool leadingDot = text.front() == '.';
  if (quoteDepth == 0) {
    writeLine(text, false, leadingDot);
    return;
  }
  int64_t c = column;
  if (c >= kQuoteLineWidth) {
    writeLine({}, true, leadingDot);
    c = 0;
  }
  size_t pos = 0;
  size_t offsets[kQuoteLineWidth + 1];
  bool spaces[kQuoteLineWidth + 1];
  while (pos < text.size()) {
    // A cut is due when the rest plus the column reaches 75 code points: look at the first
    // 75 - c of them.
    const auto limit = static_cast<size_t>(kQuoteLineWidth - c);
    size_t count = 0;
    size_t p = pos;
    while (count <= limit && p < text.size()) {
      offsets[count] = p;
      spaces[count] = IsSpace(util::NextCodePoint(text, p));
      ++count;
    }
    if (count <= limit) break;
    size_t cut = text.size();
    bool found = false;
    for (size_t k = limit + 1; k-- > 0;) {
      if (spaces[k]) {
        cut = offsets[k];
        found = true;
        break;
      }
    }
    if (!found) {
      for (p = offsets[limit]; p < text.size();) {
        size_t start = p;
        if (IsSpace(util::NextCodePoint(text, p))) {
          cut = start;
          break;
        }
      }
    }
    writeLine(text.substr(pos, cut - pos), true, leadingDot);
    pos = cut;
    while (pos < text.size()) {
      size_t next = pos;
      if (!IsSpace(util::NextCodePoint(text, next))) break;
      pos = next;
    }
    c = 0;
  }
  if (pos < text.size()) writeLine(text.substr(pos), false, leadingDot);
}

void textifyTraverseContext::writeLine(std::string_view body, bool lineFeed, bool leadingDot) {
  char32_t first = '\n';
  if (!body.empty()) {
    size_t p = 0;
    first = util::NextCodePoint(body, p);
  }
  if (!IsSpace(first) && !lastWasSpace && !leadingDot) {
    output += ' ';
    ++column;
  }
  char32_t last = 0;
  writeBody(body, last);
  if (lineFeed) writeBody("\n", last);
  lastWasSpace = IsSpace(last);
  if (output.size() > textLeft) CheckTextSize(output.size());
}

// Code point by code point: bytes that start no UTF-8 sequence become U+FFFD, except the
// column rule of drawn tables; every line feed resets the column and writes the prefix.
void textifyTraverseContext::writeBody(std::string_view body, char32_t& last) {
  size_t i = 0;
  while (i < body.size()) {
    const auto byte = static_cast<unsigned char>(body[i]);
    if (byte == '\n') {
      output += '\n';
      column = 0;
      if (!quotePrefix.empty()) {
        output += quotePrefix;
        if (output.size() > textLeft) CheckTextSize(output.size());
      }
      last = '\n';
      ++i;
    } else if (byte < 0x80) {
      size_t j = i + 1;
      while (j < body.size() && static_cast<unsigned char>(body[j]) < 0x80 && body[j] != '\n') ++j;
      output.append(body.substr(i, j - i));
      column += static_cast<int64_t>(j - i);
      last = static_cast<unsigned char>(body[j - 1]);
      i = j;
    } else {
      size_t start = i;
      char32_t cp = util::NextCodePoint(body, i);
      if (cp == 0xFFFD && i - start == 1)
        output += body[start] == kColumnRule ? std::string_view(&kColumnRule, 1) : std::string_view("\xEF\xBF\xBD");
      else
        output.append(body.substr(start, i - start));
      ++column;
      last = cp;
    }
  }
}

// Runs of spaces, carriage returns, line feeds and tabs become one space; then trimmed.
std::string CollapseSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  for (char c : text) {
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
      if (!inRun) out += ' ';
      inRun = true;
    } else {
      out += c;
      inRun = false;
    }
  }
  std::string_view trimmed = util::TrimSpace(out);
  return std::string(trimmed);
}

// Every line feed loses one space after it, runs of line feeds become one, then trimmed. In
// place: the text only shrinks.
std::string CleanUp(std::string text) {
  size_t out = 0;
  size_t i = 0;
  const size_t size = text.size();
  while (i < size) {
    const char c = text[i++];
    if (c != '\n') {
      text[out++] = c;
      continue;
    }
    if (out == 0 || text[out - 1] != '\n') text[out++] = '\n';
    if (i < size && text[i] == ' ') ++i;
  }
  text.resize(out);
  std::string_view trimmed = util::TrimSpace(text);
  const size_t lead = static_cast<size_t>(trimmed.data() - text.data());
  text.resize(lead + trimmed.size());
  text.erase(0, lead);
  return text;
}

size_t CountCodePoints(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) util::NextCodePoint(text, pos);
  return count;
}

std::string getAttrVal(const Node& node, std::string_view name) {
  for (const auto& attribute : node.attributes())
    if (attribute.name == name) return std::string(attribute.value);
  return {};
}

std::string normalizeHrefLink(std::string_view link) {
  std::string_view trimmed = util::TrimSpace(link);
  if (trimmed.substr(0, 7) == "mailto:") trimmed.remove_prefix(7);
  return std::string(trimmed);
}

// What is done once the children of an element have been walked.
enum class After : uint8_t {
  kNothing,
  kParagraph,
  kDiv,
  kListItem,
  kHeading1,
  kHeading2,
  kHeading3,
  kBold,
  kLink,
  kPre,
  kQuote,
  kTable,
  kTableAsWords,
  kCaption,
  kRow,
  kFooter,
  kHeaderCell,
  kBodyCell,
  kConverted,  // a nested walk of one node ends: clean it up and hand it outwards
};

struct Frame {
  NodeId element;  // whose children are walked (kNoNode for a single node)
  NodeId next;     // the next node to visit
  bool single;     // visit `next` only, not its siblings
  After after;
  std::string text;  // a link's text; a cell's joined child texts
  bool started = false;  // a cell has received a child text
};

// The explicit-stack walk. Contexts nest for headings, bold text and the children of table
// cells; the innermost is always contexts_.back().
class Walker {
 public:
  explicit Walker(const Document& document) : doc_(document) {}

  std::string Convert(NodeId node, ConvertOptions options) {
    textifyTraverseContext context;
    context.options = options;
    contexts_.push_back(std::move(context));
    frames_.push_back({kNoNode, node, true, After::kConverted, {}, false});
    run();
    return std::move(result_);
  }

 private:
  textifyTraverseContext& ctx() { return contexts_.back(); }

  void push(NodeId element, After after, std::string text = {}) {
    frames_.push_back({element, doc_.node(element).firstChild, false, after, std::move(text), false});
  }

  bool canNest() const {
    if (contexts_.size() >= kMaxNestedWalks) return false;
    size_t quoted = 0;
    for (const textifyTraverseContext& context : contexts_) quoted += context.quoteDepth > 0 ? 1 : 0;
    return quoted <= kMaxQuotedWalks;
  }

  void nest(ConvertOptions options, bool lastWasSpace) {
    textifyTraverseContext context;
    context.options = options;
    context.lastWasSpace = lastWasSpace;
    contexts_.push_back(std::move(context));
  }

  std::string unnest() {
    std::string text = std::move(ctx().output);
    contexts_.pop_back();
    return text;
  }

  void run() {
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.next == kNoNode) {
        Frame done = std::move(frame);
        frames_.pop_back();
        finish(done);
        continue;
      }
      NodeId node = frame.next;
      frame.next = frame.single ? kNoNode : doc_.node(node).nextSibling;
      if (frame.after == After::kHeaderCell || frame.after == After::kBodyCell) {
        // Each child of a cell is converted on its own, with the options around the cell but
        // tables read as paragraphs: the drawn table puts every word of a cell on a line of its
        // own, so an inner table drawn first would have each of its padding spaces become a
        // line, and every level of layout tables would multiply the text.
        ConvertOptions options = ctx().options;
        options.PrettyTables = false;
        nest(options, false);
        frames_.push_back({kNoNode, node, true, After::kConverted, {}, false});
        continue;
      }
      traverse(node);
    }
  }

  void traverse(NodeId id) {
    const Node& node = doc_.node(id);
    switch (node.type) {
      case NodeType::kText:
        if (ctx().inPre)
          ctx().emit(node.data());
        else
          ctx().emit(CollapseSpace(node.data()));
        break;
      case NodeType::kElement:
        handleElement(id);
        break;
      default:
        push(id, After::kNothing);
        break;
    }
  }

  void handleElement(NodeId id) {
    const Node& node = doc_.node(id);
    textifyTraverseContext& c = ctx();
    c.afterDiv = false;
    const std::string_view tag = node.tag;
    if (tag == "br") {
      c.emit("\n");
    } else if (tag == "p" || tag == "ul") {
      paragraphHandler(id);
    } else if (tag == "div") {
      if (c.column > 0) c.emit("\n");
      push(id, After::kDiv);
    } else if (tag == "li") {
      c.emit("* ");
      push(id, After::kListItem);
    } else if (tag == "h1" || tag == "h2" || tag == "h3") {
      if (!canNest()) return push(id, After::kNothing);
      nest(ConvertOptions{}, false);
      push(id, tag == "h1" ? After::kHeading1 : tag == "h2" ? After::kHeading2 : After::kHeading3);
    } else if (tag == "b" || tag == "strong") {
      if (!canNest()) return push(id, After::kNothing);
      nest(ConvertOptions{}, true);
      push(id, After::kBold);
    } else if (tag == "a") {
      handleLink(id);
    } else if (tag == "table" || tag == "tfoot" || tag == "th" || tag == "tr" || tag == "td") {
      if (c.options.PrettyTables)
        handleTableElement(id);
      else if (tag == "table")
        paragraphHandler(id);
      else
        push(id, After::kNothing);
    } else if (tag == "caption" && node.ns == platform::html5::Namespace::kHtml && c.options.PrettyTables) {
      // A caption is written by the walk of its table, into the same context: a table inside
      // it would restart the collection of the table around it, which then draws the inner
      // table's cells again. Like a table inside a cell, it runs on as words.
      c.options.PrettyTables = false;
      push(id, After::kCaption);
    } else if (tag == "pre") {
      c.inPre = true;
      push(id, After::kPre);
    } else if (tag == "blockquote") {
      c.setQuoteDepth(c.quoteDepth + 1);
      c.emit("\n");
      if (c.quoteDepth == 1) c.emit("\n");
      push(id, After::kQuote);
    } else if (tag == "style" || tag == "script" || tag == "head" || tag == "noscript") {
      // Skipped whole; noscript holds raw markup since scripting is on.
    } else {
      push(id, After::kNothing);
    }
  }

  void paragraphHandler(NodeId id) {
    ctx().emit("\n\n");
    push(id, After::kParagraph);
  }

  void handleLink(NodeId id) {
    const Node& node = doc_.node(id);
    std::string linkText;
    if (node.firstChild != kNoNode && node.firstChild == node.lastChild) {
      const Node& only = doc_.node(node.firstChild);
      if (only.type == NodeType::kText) linkText = only.data();
      if (only.type == NodeType::kElement && only.tag == "img") {
        std::string alt = getAttrVal(only, "alt");
        if (!alt.empty()) ctx().emit(alt);
        linkTarget(id, linkText);
        return;
      }
    }
    push(id, After::kLink, std::move(linkText));
  }

  void linkTarget(NodeId id, const std::string& linkText) {
    std::string target = getAttrVal(doc_.node(id), "href");
    if (!target.empty()) target = normalizeHrefLink(target);
    if (!ctx().options.HideLinkTargets && !target.empty() && target != linkText) ctx().emit("( " + target + " )");
  }

  void handleTableElement(NodeId id) {
    const std::string_view tag = doc_.node(id).tag;
    textifyTraverseContext& c = ctx();
    if (tag == "table" && c.collectingTable) {
      // A table inside one whose rows are being collected (from a template standing in it):
      // drawing it would restart the collection, and the table around it would draw its rows
      // again. Like a table inside a cell or a caption, it runs on as words.
      c.options.PrettyTables = false;
      c.emit("\n\n");
      push(id, After::kTableAsWords);
    } else if (tag == "table") {
      c.emit("\n\n");
      c.pendingTable.init();
      c.collectingTable = true;
      push(id, After::kTable);
    } else if (tag == "tr") {
      c.pendingTable.startRow();
      push(id, After::kRow);
    } else if (tag == "tfoot") {
      c.pendingTable.inFooter = true;
      push(id, After::kFooter);
    } else if (!canNest()) {
      push(id, After::kNothing);
    } else {
      push(id, tag == "th" ? After::kHeaderCell : After::kBodyCell);
    }
  }

  void finish(Frame& frame) {
    switch (frame.after) {
      case After::kNothing:
        break;
      case After::kParagraph:
        ctx().emit("\n\n");
        break;
      case After::kDiv:
        if (!ctx().afterDiv) ctx().emit("\n");
        ctx().afterDiv = true;
        break;
      case After::kListItem:
        ctx().emit("\n");
        break;
      case After::kHeading1:
      case After::kHeading2:
      case After::kHeading3:
        heading(frame.after, unnest());
        break;
      case After::kBold: {
        std::string inner = unnest();
        std::string text;
        text.reserve(inner.size() + 2);
        text += '*';
        text += inner;
        text += '*';
        ctx().emit(text);
        break;
      }
      case After::kLink:
        linkTarget(frame.element, frame.text);
        break;
      case After::kPre:
        ctx().inPre = false;
        break;
      case After::kQuote:
        ctx().setQuoteDepth(ctx().quoteDepth - 1);
        ctx().emit("\n\n");
        break;
      case After::kTable:
        ctx().collectingTable = false;
        drawTable();
        break;
      case After::kTableAsWords:
        ctx().emit("\n\n");
        ctx().options.PrettyTables = true;
        break;
      case After::kCaption:
        ctx().options.PrettyTables = true;
        break;
      case After::kRow:
        ++ctx().pendingTable.rowIndex;
        break;
      case After::kFooter:
        ctx().pendingTable.inFooter = false;
        break;
      case After::kHeaderCell: {
        tableTraverseContext& table = ctx().pendingTable;
        table.drawnSize.AddHeaderCell(frame.text);
        table.headerCells.push_back(std::move(frame.text));
        break;
      }
      case After::kBodyCell: {
        tableTraverseContext& table = ctx().pendingTable;
        if (table.inFooter) {
          table.drawnSize.AddFooterCell(frame.text);
          table.footerCells.push_back(std::move(frame.text));
        } else {
          std::vector<std::string>& row = table.currentRow();
          table.drawnSize.AddBodyCell(table.rowIndex, frame.text);
          row.push_back(std::move(frame.text));
        }
        break;
      }
      case After::kConverted: {
        std::string text = CleanUp(unnest());
        if (frames_.empty()) {
          result_ = std::move(text);
        } else {
          Frame& cell = frames_.back();
          // Each child is capped on its own; their sum must be too, before the table sees it.
          CheckTextSize(cell.text.size() + 1 + text.size());
          if (cell.started) cell.text += '\n';
          cell.text += text;
          cell.started = true;
        }
        break;
      }
    }
  }

  void heading(After level, const std::string& s) {
    size_t widest = 0;
    for (size_t start = 0; start <= s.size();) {
      size_t lf = s.find('\n', start);
      if (lf == std::string::npos) lf = s.size();
      widest = std::max(widest, CountCodePoints(std::string_view(s).substr(start, lf - start)));
      start = lf + 1;
    }
    const std::string bar(widest > 0 ? widest - 1 : 0, level == After::kHeading1 ? '*' : '-');
    std::string text;
    text.reserve(s.size() + 2 * bar.size() + 8);
    text += "\n\n";
    if (level != After::kHeading3) {
      text += bar;
      text += '\n';
    }
    text += s;
    text += '\n';
    text += bar;
    text += "\n\n";
    ctx().emit(text);
  }

  // Draws the table collected in this context, or, when the drawing would be many times its
  // text, writes the cells as words in the order a drawing shows them. Decided before anything
  // is drawn.
  void drawTable() {
    textifyTraverseContext& c = ctx();
    tableTraverseContext& pending = c.pendingTable;
    const tablewriter::DrawnSize& size = pending.drawnSize;
    if (size.Bytes() > static_cast<long double>(kMaxDrawnTextFactor) * static_cast<long double>(size.TextBytes()) +
                           static_cast<long double>(kDrawnTextFloor)) {
      for (const std::string& cell : pending.headerCells) c.emit(cell);
      for (const std::vector<std::string>& row : pending.bodyRows)
        for (const std::string& cell : row) c.emit(cell);
      for (const std::string& cell : pending.footerCells) c.emit(cell);
    } else {
      std::string drawn;
      tablewriter::Table table(drawn, std::string(1, kColumnRule));
      // Moved: only the next table of this context reads pendingTable again, and it starts anew.
      table.SetHeader(std::move(pending.headerCells));
      table.SetFooter(std::move(pending.footerCells));
      table.AppendBulk(std::move(pending.bodyRows));
      table.Render();
      c.emit(drawn);
    }
    pending.init();
    c.emit("\n\n");
  }

  const Document& doc_;
  std::vector<textifyTraverseContext> contexts_;
  std::vector<Frame> frames_;
  std::string result_;
};

}  // namespace

std::string ConvertNode(const Document& document, NodeId node, ConvertOptions options) {
  if (node >= document.size()) return {};
  Walker walker(document);
  return walker.Convert(node, options);
}

}  // namespace fileText::htmlXe
