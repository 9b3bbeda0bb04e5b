// Unpacking a compiled help file into a folder, the way the help program's "-decompile" does:
// every ordinary file of the help file is written below the folder, keeping its folder tree.
// Hostile files are expected: nothing is written outside the folder, through a link or over
// an existing file, and sizes and counts are capped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chmdecompile {

struct Limits {
  uint64_t maxFileBytes = uint64_t{256} << 20;
  uint64_t maxTotalBytes = uint64_t{2} << 30;
  size_t maxFiles = 100000;
};

struct Report {
  size_t written = 0;
  size_t skipped = 0;  // unsafe names, names taken already, files past a cap
  size_t failed = 0;   // content that could not be read or written
};

enum ExtractStatus { kExtracted = 0, kDamaged = 1, kNotOpened = 2 };

// The folder path below the target folder for a name inside the help file ("/html/a.htm"
// gives {"html", "a.htm"}), "\" separating like "/". Nothing when the name would leave the
// folder or is ambiguous: not starting with "/", an empty, "." or ".." component, a NUL.
std::optional<std::vector<std::string>> SafeComponents(std::string_view name);

// Whether the container's directory can be handed to the reading library without it
// allocating from a hostile block size, following page links that loop, or dividing by
// decompressor settings of zero: the headers are there, the block size is plausible, the chain
// of listing pages ends without meeting a page twice, index pages lead only to pages that exist
// and never back to themselves, and the decompressor's settings, when listed, are readable and
// usable.
bool DirectoryLooksSound(std::string_view file);

// Writes the files of the help file at `chmPath` below the folder open at `folderFd`.
// kDamaged when anything was skipped or failed, kNotOpened when the file is no help file.
ExtractStatus Extract(const std::string& chmPath, int folderFd, const Limits& limits, Report& report);

}  // namespace chmdecompile
