#include "fileText/doc/ParseDoc.h"

#include <algorithm>
#include <array>
#include <vector>

#include "fileText/TextReader.h"
#include "platform/binary/Cursor.h"
#include "util/Text.h"

namespace fileText::doc {
namespace {

using mscfb::File;

constexpr size_t kFibHead = 898;
constexpr size_t kMaxPrc = 10001;

// Compressed pieces store 0x80-0x9F as these characters; the rest of the bytes are Latin-1.
constexpr std::array<char32_t, 32> kCompressedHigh = {
    0x0080, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x008E, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178};

struct Fib {
  bool fWhichTblStm = false;
  bool fEncrypted = false;
  uint64_t cpLength = 0;
  uint32_t fcClx = 0, lcbClx = 0;
};

struct Piece {
  uint32_t a = 0, b = 0;
  uint32_t fc = 0;
  bool fCompressed = false;
};

ParsedText fail(std::string message) { return {{}, errorsXe::Error::Plain(std::move(message))}; }
ParsedText failProcessing(const std::string& cause) { return fail("Error processing file: " + cause); }

// Fields may nest, and a field can span pieces: the stack lives for the whole document.
// Text is written only where every open field has reached its result.
class Translator {
 public:
  explicit Translator(util::CText& out) : out_(out) {}

  void Put(char32_t c) {
    switch (c) {
      case 0x13:
        fields_.push_back(true);
        ++inInstruction_;
        return;
      case 0x14:
        if (!fields_.empty() && fields_.back()) {
          fields_.back() = false;
          --inInstruction_;
        }
        return;
      case 0x15:
        if (!fields_.empty()) {
          if (fields_.back()) --inInstruction_;
          fields_.pop_back();
        }
        return;
      default:
        break;
    }
    if (inInstruction_ > 0) return;
    if (c == 0x07) {
      out_.push_back(' ');
    } else if (c == 0x09 || c == 0x0A || c == 0x0D) {
      out_.push_back(static_cast<char>(c));
    } else if (c == 0x0B || c == 0x0C || c == 0x0E) {
      // Line, page, section and column breaks separate words.
      out_.push_back('\r');
    } else if (c >= 0x20) {
      util::AppendUtf8(out_, c);
    }
  }

  void Compressed(std::string_view bytes) {
    size_t k = 0;
    while (k < bytes.size()) {
      // Runs of printable ASCII outside field instructions are copied as they are.
      if (inInstruction_ == 0) {
        size_t end = k;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
               static_cast<unsigned char>(bytes[end]) < 0x80)
          ++end;
        out_.append(bytes.data() + k, end - k);
        k = end;
        if (k == bytes.size()) break;
      }
      const unsigned char b = static_cast<unsigned char>(bytes[k++]);
      Put(b >= 0x80 && b <= 0x9F ? kCompressedHigh[b - 0x80] : char32_t(b));
    }
  }

  void Unicode(std::string_view bytes) {
    platform::binary::Cursor c(bytes);
    util::ForEachUtf16CodePoint(
        bytes.size() / 2, [&](size_t k) { return c.u16At(2 * k); },
        [&](char32_t cp) {
          if (cp >= 0x20 && cp < 0x80 && inInstruction_ == 0)
            out_.push_back(static_cast<char>(cp));
          else
            Put(cp);
        });
  }

 private:
  util::CText& out_;
  std::vector<bool> fields_;  // true: in the instruction
  size_t inInstruction_ = 0;
};

errorsXe::Error readFib(File& wordDocument, Fib& fib) {
  std::string head(kFibHead, '\0');
  mscfb::IoResult r = wordDocument.ReadAt(head.data(), head.size(), 0);
  if (r.err) return r.err;
  platform::binary::Cursor c(head);
  const uint8_t flags = c.u8At(11);
  fib.fEncrypted = (flags & 0x01) != 0;
  fib.fWhichTblStm = (flags & 0x02) != 0;
  const size_t csw = c.u16At(32);
  const size_t L = 34 + 2 * csw;
  if (L + 90 >= kFibHead) return errorsXe::Error::Plain("file information block validation failed");
  const size_t cslw = c.u16At(L);
  uint64_t sum = 0;
  bool others = false;
  for (size_t k = 0; k < 8; ++k) {
    const uint32_t count = c.u32At(L + 14 + 4 * k);
    sum += count;
    if (k > 0 && count != 0) others = true;
  }
  fib.cpLength = others ? sum + 1 : c.u32At(L + 14);
  const size_t F = L + 2 + 4 * cslw;
  if (F + 746 > kFibHead) return errorsXe::Error::Plain("file information block validation failed");
  fib.fcClx = c.u32At(F + 266);
  fib.lcbClx = c.u32At(F + 270);
  return {};
}

// The piece table of the Clx, or the failure's text.
errorsXe::Error readClx(File& table, const Fib& fib, std::vector<Piece>& pieces) {
  if (auto err = table.CheckReadAt(fib.fcClx, fib.lcbClx)) return err;
  if (fib.lcbClx == 0) return errorsXe::Error::Plain("Clx is empty");
  std::string clx(fib.lcbClx, '\0');
  mscfb::IoResult r = table.ReadAt(clx.data(), clx.size(), fib.fcClx);
  if (r.err) return r.err;
  platform::binary::Cursor c(clx);
  const uint64_t lcb = clx.size();
  uint64_t p = 0;
  size_t skipped = 0;
  while (p < lcb && c.u8At(p) == 0x01) {
    if (skipped == kMaxPrc || p + 3 > lcb) return errorsXe::Error::Plain("Invalid Prc structure");
    const uint64_t g = c.u16At(p + 1);
    if (g == 0 || p + g + 6 > lcb) return errorsXe::Error::Plain("Invalid Prc structure");
    p += g + 3;
    ++skipped;
  }
  if (c.u8At(p) != 0x02) return errorsXe::Error::Plain("expected clxt to be equal 0x02");
  const errorsXe::Error pastEnd = errorsXe::Error::Plain("Pcdt runs past the end of the Clx");
  if (p + 5 > lcb) return pastEnd;
  const uint64_t lcbPcdt = c.u32At(p + 1);
  if (lcbPcdt > lcb - p - 5) return pastEnd;
  const uint64_t n = lcbPcdt < 4 ? 0 : (lcbPcdt - 4) / 12;
  if (p + 5 + 4 * (n + 1) + 8 * n > lcb) return pastEnd;
  const uint64_t cps = p + 5;
  if (c.u32At(cps + 4 * n) != fib.cpLength)
    return errorsXe::Error::Plain("expected last aCP value to equal fib.cpLength (2.8.35)");
  pieces.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    Piece piece;
    piece.a = c.u32At(cps + 4 * i);
    piece.b = c.u32At(cps + 4 * (i + 1));
    const uint32_t fcCompressed = c.u32At(cps + 4 * (n + 1) + 8 * i + 2);
    piece.fc = fcCompressed & 0x3FFFFFFF;
    piece.fCompressed = (fcCompressed & 0x40000000) != 0;
    pieces.push_back(piece);
  }
  return {};
}

}  // namespace

