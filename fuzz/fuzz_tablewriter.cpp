// Draws a table whose cells are cut from arbitrary bytes: "\x01" ends a cell, "\x02" a row;
// the first row is the header and the last the footer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fileText/htmlXe/tablewriter/Table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  for (size_t i = 0; i < size && i < 4096; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\x01')
      rows.back().emplace_back();
    else if (c == '\x02')
      rows.emplace_back(1);
    else
      rows.back().back() += c;
  }
  std::string out;
  fileText::htmlXe::tablewriter::Table table(out);
  table.SetHeader(rows.front());
  table.SetFooter(rows.back());
  table.AppendBulk(rows);
  table.Render();
  return 0;
}
