// The PDF engine module: poppler behind the table of PdfEngineTable.h. Links poppler and the C++
// runtime only; nothing of the library is in here.
//
// A document's pages go through one text device, as poppler's own text tool does: making a
// device, and the UTF-16 round trip of poppler's C++ wrapper, for every page cost more than
// reading the page. The device is set up exactly as that wrapper sets up its per-page device
// (reading order, no physical layout, diagonal text kept), so a page's text is the same.
// The file is read through a stream of our own that asks the system for far fewer reads.
#include <Catalog.h>
#include <Error.h>
#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <fcntl.h>
#include <goo/GooString.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/pdf/PdfEngineTable.h"

namespace {

// The document's file, open for reading while the document lives, read through a few windows
// of 64 KiB: poppler reads each object through a stream of its own, and a page's objects lie
// mostly side by side or among the shared ones (fonts, the page tree), so most reads are
// served from a window without a call.
class SourceFile {
 public:
  explicit SourceFile(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
  ~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  Goffset Size() const {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
  }

  // Up to `size` bytes from `offset`, as one read of the file would give them: the count
  // (0 at the end of the file) or -1 on an error.
  ssize_t Read(char* into, size_t size, Goffset offset) {
    if (size >= kWindowBytes) return ::pread(fd_, into, size, offset);
    Window* window = Find(offset, static_cast<Goffset>(size));
    if (!window) {
      window = Oldest();
      if (!window->bytes) window->bytes.reset(new char[kWindowBytes]);
      const ssize_t got = ::pread(fd_, window->bytes.get(), kWindowBytes, offset);
      window->size = 0;
      if (got < 0) return -1;
      window->start = offset;
      window->size = got;
      window->atEnd = got < static_cast<ssize_t>(kWindowBytes);
    }
    window->used = ++clock_;
    const size_t count = static_cast<size_t>(std::min<Goffset>(size, window->start + window->size - offset));
    std::memcpy(into, window->bytes.get() + (offset - window->start), count);
    return static_cast<ssize_t>(count);
  }

 private:
  static constexpr size_t kWindowBytes = 64 << 10;

  struct Window {
    std::unique_ptr<char[]> bytes;  // made when first filled
    Goffset start = 0;
    Goffset size = 0;
    bool atEnd = false;  // the window ends where the file ends
    uint64_t used = 0;
  };

  // The window holding the bytes [offset, offset + size), or what of them the file has.
  Window* Find(Goffset offset, Goffset size) {
    for (Window& w : windows_) {
      const Goffset end = w.start + w.size;
      if (w.size > 0 && offset >= w.start && (offset + size <= end || (w.atEnd && offset <= end))) return &w;
    }
    return nullptr;
  }
  Window* Oldest() {
    return &*std::min_element(windows_.begin(), windows_.end(),
                              [](const Window& a, const Window& b) { return a.used < b.used; });
  }

  int fd_;
  std::array<Window, 4> windows_;
  uint64_t clock_ = 0;
};

// Poppler's file stream reads 256 bytes a call, tens of thousands of calls on a text-heavy
// document. This one takes 1 KiB at first, enough for most objects, and twice as much at each
// further read up to 64 KiB, so a content stream takes a few. Otherwise it behaves as
// poppler's: the same start, limit, saved position and end of file, so every byte poppler
// reads is the same.
class SourceStream final : public BaseStream {
 public:
  SourceStream(SourceFile& file, Goffset start, bool limited, Goffset length, Object&& dict)
      : BaseStream(std::move(dict), length), file_(file), offset_(start), start_(start), limited_(limited), bufPos_(start) {}

  BaseStream* copy() override { return new SourceStream(file_, start_, limited_, length, dict.copy()); }
  Stream* makeSubStream(Goffset start, bool limited, Goffset length, Object&& dict) override {
    return new SourceStream(file_, start, limited, length, std::move(dict));
  }
  StreamKind getKind() const override { return strWeird; }

  void reset() override {
    savePos_ = offset_;
    offset_ = start_;
    saved_ = true;
    Restart(start_);
  }
  void close() override {
    if (!saved_) return;
    offset_ = savePos_;
    saved_ = false;
  }

  int getChar() override { return (bufPtr_ >= bufEnd_ && !Fill()) ? EOF : (*bufPtr_++ & 0xff); }
  int lookChar() override { return (bufPtr_ >= bufEnd_ && !Fill()) ? EOF : (*bufPtr_ & 0xff); }
  int getUnfilteredChar() override { return getChar(); }
  void unfilteredReset() override { reset(); }

