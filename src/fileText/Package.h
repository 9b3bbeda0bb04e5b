// An office package (a ZIP container of XML parts) opened once for one conversion, with the
// helpers the XML readers share. Parts are found by name without regard to case (the first of
// equal names wins) and read whole or piece by piece, capped at the text limit.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "errorsXe/Error.h"
#include "platform/xml/Tokenizer.h"
#include "fileText/TextReader.h"
#include "platform/zip/ZipArchive.h"

namespace fileText {

// A part read piece by piece for the XML tokenizer. The error that ended it stays here, so a
// reader can tell a broken part from broken XML.
class PartSource : public platform::xml::ByteSource {
 public:
  explicit PartSource(std::unique_ptr<platform::zip::MemberReader> reader) : reader_(std::move(reader)) {}
  errorsXe::Error Read(std::string& out, bool& done) override;
  // The part's own error: none while it reads soundly.
  const errorsXe::Error& error() const { return error_; }
  // Reads the rest without keeping it, so that its length and checksum are checked; the part's
  // error if any.
  errorsXe::Error Drain();

 private:
  std::unique_ptr<platform::zip::MemberReader> reader_;
  errorsXe::Error error_;
  bool done_ = false;
};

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
  // Opens the part for reading piece by piece; the errors of Read for a part that is missing,
  // declared too large or not readable at all.
  errorsXe::Error OpenPart(std::string_view name, std::unique_ptr<PartSource>& out);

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
inline void AppendCapped(std::string& out, std::string_view text) {
  out.append(text);
  CheckTextSize(out.size());
}

}  // namespace fileText
