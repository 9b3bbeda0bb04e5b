// Plain text of a Word 97-2003 binary document: the File Information Block, the piece table
// in the table stream, and every piece of text in character-position order, with field
// instructions removed and field results kept.
#pragma once

#include <string>

#include "errorsXe/Error.h"
#include "fileText/doc/mscfb/Mscfb.h"
#include "util/CText.h"

namespace fileText::doc {

struct ParsedText {
  util::CText text;  // UTF-8
  errorsXe::Error err;
};

// Failures of the container, the FIB and the piece table read "Error processing file: " +
// the cause; a failed read of a piece is returned bare. No partial text on failure.
ParsedText ParseDoc(mscfb::Source& source);

}  // namespace fileText::doc
