#include "util/Encoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "util/Files.h"

namespace util {
namespace {

namespace cs = platform::charset;

constexpr size_t kSniffBytes = 1024;

// An open file, closed on every way out.
class FileReader : public ByteReader {
 public:
  explicit FileReader(std::string path) : path_(std::move(path)) {}
  ~FileReader() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  errorsXe::Error Open() {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return errorsXe::Error::Plain(SystemMessage("open", path_, errno));
    return {};
  }

  long Read(char* buffer, size_t size, errorsXe::Error& err) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      err = errorsXe::Error::Plain(SystemMessage("read", path_, errno));
      return -1;
    }
  }

  errorsXe::Error Rewind() {
    if (::lseek(fd_, 0, SEEK_SET) < 0) return errorsXe::Error::Plain(SystemMessage("seek", path_, errno));
    return {};
  }

  // A hint for the buffer: the file's size, or 0 when unknown.
  size_t SizeHint() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0 || st.st_size <= 0) return 0;
    return static_cast<size_t>(st.st_size);
  }

 private:
  std::string path_;
  int fd_ = -1;
};

errorsXe::Error ReadAll(ByteReader& reader, std::string& out, size_t sizeHint) {
  constexpr size_t kChunk = 1 << 16;
  out.clear();
  if (sizeHint > 0) out.reserve(std::min(sizeHint + 1, std::numeric_limits<size_t>::max() / 2));
  errorsXe::Error err;
  for (;;) {
    size_t have = out.size();
    size_t room = std::max(kChunk, out.capacity() - have);
    out.resize(have + room);
    long n = reader.Read(out.data() + have, room, err);
    if (n <= 0) {
      out.resize(have);
      return n < 0 ? err : errorsXe::Error();
    }
    out.resize(have + static_cast<size_t>(n));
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
  result.err = ReadAll(reader, result.text, 0);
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

TextOrError LoadEncodingStr(const std::string& path, bool sniff) {
  TextOrError result;
  FileReader file(path);
  if ((result.err = file.Open())) return result;

  char first[4];
  long got = file.Read(first, sizeof first, result.err);
  if (got < 0) return result;
  if (got < 4) {
    // An empty file is an empty text, not a failure.
    result.text.assign(first, static_cast<size_t>(got));
    return result;
  }
  if ((result.err = file.Rewind())) return result;
  std::string_view head(first, 4);

  std::string whole;
  if (StartsWith(head, "\xEF\xBB\xBF") || StartsWith(head, "\xFF\xFE") || !sniff) {
    if ((result.err = ReadAll(file, whole, file.SizeHint()))) return result;
    // The text starts after the mark: the output file writes its own.
    if (StartsWith(whole, "\xEF\xBB\xBF"))
      result.text = whole.substr(3);
    else if (StartsWith(whole, "\xFF\xFE"))
      result.text = U16ToUtf8(std::string_view(whole).substr(2));
    else
      result.text = std::move(whole);
    return result;
  }

  EncodingOrError found = DetermineEncoding(file);
  if (found.err) {
    result.err = found.err;
    return result;
  }
  if ((result.err = file.Rewind())) return result;
  if ((result.err = ReadAll(file, whole, file.SizeHint()))) return result;
  std::string_view bytes = std::string_view(whole).substr(found.found.bomLength);
  if (found.found.encoding == cs::Encoding::kUtf8) {
    result.text.assign(bytes);
  } else if (found.found.headIsAscii && cs::IsValidUtf8(bytes)) {
    // An ASCII head says nothing about the rest: UTF-8 throughout stays UTF-8.
    result.text.assign(bytes);
  } else {
    result.text = cs::Decode(found.found.encoding, bytes);
  }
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
