// Word-processing documents (".docx", ".docm", ".dotm") and OpenDocument text (".odt"): the
// main text part, walked from its body element on.
#pragma once

#include <string>
#include <string_view>

#include "fileText/Package.h"
#include "fileText/TextReader.h"
#include "platform/xml/Tokenizer.h"

namespace fileText {

// The most spaces one OpenDocument space element writes. Real documents store a run of a few
// spaces, at most a page's width; a count beyond this, a few bytes of markup, would otherwise
// stand for up to a gigabyte of blanks.
inline constexpr size_t kMaxSpaceRun = 4096;

class DocxText : public TextReader {
 public:
  // `suffix`: the lower-case extension; ".odt" reads OpenDocument.
  explicit DocxText(std::string suffix) : suffix_(std::move(suffix)) {}
  TextResult ToText(const std::string& path) override;
  // The same over a package already open.
  TextResult ToText(Package& package);

 private:
  bool odt() const { return suffix_ == ".odt"; }
  errorsXe::Error parseBody(platform::xml::ByteSource& xml);
  void parseNodes(platform::xml::Tokenizer& tok);
  bool appendText(platform::xml::Tokenizer& tok);
  bool appendPageref(platform::xml::Tokenizer& tok);
  bool appendParagraph(platform::xml::Tokenizer& tok);
  // The spaces an OpenDocument space element writes: its count, at most kMaxSpaceRun.
  static size_t spaceCount(const platform::xml::Tokenizer& tok);

  std::string suffix_;
  util::CText builder_;
  std::string scratch_;
};

}  // namespace fileText
