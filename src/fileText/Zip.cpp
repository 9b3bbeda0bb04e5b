/*
 * Reads one named entry of a zip archive whole into a buffer, held to the text cap, and lists the
 * entries of a file whose type check finds a zip container, passing each non-folder entry and its
 * archive to a handler in the archive's order.
 */
#include "fileText/FileText.h"

namespace fileText {

errorsXe::Error Unzip(const std::string& archivePath, std::string_view entryName, std::string& buffer) {
  std::unique_ptr<platform::zip::Archive> archive;
  if (auto err = platform::zip::Archive::Open(archivePath, archive)) return err;
  const platform::zip::Entry* entry = archive->Find(entryName);
  if (!entry) return errorsXe::Error::Plain("not find file of " + std::string(entryName));
  return archive->ReadAll(*entry, buffer, kMaxTextBytes);
}

errorsXe::Error ListZipFile(const std::string& path, const ZipEntryHandler& handler) {
  FileTypeResult type = GetFileType(path);
  if (type.err) return type.err;
  if (type.type != kZipContainer) return errorsXe::Error::Plain(path + " is invalid file");
  std::unique_ptr<platform::zip::Archive> archive;
  if (auto err = platform::zip::Archive::Open(path, archive)) return err;
  for (const platform::zip::Entry& entry : archive->entries()) {
    if (entry.isFolder) continue;
    ListStep step = handler(*archive, entry);
    if (step.err) return step.err;
    // A handler asking to stop ends the listing without error; only a handler's error is passed
    // on.
    if (!step.goOn) return {};
  }
  return {};
}

}  // namespace fileText
