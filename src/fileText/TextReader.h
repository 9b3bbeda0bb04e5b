// The one-operation reader interface every format implements, and the result codes of a
// conversion.
#pragma once

#include <cstdint>
#include <string>

#include "errorsXe/Error.h"
#include "util/CText.h"

namespace fileText {

// The C boundary hands out strings below 2^30 bytes; no conversion produces more.
inline constexpr size_t kMaxTextBytes = 1073741823;

enum ResultCode : uint32_t {
  kOk = 0,
  kReaderFailed = 1,
  kSourceMissing = 2,
  kOutputNotWritten = 3,
  kTooLarge = 4,
  kUnsupported = 5,
  kNoTextInterface = 6,
  kDownloadFailed = 7,
  kNothingDownloaded = 8,
};

// A conversion's text is built in a buffer the exports hand to the host as it is.
struct TextResult {
  util::CText text;
  errorsXe::Error err;
};

struct Conversion {
  uint32_t code = kOk;
  util::CText text;
  errorsXe::Error err;
};

class TextReader {
 public:
  virtual ~TextReader() = default;
  // The text of the document at `path` in UTF-8, or an error. Faults (exceptions) are
  // contained by the caller.
  virtual TextResult ToText(const std::string& path) = 0;
};

// Throws errorsXe::TextCapPassed when a text being built would pass what is left of the cap of
// the conversion running on this thread (TextBytesLeft). The message names the whole cap.
void CheckTextSize(size_t bytes);

// Throws a RuntimeFault with the same message when a source held whole in memory would pass
// kMaxTextBytes. A source is not the conversion's text: it is held to the whole cap inside an
// archive or a mail too, and one past it is a fault of its own reader, which a container contains.
void CheckSourceSize(size_t bytes);

// What a text being built on this thread may hold: kMaxTextBytes, less the text of the
// documents that enclose the one being converted (TextCapScope). Constant while a reader runs,
// unless the reader itself converts an inner document.
size_t TextBytesLeft();

// While it lives, the conversion on this thread has `held` bytes fewer to build its text in:
// the text an enclosing document (an archive, a mail) holds already and writes after the inner
// one. Scopes nest and belong to the thread that made them, so conversions side by side on
// other threads are not touched.
class TextCapScope {
 public:
  explicit TextCapScope(size_t held);
  ~TextCapScope();
  TextCapScope(const TextCapScope&) = delete;
  TextCapScope& operator=(const TextCapScope&) = delete;

  // A scope in which the whole cap of this thread's conversions is `cap` instead, no larger
  // than what is left outside it (tests of the cap without gigabytes of text).
  static TextCapScope WholeCap(size_t cap);

 private:
  TextCapScope(size_t cap, size_t left);
  size_t savedCap_, savedLeft_;
};

// No bound on a source but the text cap: for readers made outside the conversion road.
inline constexpr uint64_t kNoSourceLimit = UINT64_MAX;

// Appends the whole file to `out`; the open or read failure as the system words it. A file
// larger than the text cap throws as CheckSourceSize does; one that passes `limit` bytes, even by
// growing while it is read, throws errorsXe::SourceTooLarge (code 4) and is read no further.
errorsXe::Error ReadWholeFile(const std::string& path, std::string& out, uint64_t limit = kNoSourceLimit);
// The same without the text cap, for a reader whose text is much smaller than its source.
errorsXe::Error ReadWholeSource(const std::string& path, util::CText& out, uint64_t limit);

}  // namespace fileText
