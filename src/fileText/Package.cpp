/*
 * Opens one ZIP archive as an office package. Parts are looked up by name and are either read
 * whole under kMaxTextBytes or streamed through PartSource to an XML walk. The walk's output is
 * taken back if the part proves broken at its end. Also resolves relationship targets into part
 * names, checks a part's root element and picks an element's relationship id. Open or OpenMemory
 * must run first: until then archive_ is null and every part is reported missing.
 */
#include "fileText/Package.h"

#include <algorithm>
#include <vector>

#include "errorsXe/Fault.h"
#include "fileText/TextReader.h"

namespace fileText {

errorsXe::Error Package::Open(const std::string& path) { return platform::zip::Archive::Open(path, archive_); }

errorsXe::Error Package::OpenMemory(std::string bytes) {
  return platform::zip::Archive::OpenMemory(std::move(bytes), archive_);
}

const platform::zip::Entry* Package::Find(std::string_view name) const {
  return archive_ ? archive_->Find(name) : nullptr;
}

namespace {

errorsXe::Error NoSuchPart(std::string_view name) { return errorsXe::Error::Plain("not find file of " + std::string(name)); }

// A part read piece by piece for the tokenizer. The error that ended it stays here, so a walk
// can tell a broken part from broken XML.
class PartSource : public platform::xml::ByteSource {
 public:
  explicit PartSource(std::unique_ptr<platform::zip::MemberReader> reader) : reader_(std::move(reader)) {}
  errorsXe::Error Read(std::string& out, bool& done) override {
    // Once an error or the end is reached, the member reader is not called again; later calls
    // repeat the same error and done state.
    if (!error_ && !done_) error_ = reader_->Read(out, done_);
    // done is set on an error too, so a caller looping until done always stops.
    done = done_ || error_;
    return error_;
  }
  // Reads the rest without keeping it, so that its length and checksum are checked.
  errorsXe::Error Drain() {
    std::string piece;
    for (bool done = false; !done;) {
      piece.clear();
      if (auto err = Read(piece, done)) return err;
    }
    return {};
  }

 private:
  std::unique_ptr<platform::zip::MemberReader> reader_;
  errorsXe::Error error_;
  bool done_ = false;
};

}  // namespace

errorsXe::Error Package::Walk(std::string_view name, util::CText& out,
                              const std::function<errorsXe::Error(platform::xml::ByteSource& xml)>& walk) {
  const platform::zip::Entry* entry = archive_ ? archive_->Find(name) : nullptr;
  if (!entry) return NoSuchPart(name);
  std::unique_ptr<platform::zip::MemberReader> reader;
  // kMaxTextBytes bounds what the member may give.
  if (auto err = archive_->OpenMember(*entry, reader, kMaxTextBytes)) return err;
  PartSource source(std::move(reader));
  // The length of out before the walk, kept so a broken part's output can be cut back to it.
  const size_t start = out.size();
  errorsXe::Error result;
  try {
    result = walk(source);
  } catch (const errorsXe::RuntimeFault&) {
    // Past the text cap: still nothing from a part that is broken further on.
    if (auto broken = source.Drain()) {
      out.resize(start);
      return broken;
    }
    throw;
  }
  // Drained even when the walk stopped early or failed, so a broken part's error wins over the
  // walk's own result.
  if (auto broken = source.Drain()) {
    out.resize(start);
    return broken;
  }
  return result;
}

errorsXe::Error Package::Read(std::string_view name, std::string& out) {
  const platform::zip::Entry* entry = archive_ ? archive_->Find(name) : nullptr;
  if (!entry) return NoSuchPart(name);
  return archive_->ReadAll(*entry, out, kMaxTextBytes);
}

std::string ResolveTarget(std::string_view baseFolder, std::string_view target) {
  std::string joined;
  // A leading "/" means a target from the package root; otherwise baseFolder, which must end in
  // "/", is put in front.
  if (!target.empty() && target[0] == '/') joined.assign(target.substr(1));
  else joined = std::string(baseFolder) + std::string(target);
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Empty segments from doubled or trailing slashes and "." segments are dropped.
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      // A ".." at the root is dropped. Example: "ppt/" with "../../media/a.png" gives ppt, then
      // up, then up again with nothing left, then "media/a.png".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back('/');
    out.append(parts[i]);
  }
  return out;
}

errorsXe::Error ExpectRoot(platform::xml::Tokenizer& tok, std::string_view local) {
  while (tok.Next()) {
    // Declarations, comments and text before the first start tag are skipped; that first start tag
    // alone decides.
    if (tok.kind() != platform::xml::TokenKind::kStart) continue;
    if (tok.local() == local) return {};
    return errorsXe::Error::Plain("expected element type <" + std::string(local) + "> but have <" +
                                  std::string(tok.local()) + ">");
  }
  // The tokenizer ran out without a start tag: its own error is the answer.
  return tok.error();
}

const platform::xml::Attribute* RelationshipId(const platform::xml::Tokenizer& tok) {
  constexpr std::string_view kTransitional = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  constexpr std::string_view kStrict = "http://purl.oclc.org/ooxml/officeDocument/relationships";
  const platform::xml::Attribute* any = nullptr;
  const platform::xml::Attribute* bound = nullptr;
  for (const auto& a : tok.attributes()) {
    // Unprefixed "id" attributes and namespace declarations named "xmlns:id" are never candidates.
    if (a.local != "id" || a.prefix.empty() || a.prefix == "xmlns") continue;
    any = &a;
    std::string_view ns = tok.NamespaceOf(a.prefix);
    // Later matches overwrite earlier ones, so the last id in the relationships namespace wins,
    // and failing that the last prefixed id of all.
    if (ns == kTransitional || ns == kStrict) bound = &a;
  }
  return bound ? bound : any;
}

}  // namespace fileText
