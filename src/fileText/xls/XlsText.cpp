#include "fileText/xls/XlsText.h"

#include "fileText/xls/WorkBook.h"

namespace fileText::xls {

TextResult WorkbookText(ole2::Source& source) {
  TextResult result;
  WorkBook::Opened opened = WorkBook::OpenReader(source);
  if (opened.err) {
    result.err = std::move(opened.err);
    return result;
  }
  if (!opened.book) return result;
  util::CText& out = result.text;
  for (size_t i = 0; i < opened.book->SheetCount(); ++i) {
    WorkSheet* sheet = opened.book->GetSheet(i);
    out += sheet->name;
    out += "\n\n";
    // Sized once: growing by doubling would hold the old and the new copy at once. Room for
    // the later sheets is guessed too, so their text need not move this one's; the room they
    // do not use is never touched.
    const size_t rowsText = sheet->TextSize();
    CheckTextSize(out.size() + rowsText);
    if (out.size() + rowsText > out.capacity()) {
      const size_t guess = opened.book->LaterTextGuess(i, rowsText);
      out.reserve(std::max(out.size() + rowsText, std::min(out.size() + rowsText + guess, kMaxTextBytes)));
    }
    for (const uint16_t index : sheet->named) {
      sheet->AppendColumns(sheet->rows[index], out);
      out += '\n';
      CheckTextSize(out.size());
    }
    CheckTextSize(out.size());
    opened.book->Release(*sheet);  // printed; the next sheet needs the memory more
  }
  return result;
}

TextResult XlsText::ToText(const std::string& path) {
  doc::mscfb::FileSource source(path);
  return WorkbookText(source);
}

}  // namespace fileText::xls
