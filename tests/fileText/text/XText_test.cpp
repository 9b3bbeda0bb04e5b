/*
 * Tests XText, a plain-text reader built from a list of extensions. The extension match ignores
 * case, a UTF-8 byte order mark is stripped, other extensions give empty text with no error, and
 * load errors name the file. Through CheckAndToString, a UTF-16LE file with a byte order mark and
 * a Latin-1 byte both come out as UTF-8.
 */
#include "fileText/text/XText.h"

#include <gtest/gtest.h>

#include "fileText/FileText.h"
#include "support/TestSupport.h"
#include "support/TextCompare.h"

namespace fileText {
namespace {

TEST(PlainTextReader, ReadsOnlyConfiguredExtensions) {
  testsupport::ScratchDir dir;
  std::string txt = dir.Write("note.TXT", "\xEF\xBB\xBFhello");
  std::string md = dir.Write("note.md", "hello");
  XText reader({".txt", ".c"});
  TextResult got = reader.ToText(txt);
  EXPECT_TRUE(got.err.ok());
  EXPECT_EQ(got.text, "hello");
  TextResult other = reader.ToText(md);
  EXPECT_TRUE(other.err.ok());
  EXPECT_EQ(other.text, "");
}

TEST(PlainTextReader, PassesTheLoadErrorOnUnchanged) {
  testsupport::ScratchDir dir;
  TextResult got = XText({".txt"}).ToText(dir.path() + "/gone.txt");
  EXPECT_EQ(got.text, "");
  EXPECT_NE(got.err.message().find("gone.txt"), std::string::npos);
}

TEST(PlainTextReader, ConvertsThroughTheEntry) {
  testsupport::ScratchDir dir;
  struct Case {
    std::string name, bytes, text;
  };
  // Bytes are built with explicit lengths where they contain NULs, since a plain literal would
  // stop at the first NUL; the empty file must convert to empty text with kOk.
  const Case cases[] = {
      {"a.txt", std::string("\xFF\xFEo\0k\0", 6), "ok"},
      {"b.py", "print('h\xC3\xA9')\n", "print('h\xC3\xA9')\n"},
      {"c.go", "caf\xE9", "caf\xC3\xA9"},
      {"d.txt", "", ""},
  };
  for (const Case& c : cases) {
    Conversion conv = CheckAndToString(dir.Write(c.name, c.bytes));
    EXPECT_EQ(conv.code, kOk) << c.name << " " << conv.err.message();
    EXPECT_EQ(conv.text, c.text) << c.name;
  }
}

}  // namespace
}  // namespace fileText
