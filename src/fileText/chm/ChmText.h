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

// The unpacker beside the binary that holds this library (the shared library, or the program
// it is linked into); its bare name, for the search path, when it is not there.
std::string ChmUnpackerProgram();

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
