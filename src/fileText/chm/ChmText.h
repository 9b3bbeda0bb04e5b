// Compiled help files (".chm"): unpacked by our unpacker program into a fresh folder under the
// temporary folder, run out of process with a time limit; every HTML page of the unpacked
// "html" folder, walked in byte order of names, is converted by the HTML reader and followed
// by a page separator. A tree without an "html" folder is walked from its top instead, the
// help file's own entries ("#...", "$...") left out. The folder is removed on every way out.
#pragma once

#include <cstdint>
#include <string>

#include "fileText/TextReader.h"

namespace fileText {

inline constexpr const char* kChmUnpackerName = "mirtavo-chm-decompile";
inline constexpr int64_t kChmUnpackLimitMs = 30000;
// What an error of the page walk begins with.
inline constexpr const char* kChmWalkFailed = "folder walk failed: ";

// The unpacker in the folder the plug-in modules are found in: beside the real file of the
// shared library (or of the program the library is linked into). Never looked for along the
// search path.
std::string ChmUnpackerProgram();
// What an error begins with when the unpacker cannot be started; the path it was looked for
// at and the system's reason follow.
inline constexpr const char* kChmUnpackerNotStarted = "cannot start the help-file unpacker ";

class ChmText : public TextReader {
 public:
  // `tempPath`: the folder the unpacking folder is made in.
  explicit ChmText(std::string tempPath, std::string unpacker = ChmUnpackerProgram(),
                   int64_t limitMs = kChmUnpackLimitMs)
      : tempPath_(std::move(tempPath)), unpacker_(std::move(unpacker)), limitMs_(limitMs) {}
  TextResult ToText(const std::string& path) override;

 private:
  // Calls traversal for the root and every entry below it, names of a folder in byte order,
  // entering a subfolder where its name falls, following no links. `skipSystemEntries` leaves
  // out the root's names that begin with "#" or "$".
  errorsXe::Error walk(const std::string& root, bool skipSystemEntries);
  // "can't find" for a path without status; a page for anything but a folder.
  errorsXe::Error traversal(const std::string& path, bool found, bool isFolder);
  void htmlToTxt(const std::string& path);

  std::string tempPath_;
  std::string unpacker_;
  int64_t limitMs_;
  util::CText builder_;
  int64_t pageNum_ = 0;
};

}  // namespace fileText
