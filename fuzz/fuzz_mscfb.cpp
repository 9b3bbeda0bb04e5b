// Opens arbitrary bytes as a compound file and reads every stream with Read, Seek and ReadAt.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fileText/doc/mscfb/Mscfb.h"

using namespace fileText::doc::mscfb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  Reader::Opened opened = Reader::New(source);
  if (opened.err) return 0;
  char buf[1500];
  for (File& f : opened.reader->Files()) {
    (void)opened.reader->Path(f);
    for (int k = 0; k < 64; ++k) {
      IoResult r = f.Read(buf, sizeof buf);
      if (r.err) break;
    }
    (void)f.Seek(f.Size / 2, 0);
    (void)f.Seek(-700, 1);
    (void)f.ReadAt(buf, 100, f.Size - 50);
    (void)f.CheckReadAt(0, static_cast<uint64_t>(f.Size));
  }
  return 0;
}
