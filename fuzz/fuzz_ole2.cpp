// Opens arbitrary bytes as the workbook reader's compound file and reads every stream with
// Read and Seek.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fileText/xls/ole2/Ole2.h"

using namespace fileText::xls::ole2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fileText::doc::mscfb::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  Ole::Opened opened = Ole::Open(source);
  if (opened.err) return 0;
  Ole::Listing listing = opened.ole->ListDir();
  // An empty listing ends the run, since front() needs at least one entry.
  if (listing.files.empty()) return 0;
  // The first listed entry is the root passed to every OpenFile call.
  const File& root = listing.files.front();
  char buf[1500];
  for (const File& f : listing.files) {
    (void)Name(f);
    Ole::Stream stream = opened.ole->OpenFile(f, root);
    // Entries that yield no reader are skipped.
    if (!stream.reader) continue;
    // At most 64 reads of 1500 bytes, 96,000 bytes per stream, ending at the first error.
    for (int k = 0; k < 64; ++k)
      if (stream.reader->Read(buf, sizeof buf).err) break;
    (void)stream.reader->Seek(static_cast<int64_t>(f.Size / 2), 0);
    (void)stream.reader->Seek(-700, 1);
    (void)stream.reader->Read(buf, 100);
  }
  return 0;
}
