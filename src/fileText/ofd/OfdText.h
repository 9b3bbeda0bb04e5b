// OFD documents (".ofd"): three header lines from the document information, then every page's
// positioned text objects joined by position, each page under its framing line.
//
// A package that cannot be opened, a missing or undecodable "OFD.xml" or root part fail the
// conversion with the reason, and so do parts that together expand past kMaxTextBytes. A page that fails ends the conversion with the text so far and
// the page's error; later pages are not read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileText/Package.h"
#include "fileText/ReadBudget.h"
#include "fileText/TextReader.h"
#include "platform/xml/Tokenizer.h"

namespace fileText {

// Position and size of a text object, in the page's units.
struct rect {
  double x = 0, y = 0, wi = 0, hi = 0;
};

// "OFD.xml": the document information and the path of the root part.
struct ofdxmlBase {
  std::string Title, Author, CreationDate, DocRoot;
};

// One page entry of the root part; `BaseLoc` is relative to the root part's folder.
struct ofdxmlPage {
  std::string BaseLoc, ID;
};

struct odfxmlDocument {
  std::vector<ofdxmlPage> Pages;
};

struct ofdxmlTextCode {
  std::string Text;  // the decoded character data, markup inside dropped
  std::string DeltaXml;
};

struct ofdxmlTextObject {
  std::string Boundary;
  std::vector<ofdxmlTextCode> TextCode;
  rect R;
  double DeltaX = 0;
};

// "x y width height", fields split at every single space; all zeros with fewer than four
// fields. Each field reads as a 32-bit float; one that is not a number counts as 0.
rect boundaryToRect(std::string_view text);

// The sum of the space-separated advances; "g N D" adds N times D. A "g" run missing its two
// values makes the whole result 0.
double deltaX(std::string_view text);

// A field as a 32-bit float widened to double: locale-free, the whole field must be the
// number (an optional "+" allowed); anything else, or a value beyond single precision, is 0.
double ParseFloat32(std::string_view field);

class OfdText : public TextReader {
 public:
  // `readLimit`: the bytes a conversion may inflate from the package, all parts together.
  explicit OfdText(uint64_t readLimit = kMaxTextBytes) : readLimit_(readLimit) {}
  TextResult ToText(const std::string& path) override;
  // The same over a package already open.
  TextResult ToText(Package& package);

 private:
  errorsXe::Error xmlbase(Package& package, ofdxmlBase& base);
  errorsXe::Error pagesList(Package& package, const std::string& rootPart, odfxmlDocument& doc);
  errorsXe::Error prasePage(Package& package, const std::string& part);
  std::optional<ofdxmlTextObject> getTextObject(platform::xml::Tokenizer& tok);
  void addText(const ofdxmlTextObject& current, const ofdxmlTextObject& previous);
  errorsXe::Error readPart(Package& package, const std::string& name, std::string& xml);

  uint64_t readLimit_;
  util::CText builder_;
  ReadBudget budget_;
};

}  // namespace fileText
