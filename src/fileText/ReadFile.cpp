#include "fileText/TextReader.h"
#include "util/SourceFile.h"

namespace fileText {
namespace {

// Appends the file through one buffer; with `textCap` a source larger than the text cap throws
// as CheckSourceSize does, before and while it is read.
template <typename Buffer>
errorsXe::Error ReadInto(const std::string& path, Buffer& out, uint64_t limit, bool textCap) {
  util::SourceFile file(path, limit);
  if (errorsXe::Error err = file.Open()) return err;
  if (const size_t size = file.SizeHint(0)) {
    if (textCap) CheckSourceSize(size);
    out.reserve(size);
  }
  char buffer[65536];
  errorsXe::Error err;
  for (;;) {
    const long got = file.Read(buffer, sizeof buffer, err);
    if (got < 0) return err;
    if (got == 0) return {};
    out.append(buffer, static_cast<size_t>(got));
    if (textCap) CheckSourceSize(out.size());
  }
}

}  // namespace

errorsXe::Error ReadWholeFile(const std::string& path, std::string& out, uint64_t limit) {
  return ReadInto(path, out, limit, true);
}

errorsXe::Error ReadWholeSource(const std::string& path, util::CText& out, uint64_t limit) {
  return ReadInto(path, out, limit, false);
}

}  // namespace fileText
