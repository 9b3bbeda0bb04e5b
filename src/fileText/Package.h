// An office package (a ZIP container of XML parts) opened once for one conversion, with the
// helpers the XML readers share. Parts are found by name without regard to case (the first of
// equal names wins) and read whole or piece by piece, capped at the text limit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "errorsXe/Error.h"
#include "platform/xml/Tokenizer.h"
#include "fileText/TextReader.h"
#include "platform/zip/ZipArchive.h"

namespace fileText {

class Package {
 public:
  errorsXe::Error Open(const std::string& path);
  // Opens a package held in memory (fuzzing, members of containers).
  errorsXe::Error OpenMemory(std::string bytes);

  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  // The part's entry, or null; its index tells parts apart whatever the spelling of the name.
  const platform::zip::Entry* Find(std::string_view name) const;
  // Appends the part's content; "not find file of " + name when there is none.
  errorsXe::Error Read(std::string_view name, std::string& out);
  // Walks a part piece by piece: `walk` tokenizes it and writes into `out`. A part found broken
  // (its length and checksum are known only at its end) takes back all the walk wrote and gives
  // the part's error, as reading it whole before the walk would have; otherwise the walk's result.
  errorsXe::Error Walk(std::string_view name, util::CText& out,
                       const std::function<errorsXe::Error(platform::xml::ByteSource& xml)>& walk);

 private:
  std::unique_ptr<platform::zip::Archive> archive_;
};

// A relationship target as a part name: an absolute target from the package root, a relative
// one against `baseFolder` ("ppt/", "xl/"); "." and ".." segments resolved (never above the root).
std::string ResolveTarget(std::string_view baseFolder, std::string_view target);

// Reads up to the root element, which must have the local name `local`. "EOF" for a part
// without any element.
errorsXe::Error ExpectRoot(platform::xml::Tokenizer& tok, std::string_view local);

// The last attribute named "id" with a prefix, preferring one in the relationships namespace:
// the relationship that links an entry of a list to its part.
const platform::xml::Attribute* RelationshipId(const platform::xml::Tokenizer& tok);

// Appends to a conversion's text, failing the conversion once it passes the text cap.
template <typename Text>
void AppendCapped(Text& out, std::string_view text) {
  out.append(text);
  CheckTextSize(out.size());
}

}  // namespace fileText
