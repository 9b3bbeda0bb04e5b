// Reading a whole text file into UTF-8 whatever its encoding, the two byte converters the
// readers share, and Min. No state is kept; every call opens and closes what it uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errorsXe/Error.h"
#include "platform/charset/Charset.h"
#include "util/CText.h"

namespace util {

// A source of bytes that is read to its end.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads up to `size` bytes into `buffer`: the count read, 0 at the end, or -1 with `err`
  // set when the read fails.
  virtual long Read(char* buffer, size_t size, errorsXe::Error& err) = 0;
};

// Bytes in memory; reading never fails.
class MemoryReader : public ByteReader {
 public:
  explicit MemoryReader(std::string_view bytes) : bytes_(bytes) {}
  long Read(char* buffer, size_t size, errorsXe::Error& err) override;

 private:
  std::string_view bytes_;
};

struct TextOrError {
  std::string text;
  errorsXe::Error err;
};

struct LoadedText {
  CText text;
  errorsXe::Error err;
};

// The whole file as UTF-8 text. A UTF-8 (EF BB BF) or UTF-16LE (FF FE) byte order mark
// decides the encoding and the text starts after it; otherwise, with `sniff` on, the first
// 1024 bytes decide (DetermineEncoding); with it off the bytes are returned as they are.
// A file of 1 to 3 bytes is returned unchanged; an empty file gives the empty text. A file
// that passes `limit` bytes while it is read throws errorsXe::SourceTooLarge (SourceFile).
LoadedText LoadEncodingStr(const std::string& path, bool sniff, uint64_t limit = UINT64_MAX);

// Everything the reader gives, as it is.
TextOrError Utf8Str(ByteReader& reader);
// Everything the reader gives, through U16ToUtf8.
TextOrError Utf16Str(ByteReader& reader);

struct EncodingOrError {
  platform::charset::Determination found;
  std::string name;  // "utf-8" means the bytes are taken as they are
  errorsXe::Error err;
};
// Reads at most the first 1024 bytes and applies the HTML standard's determination to them.
// The bytes read are consumed: callers go back to the start themselves.
EncodingOrError DetermineEncoding(ByteReader& reader);

// Little-endian UTF-16 to UTF-8 (see platform::charset::Utf16LeToUtf8).
std::string U16ToUtf8(std::string_view bytes);

// GBK (code page 936) to UTF-8 by its byte rule (see platform::charset::GbkToUtf8). The
// error is that of reading the input, which cannot fail for bytes in memory.
TextOrError GbkToUtf8Bytes(std::string_view bytes);

// The smallest value; an empty list gives the largest int64_t.
int64_t Min(const std::vector<int64_t>& values);

}  // namespace util
