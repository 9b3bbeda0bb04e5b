// Temporary files and folders directly under the temporary folder. Files are created
// exclusively (never through a link) with mode 0600; when a name is taken, a distinguishing
// suffix "_N" before the extension keeps the names apart. The guards remove what they made
// on every way out.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "errorsXe/Error.h"

namespace platform::tempfile {

// The time part of a temporary name: local year, month, day, hour, minute, second, then "."
// and the fraction cut to four digits without trailing zeros (nothing when they are all 0).
std::string TempStamp(std::chrono::system_clock::time_point when);

// The path of `name` in the temporary folder: the two joined by one "/", which is not doubled
// when the folder already ends in one. An empty folder is the current one: the name alone.
std::string PathUnder(std::string_view folder, std::string_view name);

class TempFile {
 public:
  TempFile() = default;
  ~TempFile();
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates `name` in `folder` (PathUnder); the suffix goes before the extension (the part from
  // the last "." after the last "/").
  static errorsXe::Error Create(const std::string& folder, const std::string& name, TempFile& out);
  // Creates `stem` + `ext` in `folder`, the suffix going between stem and ext, so the name
  // keeps an extension that PathExt would not find (one without a dot, say).
  static errorsXe::Error Create(const std::string& folder, const std::string& stem, const std::string& ext,
                                TempFile& out);

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  bool valid() const { return !path_.empty(); }
  errorsXe::Error Write(std::string_view bytes);
  // Closes the descriptor; the file stays until the guard goes.
  errorsXe::Error Close();
  // Whether a Write or Close failed: the temporary folder did not take the bytes.
  bool failed() const { return failed_; }
  // Removes the file now.
  void Remove();

 private:
  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
};

class TempDir {
 public:
  TempDir() = default;
  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Creates `name` in `folder` as a new folder (0777 under the umask).
  static errorsXe::Error Create(const std::string& folder, const std::string& name, TempDir& out);
  const std::string& path() const { return path_; }
  // Removes the folder and everything in it now.
  void Remove();

 private:
  std::string path_;
};

}  // namespace platform::tempfile
