// The reader of ".xls" and ".et" files (BIFF5 and BIFF8 workbooks in a compound file): each
// sheet's name and two line feeds, then each row's cells, each followed by a space, and a
// line feed after the row.
#pragma once

#include "fileText/TextReader.h"
#include "fileText/xls/ole2/Ole2.h"

namespace fileText::xls {

class XlsText : public TextReader {
 public:
  TextResult ToText(const std::string& path) override;
};

// The text of a workbook read from `source`.
TextResult WorkbookText(ole2::Source& source);

}  // namespace fileText::xls

namespace fileText {
using xls::XlsText;
}