ParsedText ParseDoc(mscfb::Source& source) {
  mscfb::Reader::Opened opened = mscfb::Reader::New(source);
  if (opened.err) return failProcessing(opened.err.message());
  std::vector<File>& files = opened.reader->Files();

  // The root storage's own streams; an embedded document's streams only when it has none.
  File *wordDocument = nullptr, *table0 = nullptr, *table1 = nullptr;
  for (bool rootOnly : {true, false}) {
    for (File& f : files) {
      if (rootOnly && f.Parent != -1) continue;
      if (f.NameIs("WordDocument")) wordDocument = &f;
      if (f.NameIs("0Table")) table0 = &f;
      if (f.NameIs("1Table")) table1 = &f;
    }
    if (wordDocument) break;
    table0 = table1 = nullptr;
  }
  if (!wordDocument) return failProcessing("WordDocument not found");

  Fib fib;
  if (auto err = readFib(*wordDocument, fib)) return failProcessing(err.message());
  if (fib.fEncrypted) return failProcessing("the document is encrypted");
  File* table = fib.fWhichTblStm ? table1 : table0;
  if (!table) return failProcessing("cannot find table stream");

  std::vector<Piece> pieces;
  if (auto err = readClx(*table, fib, pieces)) return failProcessing(err.message());

  // Checked before any piece is read: no range may go backwards, and together they cannot
  // hold more characters than the stream holds bytes.
  const uint64_t realSize = std::min<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(wordDocument->Size, 0)),
                                               wordDocument->Capacity());
  uint64_t characters = 0;
  for (const Piece& piece : pieces) {
    if (piece.b < piece.a) return failProcessing("character positions go backwards");
    characters += piece.b - piece.a;
  }
  if (characters > realSize) return failProcessing("piece table exceeds the WordDocument stream");

  ParsedText out;
  // Room for the longest text the pieces can make (three UTF-8 bytes a character at most), so
  // the text is never moved as it grows; pages of it that stay unused are never touched.
  out.text.reserve(static_cast<size_t>(std::min<uint64_t>(3 * characters, kMaxTextBytes + 1)));
  Translator translate(out.text);
  std::string units;  // 16-bit text waiting for the rest of a unit or of a surrogate pair
  for (const Piece& piece : pieces) {
    const uint64_t count = piece.b - piece.a;
    const int64_t offset = piece.fCompressed ? piece.fc / 2 : piece.fc;
    const uint64_t length = piece.fCompressed ? count : 2 * count;
    errorsXe::Error err;
    if (piece.fCompressed) {
      err = wordDocument->ReadPiecesAt(offset, length, [&](std::string_view bytes) {
        translate.Compressed(bytes);
        CheckTextSize(out.text.size());
      });
    } else {
      units.clear();
      err = wordDocument->ReadPiecesAt(offset, length, [&](std::string_view bytes) {
        units.append(bytes);
        // A high surrogate at the end may pair with the next piece's first unit.
        size_t whole = units.size() & ~size_t{1};
        if (whole >= 2 && (static_cast<unsigned char>(units[whole - 1]) & 0xFC) == 0xD8) whole -= 2;
        translate.Unicode(std::string_view(units).substr(0, whole));
        units.erase(0, whole);
        CheckTextSize(out.text.size());
      });
      if (!err) translate.Unicode(units);
    }
    if (err) return {{}, err};
  }
  return out;
}

}  // namespace fileText::doc