  Goffset getPos() override { return bufPos_ + (bufPtr_ - buffer_.get()); }
  // A negative `direction` counts `pos` back from the end of the file.
  void setPos(Goffset pos, int direction) override {
    if (direction < 0) {
      const Goffset size = file_.Size();
      pos = size - std::min(pos, size);
    }
    offset_ = pos;
    Restart(pos);
  }
  Goffset getStart() override { return start_; }
  void moveStart(Goffset delta) override {
    start_ += delta;
    Restart(start_);
  }

  bool hasGetChars() override { return true; }
  int getChars(int count, unsigned char* into) override {
    int done = 0;
    while (done < count && (bufPtr_ < bufEnd_ || Fill())) {
      const int n = static_cast<int>(std::min<Goffset>(bufEnd_ - bufPtr_, count - done));
      std::memcpy(into + done, bufPtr_, static_cast<size_t>(n));
      bufPtr_ += n;
      done += n;
    }
    return done;
  }

 private:
  static constexpr Goffset kFirstReadBytes = 1 << 10;
  static constexpr Goffset kMaxReadBytes = 64 << 10;

  // Empties the buffer; the next byte comes from `pos`.
  void Restart(Goffset pos) {
    bufPos_ = pos;
    bufPtr_ = bufEnd_ = buffer_.get();
  }

  // Reads the next bytes at `offset_`; false at the end of the stream or on a read error.
  bool Fill() {
    bufPos_ += bufEnd_ - buffer_.get();
    if (readBytes_ > capacity_) {
      buffer_.reset(new char[readBytes_]);
      capacity_ = readBytes_;
    }
    bufPtr_ = bufEnd_ = buffer_.get();
    if (limited_ && bufPos_ >= start_ + length) return false;
    const Goffset want = limited_ ? std::min(readBytes_, start_ + length - bufPos_) : readBytes_;
    readBytes_ = std::min(2 * readBytes_, kMaxReadBytes);
    const ssize_t got = file_.Read(buffer_.get(), static_cast<size_t>(want), offset_);
    if (got <= 0) return false;
    offset_ += got;
    bufEnd_ = buffer_.get() + got;
    return true;
  }

  SourceFile& file_;
  Goffset offset_;  // where the next read of the file starts
  Goffset start_;
  bool limited_;
  std::unique_ptr<char[]> buffer_;  // made at the first read: many streams are never read
  Goffset capacity_ = 0;
  Goffset readBytes_ = kFirstReadBytes;  // the size of the next read
  char* bufPtr_ = nullptr;
  char* bufEnd_ = nullptr;
  Goffset bufPos_;  // the file position of the buffer's first byte
  Goffset savePos_ = 0;
  bool saved_ = false;
};

// The text of one page at a time, written by the device; its room is kept from page to page.
class PageTextDevice final : public TextOutputDev {
 public:
  explicit PageTextDevice(std::string& out) : TextOutputDev(Append, this, false, 0, false, false), out_(out) {
    // Pages are framed by the library; no form feed after each.
    setTextPageBreaks(false);
  }

  // An /ActualText span still open when its page ends stays open in the device and would take
  // the next page's text for its own; such a device is not used for another page.
  bool SpanLeftOpen() const { return spanOpen_; }
  // True when the text of the last page could not be held: it is incomplete.
  bool OutOfMemory() const { return outOfMemory_; }

  void startPage(int pageNum, GfxState* state, XRef* xref) override {
    outOfMemory_ = false;
    TextOutputDev::startPage(pageNum, state, xref);
  }
  void beginActualText(GfxState* state, const GooString* text) override {
    spanOpen_ = true;
    TextOutputDev::beginActualText(state, text);
  }
  void endActualText(GfxState* state) override {
    spanOpen_ = false;
    TextOutputDev::endActualText(state);
  }

 private:
  // Called while poppler ends a page, inside a destructor: nothing may be thrown.
  static void Append(void* self, const char* text, int size) noexcept {
    auto* device = static_cast<PageTextDevice*>(self);
    if (device->outOfMemory_) return;
    try {
      device->out_.append(text, static_cast<size_t>(size));
    } catch (const std::exception&) {
      device->outOfMemory_ = true;
    }
  }

  std::string& out_;
  bool spanOpen_ = false;
  bool outOfMemory_ = false;
};

}  // namespace

struct MirtavoPdfDocument {
  explicit MirtavoPdfDocument(const char* path) : path(path), file(path) {}

