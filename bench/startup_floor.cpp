// The loader's floor for the start-up benchmark: a library with the exports a minimal host
// binds, linking only the C++ runtime and zlib, whose ToString returns the file's bytes.
// Whatever a host spends beyond this is the real library's own start-up.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#define FLOOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Kept so the checksum (and with it zlib) is really used.
unsigned long lastChecksum = 0;
}  // namespace

FLOOR_EXPORT void Load(const char*) {}
FLOOR_EXPORT void Unload() {}
FLOOR_EXPORT char* LastErr() { return nullptr; }
FLOOR_EXPORT void FreeString(char* text) { std::free(text); }

FLOOR_EXPORT char* ToString(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  lastChecksum = crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}
