// Workbooks (".xlsx", ".xlsm", ".xltm"): every worksheet's rows in sheet-list order, each
// sheet followed by its framing line. Values are written as stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fileText/Package.h"
#include "fileText/TextReader.h"
#include "platform/xml/Tokenizer.h"

namespace fileText {

// The shared-string table: every string's text in one arena.
class SharedStrings {
 public:
  // Decodes a shared-string part (root "sst"). Each "si" gives the decoded text of its "t"
  // and of the "t" of its runs, phonetic runs left out.
  errorsXe::Error Read(std::string_view xml);
  size_t size() const { return spans_.size(); }
  // The string a cell's stored value selects, or empty text when the value selects none.
  std::string_view Lookup(std::string_view value) const;

 private:
  std::string arena_;
  std::vector<std::pair<uint64_t, uint64_t>> spans_;  // offset, length in arena_
};

// The stored value read as a decimal integer: optional sign, 0 for text that is no number,
// clamped to the 64-bit range.
int64_t ParseCellIndex(std::string_view value);

class XlsxText : public TextReader {
 public:
  TextResult ToText(const std::string& path) override;
  TextResult ToText(Package& package);

 private:
  struct SheetEntry {
    std::string name, relId;
  };
  errorsXe::Error sheet(Package& package, const std::string& part);
  errorsXe::Error writeRows(platform::xml::ByteSource& xml);

  SharedStrings shared_;
  util::CText builder_;
  std::string value_, type_, inline_;
};

}  // namespace fileText
