// MIME bodies: the multipart reader over a message in memory, and the walk that flattens nested
// multipart bodies into their leaves in document order. Shared by the mail parser and the web
// archive parser, which differ only in the rules `Walk` names.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "errorsXe/Error.h"
#include "fileText/eml/Mail.h"

namespace fileText::eml {

// How a header block ended.
enum class BlockEnd {
  kEmptyLine,  // the block is whole
  kDataEnd,    // the data end inside it: `pos` at the end, the lines read kept
  kFailed,     // too many fields (`err` says so)
};

// Reads one header block of "Name: value" lines up to an empty line. Folded lines join with one
// blank; values are trimmed; lines without a colon are skipped. Advances `pos` past the empty
// line.
BlockEnd ReadHeaderBlock(std::string_view data, size_t& pos, Headers& out, errorsXe::Error& err);

// Parts of a multipart body separated by "--" boundary lines. Parts are views into the data.
class MultipartReader {
 public:
  MultipartReader(std::string_view data, std::string_view boundary);
  enum class Step { kPart, kEnd, kError };
  // The next part's headers and raw content; kEnd at the closing delimiter, at a delimiter
  // followed by nothing but blanks and line ends (it opens no part, the first one included), and
  // at the end of data cut before the closing delimiter once a part was read (the last part then
  // ends with the data, or with its header block when the data end inside it); kError (with
  // `err`) when the data end before any delimiter or hold something else where a delimiter
  // belongs.
  Step Next(Headers& headers, std::string_view& content, errorsXe::Error& err);

 private:
  bool IsDelimiter(std::string_view line) const;
  bool IsClose(std::string_view line) const;
  // A delimiter that the data end on, without its line end.
  bool IsCutDelimiter(std::string_view line) const;
  std::string_view data_;
  std::string dash_;       // "--" boundary
  std::string nlDash_;     // line end + "--" boundary
  size_t pos_ = 0;
  size_t partsRead_ = 0;
};

// How a walk keeps its leaves.
enum class WalkRules {
  kMail,        // every leaf kept; a damaged quoted-printable part keeps what was decoded
  kWebArchive,  // text/plain and text/html leaves only, base64 decoded, Content-Location kept;
                // a damaged part ends the walk with its error
};

struct PartsResult {
  std::vector<Part> parts;
  size_t handed = 0;  // leaves given to a sink instead of gathered in `parts`
  errorsXe::Error err;
};

using LeafSink = std::function<void(Part&&)>;

// The leaves of a multipart body, nested bodies flattened; their content views `data` where no
// decoding was needed, so `data` must outlive them ("multipart specified without
// boundary" for a type without a boundary). A part without Content-Type is text/plain in
// us-ascii. Nesting deeper than kMaxNesting leaves the part one leaf. Decoded bytes of one walk
// are held to the text cap.
PartsResult bodyToParts(std::string_view contentType, std::string_view data, WalkRules rules);

// The same walk handing each leaf to `onLeaf` as soon as it is read, so that its decoded bytes
// are gone before the next part is decoded. The leaves of a nested body still come once that
// body was read whole, since a nested body that fails is one leaf instead.
PartsResult WalkLeaves(std::string_view contentType, std::string_view data, WalkRules rules, const LeafSink& onLeaf);

// The charset label of a Content-Type value: the text after the first "charset=" (any case) to
// the end of the value, quotes removed and trimmed; "UTF-8" when there is none.
std::string CharsetOfType(std::string_view contentType);

// Lower-case ASCII.
std::string AsciiLower(std::string_view text);
// Equal without regard to ASCII case.
bool EqualNoCase(std::string_view a, std::string_view b);
// The first position of `needle` in `text` from `from` on, without regard to ASCII case.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from = 0);
// `text` contains `needle` without regard to ASCII case.
bool ContainsNoCase(std::string_view text, std::string_view needle);

}  // namespace fileText::eml
