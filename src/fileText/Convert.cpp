#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <variant>

#include "errorsXe/Fault.h"
#include "fileText/FileText.h"
#include "util/Text.h"

namespace fileText {
namespace {

// What a path that is not a regular file names, for code 2's message.
const char* NotRegularKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// The cap of the conversion running on this thread, and what is left of it inside the
// documents that enclose the one being converted.
thread_local size_t wholeCap = kMaxTextBytes;
thread_local size_t capLeft = kMaxTextBytes;

std::string PastCapMessage(size_t cap) { return "text larger than " + std::to_string(cap) + " bytes"; }

// Out of line: every append of every reader checks the cap, and almost none passes it.
[[noreturn]] __attribute__((noinline, cold)) void ThrowPastCap() {
  throw errorsXe::TextCapPassed(PastCapMessage(wholeCap));
}

}  // namespace

void CheckTextSize(size_t bytes) {
  if (bytes > capLeft) ThrowPastCap();
}

void CheckSourceSize(size_t bytes) {
  if (bytes > kMaxTextBytes) throw errorsXe::RuntimeFault(PastCapMessage(kMaxTextBytes));
}

size_t TextBytesLeft() { return capLeft; }

TextCapScope::TextCapScope(size_t held) : TextCapScope(wholeCap, held < capLeft ? capLeft - held : 0) {}

TextCapScope::TextCapScope(size_t cap, size_t left) : savedCap_(wholeCap), savedLeft_(capLeft) {
  wholeCap = cap;
  capLeft = left;
}

TextCapScope::~TextCapScope() {
  wholeCap = savedCap_;
  capLeft = savedLeft_;
}

TextCapScope TextCapScope::WholeCap(size_t cap) {
  const size_t narrowed = std::min(cap, capLeft);
  return TextCapScope(narrowed, narrowed);
}

Conversion ContainFaults(const std::function<Conversion()>& work) {
  auto fault = [](std::string message) {
    Conversion c;
    c.code = kReaderFailed;
    c.err = errorsXe::Error::New(std::move(message));
    return c;
  };
  try {
    return work();
  } catch (const errorsXe::SourceTooLarge& e) {
    Conversion c;
    c.code = kTooLarge;
    // A size the file's status shows is named as the size check names it; a source without
    // one (a device, a file under /proc) is only known to have gone past the limit.
    c.err = e.sizeShown() ? TooLargeError(e.size(), e.limit()) : PastLimitError(e.limit());
    return c;
  } catch (const errorsXe::RuntimeFault& e) {
    return fault(std::string("runtime error - ") + e.what());
  } catch (const std::out_of_range& e) {
    return fault(std::string("runtime error - ") + e.what());
  } catch (const std::length_error& e) {
    return fault(std::string("runtime error - ") + e.what());
  } catch (const std::bad_alloc& e) {
    return fault(std::string("runtime error - ") + e.what());
  } catch (const std::bad_cast& e) {
    return fault(std::string("runtime error - ") + e.what());
  } catch (const std::bad_variant_access& e) {
    return fault(std::string("runtime error - ") + e.what());
  } catch (const std::bad_optional_access& e) {
    return fault(std::string("runtime error - ") + e.what());
  } catch (const std::exception& e) {
    return fault(std::string("error - ") + e.what());
  } catch (...) {
    return fault("error - unknown fault");
  }
}

Conversion Check(const std::string& path, const config::BaseConfig& settings) {
  Conversion c;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    c.code = kSourceMissing;
    c.err = errorsXe::Error::Plain("Open \"" + path + "\" error!");
    return c;
  }
  // Only a regular file has an end the size check can see: a folder, a device or a FIFO
  // (links followed) is refused before any reader opens it, which could wait for a writer.
  if (!S_ISREG(st.st_mode)) {
    c.code = kSourceMissing;
    c.err = errorsXe::Error::Plain("Open \"" + path + "\" error: " + NotRegularKind(st.st_mode) +
                                   ", not a regular file!");
    return c;
  }
  if (!HasSizeLimit(path)) return c;
  int64_t size = static_cast<int64_t>(st.st_size);
  if (size > settings.MaxSizeOfFileText) {
    c.code = kTooLarge;
    c.err = TooLargeError(size, settings.MaxSizeOfFileText);
  }
  return c;
}

bool HasSizeLimit(const std::string& path) { return util::LowerExt(path) != ".zip"; }

errorsXe::Error TooLargeError(int64_t size, int64_t limit) {
  return errorsXe::Error::Plain("The file " + std::to_string(size / 1048576) + "M out of system Max size(" +
                                std::to_string(limit / 1048576) + "M)!");
}

errorsXe::Error PastLimitError(int64_t limit) {
  const std::string limitText = std::to_string(limit / 1048576) + "M";
  return errorsXe::Error::Plain("The file over " + limitText + " out of system Max size(" + limitText + ")!");
}

Conversion exec(const std::string& path, const config::BaseConfig& settings) {
  Conversion c;
  std::unique_ptr<TextReader> reader = TextInterface(path, true, settings);
  if (!reader) {
    c.code = kUnsupported;
    c.err = errorsXe::Error::New("a unsupported file format!");
    return c;
  }
  TextResult result = reader->ToText(path);
  if (result.err) {
    c.code = kReaderFailed;
    c.err = std::move(result.err);
    return c;
  }
  // Every text leaves through here, to C callers that read it up to its first NUL.
  util::DropNulBytes(result.text);
  CheckTextSize(result.text.size());
  c.text = std::move(result.text);
  return c;
}

Conversion CheckAndToString(const std::string& path, const config::BaseConfig& settings) {
  return ContainFaults([&]() -> Conversion {
    Conversion checked = Check(path, settings);
    if (checked.code != kOk) return checked;
    return exec(path, settings);
  });
}

Conversion CheckAndToString(const std::string& path) {
  config::BaseConfigPtr settings = config::Current();
  return CheckAndToString(path, *settings);
}

}  // namespace fileText
