#include "util/Encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "util/Memory.h"
#include "util/SourceFile.h"

namespace util {
namespace {

namespace cs = platform::charset;

constexpr size_t kSniffBytes = 1024;

// Reads to the end through one buffer.
errorsXe::Error ReadAll(ByteReader& reader, std::string& out) {
  constexpr size_t kChunk = 1 << 16;
  auto chunk = std::make_unique<char[]>(kChunk);
  out.clear();
  errorsXe::Error err;
  for (;;) {
    long n = reader.Read(chunk.get(), kChunk, err);
    if (n < 0) return err;
    if (n == 0) return {};
    out.append(chunk.get(), static_cast<size_t>(n));
  }
}

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

long MemoryReader::Read(char* buffer, size_t size, errorsXe::Error&) {
  size_t n = std::min(size, bytes_.size());
  if (n > 0) std::memcpy(buffer, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return static_cast<long>(n);
}

TextOrError Utf8Str(ByteReader& reader) {
  TextOrError result;
  result.err = ReadAll(reader, result.text);
  if (result.err) result.text.clear();
  return result;
}

TextOrError Utf16Str(ByteReader& reader) {
  TextOrError result = Utf8Str(reader);
  if (!result.err) result.text = U16ToUtf8(result.text);
  return result;
}

EncodingOrError DetermineEncoding(ByteReader& reader) {
  EncodingOrError result;
  char head[kSniffBytes];
  size_t got = 0;
  while (got < kSniffBytes) {
    long n = reader.Read(head + got, kSniffBytes - got, result.err);
    if (n < 0) return result;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  result.found = cs::DetermineHtmlEncoding(std::string_view(head, got));
  result.name = std::string(cs::Name(result.found.encoding));
  return result;
}

namespace {

constexpr size_t kChunkBytes = 1 << 16;

// Reserves room for a text of up to `bytes`. Large texts ask for huge pages: a text of
// hundreds of megabytes otherwise spends most of its time in page faults.
void ReserveText(CText& text, size_t bytes) {
  // No conversion keeps more than a gigabyte; a larger bound only wastes address space.
  text.reserve(std::min(bytes, size_t{1} << 30));
  AdviseHugePages(text.data(), text.capacity());
}

// Fills `chunk` as far as the file allows: the count read, or -1 with `err` set.
long FillChunk(SourceFile& file, char* chunk, errorsXe::Error& err) {
  size_t got = 0;
  while (got < kChunkBytes) {
    long n = file.Read(chunk + got, kChunkBytes - got, err);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<long>(got);
}

// Hands every further chunk of the file to `sink`, through one buffer, so that only the
// text itself grows in memory.
template <typename Sink>
errorsXe::Error Stream(SourceFile& file, char* chunk, Sink&& sink) {
  errorsXe::Error err;
  for (;;) {
    long n = file.Read(chunk, kChunkBytes, err);
    if (n < 0) return err;
    if (n == 0) return {};
    sink(std::string_view(chunk, static_cast<size_t>(n)));
  }
}

}  // namespace

LoadedText LoadEncodingStr(const std::string& path, bool sniff, uint64_t limit) {
  LoadedText result;
  SourceFile file(path, limit);
  if ((result.err = file.Open())) return result;

  char first[4];
  long got = file.Read(first, sizeof first, result.err);
  if (got < 0) return result;
  if (got < 4) {
    // An empty file is an empty text, not a failure. A mark alone is no text either, and a
    // UTF-16 mark with one stray byte keeps that byte as U+FFFD, as longer files do.
    std::string_view tiny(first, static_cast<size_t>(got));
    if (StartsWith(tiny, "\xEF\xBB\xBF")) tiny.remove_prefix(3);
    if (StartsWith(tiny, "\xFF\xFE")) result.text.assign(U16ToUtf8(tiny.substr(2)));
    else result.text.assign(tiny);
    return result;
  }
  const std::string_view head(first, 4);
  auto buffer = std::make_unique<char[]>(kChunkBytes);
  char* chunk = buffer.get();
  auto fail = [&result](errorsXe::Error err) {
    result.text.clear();
    result.text.shrink_to_fit();
    result.err = std::move(err);
    return result;
  };
  auto append = [&result](std::string_view bytes) { result.text.append(bytes); };

  // The text starts after a mark: the output file writes its own.
  size_t start = 0;
  if (StartsWith(head, "\xEF\xBB\xBF")) start = 3;
  else if (StartsWith(head, "\xFF\xFE")) start = 2;
  if (errorsXe::Error err = file.SeekTo(start)) return fail(err);
  const size_t size = file.SizeHint(start);

  if (start == 3 || (start == 0 && !sniff)) {
    ReserveText(result.text, size);
    if (errorsXe::Error err = Stream(file, chunk, append)) return fail(err);
    return result;
  }
  if (start == 2) {
    cs::Decoder decoder(cs::Encoding::kUtf16Le);
    ReserveText(result.text, decoder.OutputBound(size));
    auto decode = [&](std::string_view bytes) { decoder.Feed(bytes, result.text); };
    if (errorsXe::Error err = Stream(file, chunk, decode)) return fail(err);
    decoder.Finish(result.text);
    return result;
  }

  // The head is looked at in the first chunk: nothing is read twice.
  errorsXe::Error err;
  long firstLength = FillChunk(file, chunk, err);
  if (firstLength < 0) return fail(err);
  const std::string_view firstChunk(chunk, static_cast<size_t>(firstLength));
  MemoryReader headReader(firstChunk);
  const cs::Determination found = DetermineEncoding(headReader).found;
  const std::string_view rest = firstChunk.substr(std::min<size_t>(found.bomLength, firstChunk.size()));

  if (found.encoding == cs::Encoding::kUtf8 || found.headIsAscii) {
    ReserveText(result.text, size);
    // Copy `rest` out first: the chunk buffer is reused by the stream.
    result.text.append(rest);
    if ((err = Stream(file, chunk, append))) return fail(err);
    // An ASCII head says nothing about the rest: UTF-8 throughout stays UTF-8.
    if (found.encoding != cs::Encoding::kUtf8 && !cs::IsValidUtf8(result.text)) {
      cs::Decoder decoder(found.encoding);
      CText decoded;
      ReserveText(decoded, decoder.OutputBound(result.text.size()));
      decoder.Feed(result.text, decoded);
      decoder.Finish(decoded);
      result.text = std::move(decoded);
    }
    return result;
  }
  cs::Decoder decoder(found.encoding);
  ReserveText(result.text, decoder.OutputBound(size));
  decoder.Feed(rest, result.text);
  auto decode = [&](std::string_view bytes) { decoder.Feed(bytes, result.text); };
  if ((err = Stream(file, chunk, decode))) return fail(err);
  decoder.Finish(result.text);
  return result;
}

std::string U16ToUtf8(std::string_view bytes) { return cs::Utf16LeToUtf8(bytes); }

TextOrError GbkToUtf8Bytes(std::string_view bytes) { return TextOrError{cs::GbkToUtf8(bytes), {}}; }

int64_t Min(const std::vector<int64_t>& values) {
  int64_t smallest = std::numeric_limits<int64_t>::max();
  for (int64_t v : values) smallest = std::min(smallest, v);
  return smallest;
}

}  // namespace util
