#include "fileText/ofd/OfdText.h"

#include <charconv>
#include <cstdint>

namespace fileText {

using platform::xml::TokenKind;
using platform::xml::Tokenizer;

namespace {

// Splits at every single space: consecutive spaces give empty fields, "" gives one field.
std::vector<std::string_view> SplitSpaces(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t from = 0;
  for (;;) {
    const size_t space = text.find(' ', from);
    fields.push_back(text.substr(from, space == std::string_view::npos ? std::string_view::npos : space - from));
    if (space == std::string_view::npos) return fields;
    from = space + 1;
  }
}

// An optional "+" is accepted as a sign; a second sign after it is not.
bool StripPlus(std::string_view& field) {
  if (field.empty() || field[0] != '+') return true;
  field.remove_prefix(1);
  return field.empty() || (field[0] != '+' && field[0] != '-');
}

// A whole decimal number, 0 when the field is none or does not fit 64 bits.
int64_t ParseWhole(std::string_view field) {
  if (!StripPlus(field)) return 0;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc() && end == field.data() + field.size() ? value : 0;
}

std::string AttributeValue(const Tokenizer& tok, std::string_view local) {
  const auto* attr = tok.FindAttribute(local);
  return attr ? Tokenizer::Value(*attr) : std::string();
}

// Replaces `field` with the character data directly inside the element at the tokenizer.
errorsXe::Error ReadField(Tokenizer& tok, std::string& field) {
  field.clear();
  return tok.ReadOwnText(field);
}

// The folder of a cleaned part name: everything before its last "/", "" for a top-level part.
std::string FolderOf(const std::string& part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

}  // namespace

double ParseFloat32(std::string_view field) {
  if (!StripPlus(field)) return 0;
  float value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc() && end == field.data() + field.size() ? static_cast<double>(value) : 0;
}

rect boundaryToRect(std::string_view text) {
  const std::vector<std::string_view> fields = SplitSpaces(text);
  if (fields.size() < 4) return {};
  return {ParseFloat32(fields[0]), ParseFloat32(fields[1]), ParseFloat32(fields[2]), ParseFloat32(fields[3])};
}

double deltaX(std::string_view text) {
  const std::vector<std::string_view> fields = SplitSpaces(text);
  double sum = 0;
  for (size_t i = 0; i < fields.size();) {
    if (fields[i] == "g") {
      if (i + 2 >= fields.size()) return 0;
      sum += static_cast<double>(ParseWhole(fields[i + 1])) * ParseFloat32(fields[i + 2]);
      i += 3;
    } else {
      sum += ParseFloat32(fields[i]);
      ++i;
    }
  }
  return sum;
}

TextResult OfdText::ToText(const std::string& path) {
  Package package;
  if (package.Open(path)) return {{}, errorsXe::Error::Plain("not an OFD package")};
  return ToText(package);
}

TextResult OfdText::ToText(Package& package) {
  builder_.clear();
  budget_ = ReadBudget(readLimit_);
  ofdxmlBase base;
  if (auto err = xmlbase(package, base)) return {{}, err};
  AppendCapped(builder_, "Title: " + base.Title + "\nAuthor: " + base.Author + "\nDate: " + base.CreationDate + "\n\n");

  // Part names are cleaned and a leading "/" means the package root, so a root part or a page
  // named either way is found, and no name leads out of the package.
  const std::string rootPart = ResolveTarget("", base.DocRoot);
  odfxmlDocument doc;
  if (auto err = pagesList(package, rootPart, doc)) return {{}, err};
  const std::string folder = FolderOf(rootPart);
  for (size_t i = 0; i < doc.Pages.size(); ++i) {
    AppendCapped(builder_, "----------Page" + std::to_string(i) + "----------\n");
    if (auto err = prasePage(package, ResolveTarget(folder, doc.Pages[i].BaseLoc))) return {std::move(builder_), err};
    AppendCapped(builder_, "\n\n");
  }
  return {std::move(builder_), {}};
}

// OFD>DocBody>DocInfo>{Title, Author, CreationDate} and OFD>DocBody>DocRoot; a repeated
// element overwrites the value before it.
errorsXe::Error OfdText::xmlbase(Package& package, ofdxmlBase& base) {
  std::string xml;
  if (auto err = readPart(package, "OFD.xml", xml)) return err;
  Tokenizer tok(xml);
  if (auto err = ExpectRoot(tok, "OFD")) return err;
  bool inBody = false, inInfo = false;
  while (tok.Next()) {
    if (tok.kind() == TokenKind::kStart) {
      const std::string_view local = tok.local();
      const size_t depth = tok.depth();
      errorsXe::Error err;
      if (depth == 2) {
        inBody = local == "DocBody";
      } else if (depth == 3 && inBody) {
        if (local == "DocInfo") inInfo = true;
        else if (local == "DocRoot") err = ReadField(tok, base.DocRoot);
      } else if (depth == 4 && inInfo) {
        if (local == "Title") err = ReadField(tok, base.Title);
        else if (local == "Author") err = ReadField(tok, base.Author);
        else if (local == "CreationDate") err = ReadField(tok, base.CreationDate);
      }
      if (err) return err;
    } else if (tok.kind() == TokenKind::kEnd) {
      if (tok.depth() == 2) inInfo = false;
      if (tok.depth() == 1) inBody = inInfo = false;
      if (tok.depth() == 0) return {};
    }
  }
  return tok.error();
}

// Document>Pages>Page in document order.
errorsXe::Error OfdText::pagesList(Package& package, const std::string& rootPart, odfxmlDocument& doc) {
  std::string xml;
  if (auto err = readPart(package, rootPart, xml)) return err;
  Tokenizer tok(xml);
  if (auto err = ExpectRoot(tok, "Document")) return err;
  bool inPages = false;
  while (tok.Next()) {
    if (tok.kind() == TokenKind::kStart) {
      if (tok.depth() == 2) {
        inPages = tok.local() == "Pages";
      } else if (tok.depth() == 3 && inPages && tok.local() == "Page") {
        doc.Pages.push_back({AttributeValue(tok, "BaseLoc"), AttributeValue(tok, "ID")});
      }
    } else if (tok.kind() == TokenKind::kEnd) {
      if (tok.depth() == 1) inPages = false;
      if (tok.depth() == 0) return {};
    }
  }
  return tok.error();
}

errorsXe::Error OfdText::prasePage(Package& package, const std::string& part) {
  std::string xml;
  if (auto err = readPart(package, part, xml)) return err;
  ofdxmlTextObject previous;
  Tokenizer tok(xml);
  while (tok.Next()) {
    if (tok.kind() == TokenKind::kEnd && tok.local() == "ImageObject") {
      AppendCapped(builder_, "\n\n");
    } else if (tok.kind() == TokenKind::kStart && tok.local() == "TextObject") {
      // An object that fails to decode is left out; the tokenizer then reports its error at
      // the next token, which ends the page.
      if (auto current = getTextObject(tok)) {
        addText(*current, previous);
        previous = std::move(*current);
      }
    }
  }
  if (tok.error().message() == "EOF") return {};
  return tok.error();
}

// The element at the tokenizer, through its end tag: its Boundary and its TextCode children.
std::optional<ofdxmlTextObject> OfdText::getTextObject(Tokenizer& tok) {
  ofdxmlTextObject object;
  object.Boundary = AttributeValue(tok, "Boundary");
  const size_t depth = tok.depth();
  while (tok.Next()) {
    if (tok.kind() == TokenKind::kEnd && tok.depth() + 1 == depth) {
      object.R = boundaryToRect(object.Boundary);
      if (!object.TextCode.empty()) object.DeltaX = deltaX(object.TextCode.front().DeltaXml);
      return object;
    }
    if (tok.kind() != TokenKind::kStart || tok.depth() != depth + 1 || tok.local() != "TextCode") continue;
    ofdxmlTextCode& code = object.TextCode.emplace_back();
    code.DeltaXml = AttributeValue(tok, "DeltaX");
    // All character data inside, at any depth: the text without its markup.
    const size_t codeDepth = tok.depth();
    while (tok.Next() && !(tok.kind() == TokenKind::kEnd && tok.depth() + 1 == codeDepth)) {
      if (tok.kind() == TokenKind::kCharData) tok.AppendText(code.Text);
    }
    if (tok.error()) return std::nullopt;
  }
  return std::nullopt;
}

errorsXe::Error OfdText::readPart(Package& package, const std::string& name, std::string& xml) {
  if (auto err = budget_.Check()) return err;
  errorsXe::Error err = package.Read(name, xml);
  budget_.Spend(xml.size());
  return err;
}

// Every comparison is false for a value that is not a number.
void OfdText::addText(const ofdxmlTextObject& c, const ofdxmlTextObject& p) {
  if ((c.R.x < p.R.x && c.R.y > p.R.y) || (c.R.y - p.R.y >= c.R.hi)) {
    AppendCapped(builder_, "\n    ");
  } else if (c.R.x < p.R.x || c.R.y < p.R.y) {
    AppendCapped(builder_, " ");
  }
  if (c.TextCode.empty()) return;
  if (p.DeltaX > 0 && (c.DeltaX > 0 || (c.DeltaX <= 0.01 && c.TextCode.front().Text.size() == 1)))
    AppendCapped(builder_, " ");
  for (const ofdxmlTextCode& code : c.TextCode) AppendCapped(builder_, code.Text);
}

}  // namespace fileText
