/*
 * Exercises the fileText entry points from outside: sniffing a file's type from its first bytes,
 * choosing a reader by extension or by those bytes, the inclusive size limit, refusal of anything
 * but a regular file, the codes and messages for missing, oversized and unsupported sources, the
 * wrapping of thrown faults into results, and the UTF-8 output writer. Each test builds its inputs
 * in a ScratchDir, using sparse files, FIFOs, sockets and links so that huge or special paths cost
 * no disk space. It then checks the returned code, message, stack flag and text. Table rows stream
 * their name on failure so a broken row can be found.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <any>
#include <optional>
#include <variant>

#include "errorsXe/Fault.h"
#include "fileText/FileText.h"
#include "support/TestSupport.h"
#include "util/Text.h"

namespace {

using fileText::ReaderKind;
using testsupport::ScratchDir;

// Leading bytes that GetFileType reports as kOle2File; with sniffing, ChooseReader maps them to
// the binary reader of the extension's family (kDoc, kPpt or kXls), even under .docx or .ppsm.
const std::string kOle2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// Bytes that GetFileType reports as kZipContainer; the five-byte row shows that a file sharing
// only the first four of them is kOtherFile.
const std::string kZip("PK\x03\x04\x14\x00\x00\x00", 8);
// An html tag followed by a meta tag, both within the first 256 bytes, which is what GetFileType
// needs for kHtmlPage; the tags match in any case.
const std::string kHtml = "<!DOCTYPE html>\n<HTML lang=en><head><META charset=utf-8>";

// A file of `size` bytes that takes no space on disk.
std::string SparseFile(const ScratchDir& dir, const std::string& name, off_t size) {
  // Write creates the file empty, and ftruncate then extends it to `size`, so the size check sees
  // a large st_size with no data written.
  std::string path = dir.Write(name, "");
  int fd = ::open(path.c_str(), O_WRONLY);
  EXPECT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
  return path;
}

// Each row writes its bytes under its own name and checks both the type and the error text, where
// an empty err means no error. Worked offsets: in meta-past-256, six bytes of html tag plus 250
// spaces put meta at byte 256, one past the window, giving kOtherFile. In meta-within-256, 240
// spaces plus the html tag put meta at byte 246, giving kHtmlPage. Only the empty file reports an
// error (EOF), and it is still kOtherFile.
TEST(FileTypeSniffing, ReadsTheFirstBytes) {
  ScratchDir dir;
  const struct {
    const char* name;
    std::string bytes;
    fileText::FileType type;
    const char* err;
  } cases[] = {
      {"zip", kZip, fileText::kZipContainer, ""},
      {"ole2", kOle2, fileText::kOle2File, ""},
      {"html", kHtml, fileText::kHtmlPage, ""},
      {"html-upper", "<HTML><META>", fileText::kHtmlPage, ""},
      {"meta-first", "<meta charset=x><html>", fileText::kOtherFile, ""},
      {"html-no-meta", "<html><body>text</body></html>", fileText::kOtherFile, ""},
      {"meta-past-256", "<html>" + std::string(250, ' ') + "<meta>", fileText::kOtherFile, ""},
      {"meta-within-256", std::string(240, ' ') + "<html><meta>", fileText::kHtmlPage, ""},
      {"rtf", "{\\rtf1\\ansi hello}", fileText::kOtherFile, ""},
      {"five-bytes", "PK\x03\x04x", fileText::kOtherFile, ""},
      {"empty", "", fileText::kOtherFile, "EOF"},
  };
  for (const auto& c : cases) {
    fileText::FileTypeResult r = fileText::GetFileType(dir.Write(c.name, c.bytes));
    EXPECT_EQ(r.type, c.type) << c.name;
    EXPECT_EQ(r.err.message(), c.err) << c.name;
  }
  // A path that does not exist also falls back to kOtherFile, with the system's message.
  fileText::FileTypeResult missing = fileText::GetFileType(dir.path() + "/missing");
  EXPECT_EQ(missing.type, fileText::kOtherFile);
  // Only the system text is looked for, so the message may carry more around it.
  EXPECT_NE(missing.err.message().find("No such file"), std::string::npos);
}

// PathExt takes the extension from the last dot after the last forward slash. A backslash is no
// separator, so the Windows-style path yields ".old\\readme". A trailing slash or a dot only in a
// folder name yields "". A leading-dot name like .bashrc counts wholly as its extension.
TEST(Extension, OnlySlashSeparatesAndCaseIsIgnoredForText) {
  const struct {
    const char* path;
    const char* ext;
  } cases[] = {{"a/b.TXT", ".TXT"},     {"C:\\docs.old\\readme", ".old\\readme"}, {"docs.old/readme", ""},
               {"a.tar.gz", ".gz"},     {"dir/.bashrc", ".bashrc"},              {"", ""},
               {"trailing.", "."},      {"x/y.z/", ""}};
  // Each mismatch streams the path under test.
  for (const auto& c : cases) EXPECT_EQ(util::PathExt(c.path), c.ext) << c.path;

  // Under default settings, .TXT and .Py count as text while .md and no extension do not, so the
  // path's extension is compared without regard to its case.
  config::BaseConfig s;
  EXPECT_TRUE(fileText::IsTextFile("report.TXT", s));
  EXPECT_TRUE(fileText::IsTextFile("dir.d/main.Py", s));
  EXPECT_FALSE(fileText::IsTextFile("readme", s));
  EXPECT_FALSE(fileText::IsTextFile("docs.old/readme", s));
  EXPECT_FALSE(fileText::IsTextFile("notes.md", s));
  s.TextFileExt = {".MD", ""};  // entries are not lower-cased; an empty one matches no extension
  EXPECT_FALSE(fileText::IsTextFile("notes.md", s));
  // The empty entry matches a path whose PathExt is empty.
  EXPECT_TRUE(fileText::IsTextFile("readme", s));
}

TEST(ReaderChoice, ByExtensionAndFirstBytes) {
  ScratchDir dir;
  config::BaseConfig s;
  // Listing .html among text extensions does not change its reader: a.html still expects kHtml
  // rather than kX.
  s.TextFileExt.push_back(".html");
  s.TextFileExt.push_back(".md");
  using K = ReaderKind;
  // An empty optional is the expected answer when no reader applies.
  const std::optional<K> none;
  const struct {
    const char* name;
    std::string bytes;
    std::optional<K> sniffed, byName;
  } cases[] = {
      {"a.doc", kOle2, K::kDoc, K::kDoc},
      {"a.doc", kZip, K::kDocx, K::kDoc},
      {"a.DOC", kHtml, K::kHtml, K::kDoc},
      {"a.doc", "{\\rtf1 text}", none, K::kDoc},
      {"a.doc", "tiny", none, K::kDoc},
      {"a.wps", kOle2, K::kDoc, K::kDoc},
      {"a.docx", kOle2, K::kDoc, K::kDocx},
      {"a.odt", kZip, K::kDocx, K::kDocx},
      {"a.dotm", kZip, K::kDocx, K::kDocx},
      {"a.ppt", kZip, K::kPptx, K::kPpt},
      {"a.dps", kOle2, K::kPpt, K::kPpt},
      {"a.ppsm", kOle2, K::kPpt, K::kPptx},
      {"a.xls", kHtml, K::kHtml, K::kXls},
      {"a.xls", "<html><body>no meta here</body></html>", none, K::kXls},
      {"a.et", kOle2, K::kXls, K::kXls},
      {"a.XLTM", kZip, K::kXlsx, K::kXlsx},
      {"a.chm", "", K::kChm, K::kChm},
      {"a.eml", "", K::kEml, K::kEml},
      {"a.htm", "", K::kHtml, K::kHtml},
      {"a.html", "", K::kHtml, K::kHtml},
      {"a.MHTML", "", K::kMht, K::kMht},
      {"a.ofd", "", K::kOfd, K::kOfd},
      {"a.pdf", "", K::kPdf, K::kPdf},
      {"a.rtf", "", K::kRtf, K::kRtf},
      {"a.Zip", "", K::kZip, K::kZip},
      {"a.emmx", "", K::kMind, K::kMind},
      {"a.xmind", "", K::kMind, K::kMind},
      {"a.gmind", "", K::kMind, K::kMind},
      {"a.txt", "", K::kX, K::kX},
      {"a.md", "", K::kX, K::kX},
      {"a.dotx", kZip, none, none},
      {"a.xltx", kZip, none, none},
      {"readme", "text", none, none},
  };
  for (const auto& c : cases) {
    // A fresh folder per row, since several rows reuse the name a.doc.
    ScratchDir one;
    const std::string path = one.Write(c.name, c.bytes);
    EXPECT_EQ(fileText::ChooseReader(path, true, s), c.sniffed) << c.name;
    EXPECT_EQ(fileText::ChooseReader(path, false, s), c.byName) << c.name;
  }
}

// The size is compared inclusively: exactly the limit passes and one byte more is kTooLarge. The
// message shows sizes in whole MiB rounded down, so limit+1 reads as 200M. A .ZIP file of 300 MiB
// passes, so archive extensions are exempt in any case.
TEST(SizeCheck, LimitIsInclusiveAndArchivesAreExempt) {
  ScratchDir dir;
  config::BaseConfig s;  // 200 MiB
  // The default limit in bytes, which the first rows probe at and one past.
  const off_t limit = 200 * 1048576;
  const struct {
    const char* name;
    off_t size;
    uint32_t code;
    const char* message;
  } cases[] = {
      {"exact.txt", limit, fileText::kOk, ""},
      {"over.txt", limit + 1, fileText::kTooLarge, "The file 200M out of system Max size(200M)!"},
      {"big.doc", 300LL * 1048576, fileText::kTooLarge, "The file 300M out of system Max size(200M)!"},
      {"big.ZIP", 300LL * 1048576, fileText::kOk, ""},
  };
  for (const auto& c : cases) {
    // Sparse files give each row its size without writing hundreds of MiB.
    fileText::Conversion r = fileText::Check(SparseFile(dir, c.name, c.size), s);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.err.message(), c.message) << c.name;
  }
  // A limit of 3 MiB plus 5 bytes is shown as 3M, and a 5 MiB file as 5M: both sides are truncated
  // to whole MiB.
  s.MaxSizeOfFileText = 3 * 1048576 + 5;
  EXPECT_EQ(fileText::Check(SparseFile(dir, "small.txt", 5 * 1048576), s).err.message(),
            "The file 5M out of system Max size(3M)!");
  EXPECT_EQ(fileText::Check(dir.path(), s).code, fileText::kSourceMissing);  // a folder is no file
}

// One special-path row: make builds the path inside the test's folder, and kind is the phrase the
// refusal message must contain.
struct SpecialPathCase {
  const char* name;
  std::string (*make)(const ScratchDir& dir);
  const char* kind;
};

// Lets gtest print a row by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const SpecialPathCase& c) { return os << c.name; }

// A folder whose name may carry an extension, which shows the extension does not decide the
// refusal.
std::string Folder(const ScratchDir& dir, const std::string& name) {
  const std::string path = dir.path() + "/" + name;
  EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
  return path;
}

// A FIFO with no writer, used under text, rtf and mail extensions.
std::string Fifo(const ScratchDir& dir, const std::string& name) {
  const std::string path = dir.path() + "/" + name;
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return path;
}

// The refusal follows the link: a link to a folder or to /dev/zero is named by its target's kind.
std::string Link(const ScratchDir& dir, const std::string& name, const std::string& target) {
  const std::string path = dir.path() + "/" + name;
  EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  return path;
}

// A listening socket's file; it stays bound for the test's life (the folder goes with it).
std::string Socket(const ScratchDir& dir, const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = dir.path() + "/" + name;
  // sun_path is a fixed array; the path and its terminator must fit, or snprintf cuts it and bind
  // uses a shorter name.
  EXPECT_LT(path.size(), sizeof address.sun_path);
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  return path;
}

// Parameterized by SpecialPathCase; each instance makes its own ScratchDir.
class SpecialPath : public testing::TestWithParam<SpecialPathCase> {};

// Nothing but a regular file is read: a FIFO would make its reader wait for a writer, and a
// device or a growing source has no end the size check can see. The check runs before any
// reader opens the path, whatever its extension (an archive's too).
TEST_P(SpecialPath, IsRefusedAsNoRegularFile) {
  ScratchDir dir;
  const std::string path = GetParam().make(dir);
  // Default settings: only the regular-file check is under test here.
  fileText::Conversion r = fileText::CheckAndToString(path, config::BaseConfig{});
  EXPECT_EQ(r.code, fileText::kSourceMissing);
  // The refusal quotes the path and names the kind, e.g. ending in: error: a FIFO, not a regular
  // file!
  EXPECT_EQ(r.err.message(), "Open \"" + path + "\" error: " + GetParam().kind + ", not a regular file!");
  // Refusals carry no stack, unlike faults caught by ContainFaults.
  EXPECT_FALSE(r.err.has_stack());
  EXPECT_TRUE(r.text.empty());
}

// Rows cover folders with and without extensions, one named as an archive (exempt from the size
// limit, yet still refused), a link to a folder, FIFOs, links to a character device under three
// readers' extensions, and a socket.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialPath,
    testing::Values(
        SpecialPathCase{"Folder", [](const ScratchDir& d) { return Folder(d, "notes.txt"); }, "a folder"},
        SpecialPathCase{"FolderWithoutExtension", [](const ScratchDir& d) { return d.path(); }, "a folder"},
        SpecialPathCase{"FolderNamedAsArchive", [](const ScratchDir& d) { return Folder(d, "pack.zip"); }, "a folder"},
        SpecialPathCase{"LinkToFolder", [](const ScratchDir& d) { return Link(d, "doc.rtf", d.path()); }, "a folder"},
        SpecialPathCase{"FifoAsText", [](const ScratchDir& d) { return Fifo(d, "pipe.txt"); }, "a FIFO"},
        SpecialPathCase{"FifoAsRtf", [](const ScratchDir& d) { return Fifo(d, "pipe.rtf"); }, "a FIFO"},
        SpecialPathCase{"FifoAsMail", [](const ScratchDir& d) { return Fifo(d, "pipe.eml"); }, "a FIFO"},
        SpecialPathCase{"DevZeroLinkAsText", [](const ScratchDir& d) { return Link(d, "zero.txt", "/dev/zero"); },
                        "a character device"},
        SpecialPathCase{"DevZeroLinkAsRtf", [](const ScratchDir& d) { return Link(d, "zero.rtf", "/dev/zero"); },
                        "a character device"},
        SpecialPathCase{"DevZeroLinkAsPage", [](const ScratchDir& d) { return Link(d, "zero.html", "/dev/zero"); },
                        "a character device"},
        SpecialPathCase{"Socket", [](const ScratchDir& d) { return Socket(d, "s.txt"); }, "a socket"}),
    [](const testing::TestParamInfo<SpecialPathCase>& info) { return std::string(info.param.name); });

// ext picks which whole-source reader the link is given to.
struct OpenEndedCase {
  const char* name;
  const char* ext;
};

std::ostream& operator<<(std::ostream& os, const OpenEndedCase& c) { return os << c.name; }

class OpenEndedSource : public testing::TestWithParam<OpenEndedCase> {};

// A file under /proc is a regular file whose status gives no size, so it passes the size check
// and only then turns out larger than the limit, as a file that grows after the check does.
// Every reader that reads a whole source stops at the limit and gives code 4; a regular file of
// exactly the limit still converts.
TEST_P(OpenEndedSource, StopsAtTheSizeLimit) {
  ScratchDir dir;
  config::BaseConfig s;
  // A 64-byte cap, smaller than a process status file's text.
  s.MaxSizeOfFileText = 64;
  const std::string ext = GetParam().ext;
  // The link's name carries the extension, and the reader follows it to /proc/self/status.
  fileText::Conversion r = fileText::CheckAndToString(Link(dir, std::string("status") + ext, "/proc/self/status"), s);
  EXPECT_EQ(r.code, fileText::kTooLarge) << r.err.message();
  // Its status shows no size: the message says only that it went past the limit.
  EXPECT_EQ(r.err.message(), "The file over 0M out of system Max size(0M)!");
  EXPECT_TRUE(r.text.empty());

  // Exactly 64 bytes must not be refused as too large; any other code is accepted, since plain
  // bytes need not parse as rtf, html, mail or a web archive.
  fileText::Conversion exact = fileText::CheckAndToString(dir.Write("exact" + ext, std::string(64, 'a')), s);
  EXPECT_NE(exact.code, fileText::kTooLarge) << exact.err.message();
}

// Text, rtf, html, mail and web-archive readers.
INSTANTIATE_TEST_SUITE_P(
    Readers, OpenEndedSource,
    testing::Values(OpenEndedCase{"Text", ".txt"}, OpenEndedCase{"Rtf", ".rtf"}, OpenEndedCase{"Html", ".html"},
                    OpenEndedCase{"Mail", ".eml"}, OpenEndedCase{"WebArchive", ".mht"}),
    [](const testing::TestParamInfo<OpenEndedCase>& info) { return std::string(info.param.name); });

// Missing and empty paths give kSourceMissing with the path in quotes and no stack. A sparse 201
// MiB text file gives kTooLarge. A name with no known extension, or an rtf body under .doc (which
// sniffing maps to no reader), gives kUnsupported with a stack. The text is empty in every row.
TEST(Conversion, MissingOversizedAndUnsupportedSources) {
  ScratchDir dir;
  config::BaseConfig s;
  // The space in the name is kept as is in the quoted message.
  const std::string missing = dir.path() + "/no such.doc";
  const struct {
    std::string path;
    uint32_t code;
    std::string message;
    bool stack;
  } cases[] = {
      {missing, fileText::kSourceMissing, "Open \"" + missing + "\" error!", false},
      {"", fileText::kSourceMissing, "Open \"\" error!", false},
      {SparseFile(dir, "huge.txt", 201LL * 1048576), fileText::kTooLarge, "The file 201M out of system Max size(200M)!", false},
      {dir.Write("readme", "text"), fileText::kUnsupported, "a unsupported file format!", true},
      {dir.Write("rtf.doc", "{\\rtf1 x}"), fileText::kUnsupported, "a unsupported file format!", true},
  };
  for (const auto& c : cases) {
    fileText::Conversion r = fileText::CheckAndToString(c.path, s);
    EXPECT_EQ(r.code, c.code) << c.path;
    EXPECT_EQ(r.err.message(), c.message) << c.path;
    EXPECT_EQ(r.err.has_stack(), c.stack) << c.path;
    EXPECT_TRUE(r.text.empty());
  }
}

// ContainFaults runs the lambda and turns each throw in the table into kReaderFailed with empty
// text and a stack, dropping the kOk result the lambda would have returned. RuntimeFault and the
// standard library's errors (bad index, length, allocation, any_cast, variant get, empty optional)
// get the "runtime error - " prefix. RaisedFault, other exceptions and a thrown int get "error -
// ", the last with "unknown fault".
TEST(FaultContainment, EachKindOfFaultGetsItsPrefix) {
  const struct {
    const char* name;
    std::function<void()> raise;
    std::string message;
  } cases[] = {
      {"runtime fault", [] { throw errorsXe::RuntimeFault("index 9 out of range"); }, "runtime error - index 9 out of range"},
      {"out of range", [] { (void)std::string("ab").at(5); }, "runtime error - "},
      {"length", [] { std::string().reserve(std::string().max_size() + 1); }, "runtime error - "},
      {"allocation", [] { throw std::bad_alloc(); }, "runtime error - std::bad_alloc"},
      {"cast", [] { (void)std::any_cast<int>(std::any(std::string())); }, "runtime error - "},
      {"variant", [] { (void)std::get<int>(std::variant<int, std::string>("x")); }, "runtime error - "},
      {"optional", [] { (void)std::optional<int>().value(); }, "runtime error - "},
      {"raised", [] { throw errorsXe::RaisedFault("stopped on purpose"); }, "error - stopped on purpose"},
      {"other exception", [] { throw std::invalid_argument("bad number"); }, "error - bad number"},
      {"not an exception", [] { throw 42; }, "error - unknown fault"},
  };
  for (const auto& c : cases) {
    fileText::Conversion r = fileText::ContainFaults([&]() -> fileText::Conversion {
      c.raise();
      // Reached only if raise() did not throw, which would fail the code check.
      return {fileText::kOk, "partial text", {}};
    });
    EXPECT_EQ(r.code, fileText::kReaderFailed) << c.name;
    EXPECT_TRUE(r.text.empty()) << c.name;
    EXPECT_TRUE(r.err.has_stack()) << c.name;
    // Only the prefix is compared, since library messages differ between implementations.
    EXPECT_EQ(r.err.message().substr(0, c.message.size()), c.message) << c.name;
    // A row ending in a space must still have some text after its prefix.
    if (c.message.back() == ' ') {
      EXPECT_GT(r.err.message().size(), c.message.size()) << c.name;
    }
  }
}

// SaveToUtf8Text returns an Error that tests false on success. It replaces the file's bytes with
// the three mark bytes followed by the text unchanged, CR LF included; empty text still writes the
// mark.
TEST(Utf8Output, WritesTheMarkThenTheTextAndReportsFailures) {
  ScratchDir dir;
  const std::string out = dir.Write("out.txt", std::string(100, 'x'));  // emptied first
  EXPECT_FALSE(fileText::SaveToUtf8Text(out, "h\xC3\xA9llo\r\n"));
  EXPECT_EQ(testsupport::ReadFile(out), "\xEF\xBB\xBFh\xC3\xA9llo\r\n");
  EXPECT_FALSE(fileText::SaveToUtf8Text(out, ""));
  EXPECT_EQ(testsupport::ReadFile(out), "\xEF\xBB\xBF");

  // A path under folders that do not exist, and a folder itself, both fail with a message naming
  // the path.
  for (const std::string& bad : {dir.path() + "/no/such/folder/out.txt", dir.path()}) {
    errorsXe::Error err = fileText::SaveToUtf8Text(bad, "text");
    // ASSERT stops the test if a bad path was written without error.
    ASSERT_TRUE(err) << bad;
    EXPECT_NE(err.message().find(bad), std::string::npos) << err.message();
  }
}

}  // namespace