  const std::string path;
  SourceFile file;  // outlives `pdf`, whose streams read it
  std::unique_ptr<PDFDoc> pdf;
  bool locked = false;
  std::string pageText;
  std::unique_ptr<PageTextDevice> device;
};

namespace {

// Poppler reports synchronously on the thread that parses.
thread_local std::string lastDiagnostic;
thread_local std::string lastFault;

void KeepDiagnostic(ErrorCategory, Goffset position, const char* message) {
  lastDiagnostic = position >= 0 ? "error (" + std::to_string(position) + "): " : "error: ";
  lastDiagnostic += message;
}

// Poppler's parameters (data folders, CMap caches) are made at the first document and serve
// every later one.
void UsePoppler() { static const GlobalParamsIniter params(KeepDiagnostic); }

// Runs `work`, turning an exception into a status: nothing may unwind into the library.
template <typename Work>
MirtavoPdfStatus Guarded(Work&& work) {
  lastDiagnostic.clear();
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return kMirtavoPdfNoMemory;
  } catch (const std::length_error& e) {
    lastFault = e.what();
    return kMirtavoPdfLengthError;
  } catch (const std::out_of_range& e) {
    lastFault = e.what();
    return kMirtavoPdfOutOfRange;
  } catch (const std::exception& e) {
    lastFault = e.what();
    return kMirtavoPdfOtherException;
  } catch (...) {
    return kMirtavoPdfUnknownException;
  }
}

// Opens the document with `password` tried as owner and as user password. When the file cannot
// be opened here, poppler opens it by its path and says why it cannot.
std::unique_ptr<PDFDoc> Load(MirtavoPdfDocument& doc, const char* password) {
  const std::optional<GooString> secret(std::in_place, password);
  if (!doc.file.ok()) return std::make_unique<PDFDoc>(std::make_unique<GooString>(doc.path), secret, secret);
  const Goffset size = doc.file.Size();
  return std::make_unique<PDFDoc>(new SourceStream(doc.file, 0, false, size, Object(objNull)), secret, secret);
}

MirtavoPdfStatus Open(const char* path, MirtavoPdfDocument** out) {
  *out = nullptr;
  return Guarded([&] {
    UsePoppler();
    auto doc = std::make_unique<MirtavoPdfDocument>(path);
    doc->pdf = Load(*doc, "");
    if (!doc->pdf->isOk()) {
      // An encrypted document opens locked; any other failure is final.
      if (doc->pdf->getErrorCode() != errEncrypted) return kMirtavoPdfFailed;
      doc->locked = true;
    }
    *out = doc.release();
    return kMirtavoPdfOk;
  });
}

void Close(MirtavoPdfDocument* doc) { delete doc; }

int32_t IsLocked(const MirtavoPdfDocument* doc) { return doc->locked ? 1 : 0; }

MirtavoPdfStatus Unlock(MirtavoPdfDocument* doc, const char* password) {
  return Guarded([&] {
    if (!doc->locked) return kMirtavoPdfOk;
    std::unique_ptr<PDFDoc> unlocked = Load(*doc, password);
    if (unlocked->isOk()) {
      doc->pdf = std::move(unlocked);
      doc->locked = false;
    }
    return kMirtavoPdfOk;
  });
}

int32_t PageCount(const MirtavoPdfDocument* doc) { return doc->pdf->getNumPages(); }

MirtavoPdfStatus PageText(MirtavoPdfDocument* doc, int32_t index, const char** text, size_t* size) {
  *text = nullptr;
  *size = 0;
  return Guarded([&] {
    if (index < 0 || index >= doc->pdf->getNumPages() || !doc->pdf->getCatalog()->getPage(index + 1)) {
      return kMirtavoPdfFailed;
    }
    doc->pageText.clear();
    if (!doc->device) doc->device = std::make_unique<PageTextDevice>(doc->pageText);
    doc->pdf->displayPage(doc->device.get(), index + 1, 72, 72, 0, false, true, false);
    if (doc->device->OutOfMemory()) throw std::bad_alloc();
    if (doc->device->SpanLeftOpen()) doc->device.reset();
    *text = doc->pageText.data();
    *size = doc->pageText.size();
    return kMirtavoPdfOk;
  });
}

const char* LastDiagnostic() { return lastDiagnostic.c_str(); }
const char* LastFault() { return lastFault.c_str(); }

const MirtavoPdfEngine kEngine = {
    MirtavoPdfEngine::kAbiVersion, sizeof(MirtavoPdfEngine), Open, Close, IsLocked, Unlock, PageCount, PageText,
    LastDiagnostic, LastFault};

// Poppler's diagnostics never reach the host's streams; installed when the module is loaded,
// before any document is opened.
[[maybe_unused]] const bool kSilenced = (setErrorCallback(KeepDiagnostic), true);

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* mirtavo_pdf_engine() { return &kEngine; }
