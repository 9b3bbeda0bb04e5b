#include "fileText/zip/ZipText.h"

#include <chrono>

#include "fileText/Package.h"
#include "fileText/InnerDocument.h"
#include "platform/tempfile/TempFile.h"
#include "platform/charset/Charset.h"
#include "util/Encoding.h"
#include "util/Text.h"

namespace fileText {

namespace {
constexpr uint16_t kUtf8NameFlag = 0x0800;
}  // namespace

ZipText::ZipText(config::BaseConfig settings)
    : tempPath_(settings.TempPath),
      parseFileNum_(settings.ZipItemsCount),
      maxSizeOfFileText_(settings.MaxSizeOfFileText),
      settings_(std::move(settings)) {}

TextResult ZipText::ToText(const std::string& path) {
  std::unique_ptr<platform::zip::Archive> archive;
  if (auto err = platform::zip::Archive::Open(path, archive)) return {{}, err};
  return ToText(*archive);
}

TextResult ZipText::ToText(platform::zip::Archive& archive) {
  builder_.clear();
  const uint64_t sizeLimit = static_cast<uint64_t>(maxSizeOfFileText_);
  for (const platform::zip::Entry& entry : archive.entries()) {
    // Every position counts, folders and oversize members included.
    if (static_cast<int64_t>(entry.index) >= parseFileNum_) break;
    if (entry.isFolder || entry.uncompressedSize > sizeLimit) continue;

    const std::string name = decodeName(entry);
    AppendInnerDocumentName(builder_, name);
    // A member's own failure is silent: its name line and the empty line stand for it. One the
    // temporary folder would not take is the host's to know: the conversion fails.
    bool notStored = false;
    TextResult member = subFileText(archive, entry, std::string(util::PathExt(name)), notStored);
    if (notStored) return {{}, std::move(member.err)};
    if (!member.text.empty()) AppendInnerDocumentText(builder_, std::move(member.text), "\n\n");
    else AppendCapped(builder_, "\n");
  }
  return {std::move(builder_), {}};
}

std::string ZipText::decodeName(const platform::zip::Entry& entry) {
  if ((entry.flags & kUtf8NameFlag) != 0 || platform::charset::IsValidUtf8(entry.name)) return entry.name;
  return util::GbkToUtf8Bytes(entry.name).text;
}

TextResult ZipText::subFileText(platform::zip::Archive& archive, const platform::zip::Entry& entry,
                                const std::string& extension, bool& notStored) {
  // The time is read anew for every member; the position keeps one archive's names apart.
  const std::string stem =
      platform::tempfile::TempStamp(std::chrono::system_clock::now()) + "_" + std::to_string(entry.index);
  // Its text is followed by two line feeds.
  const size_t heldText = builder_.size() + 2;
  return ConvertInnerDocument(tempPath_, stem, extension, settings_, heldText, [&](platform::tempfile::TempFile& file) {
    // The stream stops with an error as soon as it passes the declared size.
    errorsXe::Error writeErr;
    errorsXe::Error streamErr = archive.Stream(entry, [&](std::string_view chunk) {
      writeErr = file.Write(chunk);
      return !writeErr;
    });
    return writeErr ? writeErr : streamErr;
  }, nullptr, &notStored);
}

}  // namespace fileText
