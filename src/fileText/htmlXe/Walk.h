// The walk over a parsed tree that writes the text (inside the package only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fileText/htmlXe/HtmlReader.h"

namespace fileText::htmlXe {

// Tables are drawn with this byte as their column rule and it is taken out (or turned back
// into "|") once the text is complete. It never starts a UTF-8 sequence and the parser reads
// such bytes as U+FFFD, so the text of a page never holds it and a "|" of the page survives.
inline constexpr char kColumnRule = '\xFF';

// Bounds of the walk. Headings, bold text and table cells convert their content in nested
// walks whose output is copied outwards; past kMaxNestedWalks they are read as plain
// containers, so copying stays linear. Quotation prefixes stop growing at kMaxQuotePrefix.
// Nested output emitted inside a quotation is prefixed and broken again at every quoted
// level, which grows it geometrically: kMaxQuotedWalks walks in a quotation still nest (four
// quoted levels of bold read as ever), one more does not.
inline constexpr size_t kMaxNestedWalks = 32;
inline constexpr size_t kMaxQuotedWalks = 4;
inline constexpr int64_t kMaxQuotePrefix = 64;

// A table whose drawing would pass kMaxDrawnTextFactor times the bytes of its cells' texts,
// plus kDrawnTextFloor, is not drawn: its cells run on as words. Every line of a row is framed
// across all of the row's cells, so one cell of many words beside many empty cells draws their
// product. The tables of real pages that draw more than 4 KB draw under 5 times their text;
// small ones, whose frame outweighs their text, stay far under the floor.
inline constexpr size_t kMaxDrawnTextFactor = 32;
inline constexpr size_t kDrawnTextFloor = 4096;

// The cleaned-up text of one node (FromHTMLNode), table rules drawn with kColumnRule.
std::string ConvertNode(const platform::html5::Document& document, platform::html5::NodeId node,
                        ConvertOptions options);

}  // namespace fileText::htmlXe
