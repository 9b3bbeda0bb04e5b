/*
 * Picks and builds the text reader for a path. Office extensions map to a family, whose
 * compound-file or ZIP reader is chosen from the file's first bytes when sniffing is on. Other
 * known extensions map to one fixed reader, and configured text extensions to XText. TextInterface
 * adds one case on top of ChooseReader: a compound file holding an encrypted package under an XML
 * office extension gets a reader that only reports the encryption. The file also holds the content
 * check GetFileType, the extension list check IsTextFile and SaveToUtf8Text.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "fileText/FileText.h"
#include "fileText/chm/ChmText.h"
#include "fileText/doc/DocText.h"
#include "fileText/doc/mscfb/Mscfb.h"
#include "fileText/docx/DocxText.h"
#include "fileText/eml/EmlText.h"
#include "fileText/htmlXe/HtmlReader.h"
#include "fileText/mht/MhtText.h"
#include "fileText/mind/MindText.h"
#include "fileText/ofd/OfdText.h"
#include "fileText/pdf/PdfText.h"
#include "fileText/ppt/PptReader.h"
#include "fileText/pptx/PptxText.h"
#include "fileText/rtf/RtfText.h"
#include "fileText/text/XText.h"
#include "fileText/xls/XlsText.h"
#include "fileText/xlsx/XlsxText.h"
#include "fileText/zip/ZipText.h"
#include "util/Files.h"
#include "util/Text.h"

namespace fileText {
namespace {

// Readers whose format is not built yet give null: the caller answers "unsupported".
std::unique_ptr<TextReader> MakeReader(ReaderKind kind, const std::string& ext, const config::BaseConfig& settings) {
  // Readers that read a whole source stop at the size limit, should the source grow after the
  // size check.
  const auto sourceLimit = static_cast<uint64_t>(settings.MaxSizeOfFileText);
  // Every enumerator returns from its case; the null below is reached only by a value outside the
  // enumeration.
  switch (kind) {
    case ReaderKind::kDoc:
      return std::make_unique<DocText>();
    case ReaderKind::kDocx:
      return std::make_unique<DocxText>(ext);
    case ReaderKind::kPpt:
      return std::make_unique<PptReader>();
    case ReaderKind::kPptx:
      return std::make_unique<PptxText>();
    case ReaderKind::kXls:
      return std::make_unique<XlsText>();
    case ReaderKind::kXlsx:
      return std::make_unique<XlsxText>();
    case ReaderKind::kHtml:
      // The HTML, MHT, RTF and plain-text readers get the configured size limit as a stop while
      // reading.
      return std::make_unique<htmlXe::HtmlReader>(sourceLimit);
    case ReaderKind::kMht:
      return std::make_unique<MhtText>(sourceLimit);
    case ReaderKind::kEml:
      return std::make_unique<EmlText>(settings);
    case ReaderKind::kChm:
      return std::make_unique<ChmText>(settings.TempPath);
    case ReaderKind::kOfd:
      return std::make_unique<OfdText>();
    case ReaderKind::kPdf:
      return std::make_unique<PdfText>();
    case ReaderKind::kRtf:
      return std::make_unique<RtfText>(sourceLimit);
    case ReaderKind::kZip:
      return std::make_unique<ZipText>(settings);
    case ReaderKind::kMind:
      return std::make_unique<MindText>();
    case ReaderKind::kX:
      return std::make_unique<XText>(settings.TextFileExt, sourceLimit);
  }
  return nullptr;
}

// An office extension: the reader for a compound file, for a ZIP container, and the one the
// extension names when the content is not looked at.
struct OfficeFamily {
  // ole2 and zip are used when the content is sniffed, byExtension when it is not.
  ReaderKind ole2, zip, byExtension;
};

std::optional<OfficeFamily> OfficeFamilyOf(const std::string& ext) {
  using K = ReaderKind;
  // Example: ".wps" with sniffing on and ZIP content gives kDocx; with sniffing off it gives kDoc.
  if (ext == ".doc" || ext == ".wps") return OfficeFamily{K::kDoc, K::kDocx, K::kDoc};
  if (ext == ".odt" || ext == ".docm" || ext == ".docx" || ext == ".dotm") return OfficeFamily{K::kDoc, K::kDocx, K::kDocx};
  if (ext == ".ppt" || ext == ".dps") return OfficeFamily{K::kPpt, K::kPptx, K::kPpt};
  if (ext == ".potm" || ext == ".ppsm" || ext == ".pptm" || ext == ".pptx") return OfficeFamily{K::kPpt, K::kPptx, K::kPptx};
  if (ext == ".xls" || ext == ".et") return OfficeFamily{K::kXls, K::kXlsx, K::kXls};
  if (ext == ".xlsm" || ext == ".xlsx" || ext == ".xltm") return OfficeFamily{K::kXls, K::kXlsx, K::kXlsx};
  return std::nullopt;
}

std::optional<ReaderKind> FixedReader(const std::string& ext) {
  if (ext == ".chm") return ReaderKind::kChm;
  if (ext == ".eml") return ReaderKind::kEml;
  if (ext == ".htm" || ext == ".html") return ReaderKind::kHtml;
  if (ext == ".mht" || ext == ".mhtml") return ReaderKind::kMht;
  if (ext == ".ofd") return ReaderKind::kOfd;
  if (ext == ".pdf") return ReaderKind::kPdf;
  if (ext == ".rtf") return ReaderKind::kRtf;
  if (ext == ".zip") return ReaderKind::kZip;
  if (ext == ".emmx" || ext == ".gmind" || ext == ".xmind") return ReaderKind::kMind;
  return std::nullopt;
}

// A document that an office suite saved with a password: its ZIP package, encrypted, is the
// "EncryptedPackage" stream of a compound file. No reader of binary documents can read it.
bool HoldsEncryptedPackage(const std::string& path) {
  // A file that does not open as a compound file answers false and goes on to its binary reader.
  doc::mscfb::FileSource source(path);
  doc::mscfb::Reader::Opened opened = doc::mscfb::Reader::New(source);
  if (opened.err) return false;
  for (const doc::mscfb::File& f : opened.reader->Files())
    if (f.Parent == -1 && f.NameIs("EncryptedPackage")) return true;
  return false;
}

// Answers as an encrypted binary document does: code 1 and why.
class EncryptedPackageText : public TextReader {
 public:
  // Every call gives empty text and this error, whatever the path.
  TextResult ToText(const std::string&) override {
    TextResult result;
    result.err = errorsXe::Error::Plain("the file is encrypted");
    return result;
  }
};

bool IsXmlKind(ReaderKind kind) { return kind == ReaderKind::kDocx || kind == ReaderKind::kPptx || kind == ReaderKind::kXlsx; }

}  // namespace

std::optional<ReaderKind> ChooseReader(const std::string& path, bool sniff, const config::BaseConfig& settings) {
  const std::string ext = util::LowerExt(path);
  if (auto family = OfficeFamilyOf(ext)) {
    // Without sniffing the file is not opened at all.
    if (!sniff) return family->byExtension;
    // An unreadable or empty file, or unrecognised content, gives kOtherFile and so no reader.
    // Example: ".xlsx" content that starts like an HTML page gets kHtml.
    switch (GetFileType(path).type) {
      case kOle2File:
        return family->ole2;
      case kZipContainer:
        return family->zip;
      case kHtmlPage:
        return ReaderKind::kHtml;
      default:
        return std::nullopt;
    }
  }
  // Fixed extensions come before the text list, so ".htm" listed in TextFileExt still gets the
  // HTML reader.
  if (auto fixed = FixedReader(ext)) return fixed;
  if (IsTextFile(path, settings)) return ReaderKind::kX;
  return std::nullopt;
}

std::unique_ptr<TextReader> TextInterface(const std::string& path, bool sniff, const config::BaseConfig& settings) {
  std::optional<ReaderKind> kind = ChooseReader(path, sniff, settings);
  if (!kind) return nullptr;
  const std::string ext = util::LowerExt(path);
  // A compound file under an XML extension is either a binary document misnamed, which its
  // binary reader reads, or a password-protected package.
  if (auto family = OfficeFamilyOf(ext);
      sniff && family && IsXmlKind(family->byExtension) && *kind == family->ole2 && HoldsEncryptedPackage(path))
    return std::make_unique<EncryptedPackageText>();
  return MakeReader(*kind, ext, settings);
}

std::unique_ptr<TextReader> TextInterface(const std::string& path, bool sniff) {
  // The pointer keeps the settings current at the call alive until the reader is made.
  config::BaseConfigPtr settings = config::Current();
  return TextInterface(path, sniff, *settings);
}

FileTypeResult GetFileType(const std::string& path) {
  FileTypeResult result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.err = errorsXe::Error::Plain(util::SystemMessage("open", path, errno));
    return result;
  }
  // At most 256 bytes are looked at, from one read retried only when a signal interrupts it.
  unsigned char head[256] = {};
  ssize_t got;
  do {
    got = ::read(fd, head, sizeof head);
  } while (got < 0 && errno == EINTR);
  // errno is saved before close can change it.
  int readErr = errno;
  ::close(fd);
  if (got < 0) {
    result.err = errorsXe::Error::Plain(util::SystemMessage("read", path, readErr));
    return result;
  }
  // An empty file is an "EOF" error with type kOtherFile.
  if (got == 0) {
    result.err = errorsXe::Error::Plain("EOF");
    return result;
  }
  // Fewer than 6 bytes read: no error and kOtherFile.
  if (got < 6) return result;
  if (head[0] == 0x50 && head[1] == 0x4B && head[2] == 0x03 && head[3] == 0x04) {
    result.type = kZipContainer;
    return result;
  }
  if (head[0] == 0xD0 && head[1] == 0xCF && head[2] == 0x11 && head[3] == 0xE0) {
    result.type = kOle2File;
    return result;
  }
  // Byte-wise lower-casing of ASCII suffices: the markers are ASCII.
  std::string lowered(reinterpret_cast<const char*>(head), sizeof head);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  size_t html = lowered.find("<html");
  size_t meta = lowered.find("<meta");
  // Needs both markers, with the first "<meta" after the first "<html". Example: "<!DOCTYPE
  // html><HTML><head><META ..." is a page; a "<meta" before any "<html" is not.
  if (html != std::string::npos && meta != std::string::npos && meta > html) result.type = kHtmlPage;
  return result;
}

bool IsTextFile(const std::string& path, const config::BaseConfig& settings) {
  const std::string ext = util::LowerExt(path);
  // An exact match against the configured list, so its entries must be in the lower-cased, dotted
  // form LowerExt gives.
  return std::find(settings.TextFileExt.begin(), settings.TextFileExt.end(), ext) != settings.TextFileExt.end();
}

bool IsTextFile(const std::string& path) { return IsTextFile(path, *config::Current()); }

errorsXe::Error SaveToUtf8Text(const std::string& path, std::string_view text) {
  // O_TRUNC empties an existing file before writing.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errorsXe::Error::Plain(util::SystemMessage("open", path, errno));
  int err = util::WriteAll(fd, "\xEF\xBB\xBF");
  // The text is written only after the three leading bytes went out whole.
  if (err == 0) err = util::WriteAll(fd, text);
  // After a write error the descriptor is closed without checking, and the write error is the one
  // reported.
  if (err != 0) {
    ::close(fd);
    return errorsXe::Error::Plain(util::SystemMessage("write", path, err));
  }
  // A close that fails is reported too, with its own wording.
  if (int closeErr = util::CloseFd(fd)) return errorsXe::Error::Plain(util::SystemMessage("close", path, closeErr));
  return {};
}

}  // namespace fileText
