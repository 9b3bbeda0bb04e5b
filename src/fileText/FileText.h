// The conversion road: existence and size checks, format recognition, the reader dispatch and
// fault containment. Nothing here holds a lock or keeps state between calls.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/BaseConfig.h"
#include "fileText/TextReader.h"

namespace fileText {

// The one entry of every conversion. Uses the base settings current at the call.
Conversion CheckAndToString(const std::string& path);
Conversion CheckAndToString(const std::string& path, const config::BaseConfig& settings);

// 0, 2 (missing, or not a regular file) or 4.
Conversion Check(const std::string& path, const config::BaseConfig& settings);
// Whether Check holds the source at the path to MaxSizeOfFileText: every source but a ZIP
// archive, whose members are limited one by one.
bool HasSizeLimit(const std::string& path);
// Code 4's message for a source of `size` bytes over `limit`.
errorsXe::Error TooLargeError(int64_t size, int64_t limit);
// Code 4's message for a source stopped once it went past `limit`, its whole size unknown.
errorsXe::Error PastLimitError(int64_t limit);
// 0, 1, 5 or 6.
Conversion exec(const std::string& path, const config::BaseConfig& settings);

// The readers TextInterface can make, one per format family.
enum class ReaderKind { kDoc, kDocx, kPpt, kPptx, kXls, kXlsx, kHtml, kMht, kEml, kChm, kOfd, kPdf, kRtf, kZip, kMind, kX };
// Which reader the path gets: by its lower-cased extension and, with sniff on, for the office
// extensions by its first bytes too (read once). Nothing when no reader fits.
std::optional<ReaderKind> ChooseReader(const std::string& path, bool sniff, const config::BaseConfig& settings);

// A new reader for the path's extension (and, with sniff on, its first bytes), or null; null
// too while the chosen format's reader is not part of this build.
std::unique_ptr<TextReader> TextInterface(const std::string& path, bool sniff, const config::BaseConfig& settings);
std::unique_ptr<TextReader> TextInterface(const std::string& path, bool sniff);

enum FileType { kOtherFile = 0, kHtmlPage = 2, kZipContainer = 3, kOle2File = 4 };
struct FileTypeResult {
  FileType type = kOtherFile;
  errorsXe::Error err;
};
FileTypeResult GetFileType(const std::string& path);

bool IsTextFile(const std::string& path, const config::BaseConfig& settings);
bool IsTextFile(const std::string& path);

// Creates or empties the file (0666 under the umask) and writes EF BB BF and the text.
errorsXe::Error SaveToUtf8Text(const std::string& path, std::string_view text);

// Runs `work`, turning any exception into code 1 with the fault message rules.
Conversion ContainFaults(const std::function<Conversion()>& work);

}  // namespace fileText

#include "platform/zip/ZipArchive.h"

namespace fileText {

// Appends the content of the first member whose name equals `entryName` without regard to
// case. Members declared larger than kMaxTextBytes are refused.
errorsXe::Error Unzip(const std::string& archivePath, std::string_view entryName, std::string& buffer);

// Hands every non-folder member, in central-directory order, to `handler`, which answers
// whether to go on, or an error that stops the walk and is returned.
struct ListStep {
  bool goOn = true;
  errorsXe::Error err;
};
using ZipEntryHandler = std::function<ListStep(platform::zip::Archive& archive, const platform::zip::Entry& entry)>;
errorsXe::Error ListZipFile(const std::string& path, const ZipEntryHandler& handler);

}  // namespace fileText
