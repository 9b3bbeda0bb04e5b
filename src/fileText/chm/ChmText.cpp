#include "fileText/chm/ChmText.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <vector>

#include "fileText/Package.h"
#include "fileText/htmlXe/HtmlReader.h"
#include "pipeCmd/PipeCmd.h"
#include "platform/plugin/Plugin.h"
#include "platform/tempfile/TempFile.h"
#include "util/Text.h"

namespace fileText {

namespace {

// Deeper folders than the unpacker's names can make are not entered.
constexpr size_t kMaxWalkDepth = 512;

// The names in a folder, in byte order; none when it cannot be read.
std::vector<std::string> SortedNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The help file's own bookkeeping at the top of its tree ("#SYSTEM", "$FIftiMain", ...).
bool IsSystemEntry(const std::string& name) { return name[0] == '#' || name[0] == '$'; }

}  // namespace

std::string ChmUnpackerProgram() { return platform::plugin::Folder() + "/" + kChmUnpackerName; }

TextResult ChmText::ToText(const std::string& path) {
  pageNum_ = 0;
  builder_.clear();
  // The time to the millisecond names the folder; a suffix keeps conversions of one moment apart.
  const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  platform::tempfile::TempDir folder;
  if (auto err = platform::tempfile::TempDir::Create(tempPath_, platform::tempfile::TempStamp(now), folder)) return {{}, err};

  pipeCmd::CmdOutput run = pipeCmd::PipeCmdWithTimeout(limitMs_, unpacker_, {"-decompile", folder.path(), path});
  if (run.startError != 0)
    return {{}, errorsXe::Error::New(kChmUnpackerNotStarted + unpacker_ + ": " + std::strerror(run.startError))};
  if (run.timedOut) return {{}, errorsXe::Error::New("timeout of file decompile")};

  const std::string pagesFolder = folder.path() + "/html";
  struct stat st;
  errorsXe::Error err;
  if (::lstat(pagesFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    err = walk(pagesFolder, false);
  } else {
    // Many help files keep their pages at the top, beside the help file's own entries; a tree
    // without any page answers as a missing "html" folder always has.
    err = walk(folder.path(), true);
    if (!err && pageNum_ == 0) err = traversal(pagesFolder, false, false);
  }
  if (err) return {{}, errorsXe::Error::New(kChmWalkFailed + err.message())};
  return {std::move(builder_), {}};
}

errorsXe::Error ChmText::walk(const std::string& root, bool skipSystemEntries) {
  struct Folder {
    std::string path;
    std::vector<std::string> names;
    size_t next = 0;
  };
  struct stat st;
  const bool rootFound = ::lstat(root.c_str(), &st) == 0;
  const bool rootIsFolder = rootFound && S_ISDIR(st.st_mode);
  if (auto err = traversal(root, rootFound, rootIsFolder)) return err;
  if (!rootIsFolder) return {};

  std::vector<Folder> open;
  open.push_back({root, SortedNames(root)});
  if (skipSystemEntries) std::erase_if(open.back().names, IsSystemEntry);
  while (!open.empty()) {
    Folder& top = open.back();
    if (top.next == top.names.size()) {
      open.pop_back();
      continue;
    }
    const std::string path = top.path + "/" + top.names[top.next++];
    const bool found = ::lstat(path.c_str(), &st) == 0;
    const bool isFolder = found && S_ISDIR(st.st_mode);
    if (auto err = traversal(path, found, isFolder)) return err;
    if (isFolder && open.size() < kMaxWalkDepth) open.push_back({path, SortedNames(path)});
  }
  return {};
}

errorsXe::Error ChmText::traversal(const std::string& path, bool found, bool isFolder) {
  if (!found) return errorsXe::Error::Plain("can't find \"" + path + "\"");
  if (!isFolder) htmlToTxt(path);
  return {};
}

void ChmText::htmlToTxt(const std::string& path) {
  const std::string ext = util::LowerExt(path);
  if (ext != ".html" && ext != ".htm") return;
  TextResult page = htmlXe::HtmlReader().ToText(path);
  if (!page.err && !page.text.empty()) AppendCapped(builder_, page.text);
  ++pageNum_;
  AppendCapped(builder_, "----------Page" + std::to_string(pageNum_) + "----------\n");
}

}  // namespace fileText
