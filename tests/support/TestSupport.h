// Helpers shared by the tests: scratch folders and files.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// A fresh folder under the test working directory, removed when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file under the folder and returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);

// `plain` compressed by zlib at its best level; `windowBits` picks the framing (negative: raw
// deflate, 31: gzip).
std::string Deflate(const std::string& plain, int windowBits, int memLevel);
// The bytes in gzip form, as a server sends a body with "Content-Encoding: gzip".
std::string Gzip(const std::string& plain);

// The text of a string the library returned, "(null)" for none; the string goes back to
// FreeString.
std::string Taken(char* returned);

// Waits up to `limitMs` for the process to end: gone, or a zombie waiting for a parent (an
// orphan's new parent may be slow to reap it).
bool ProcessEndsWithin(int pid, int limitMs);
std::string Fixture(std::string_view relative);

}  // namespace testsupport
