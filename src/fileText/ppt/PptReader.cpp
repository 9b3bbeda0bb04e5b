/*
 * Reads a binary PowerPoint presentation's text from a compound file. ParsePpt picks the "Current
 * User" and "PowerPoint Document" streams. readCurrentUser gives the newest user edit's offset,
 * and persistDirectory follows the chain of edits into one map from persist identifier to stream
 * offset. readSlideList collects slide identifiers from the document container, and readText walks
 * that container and then each slide container. Text atoms gather in tmpBuf_, which header and
 * style atoms flush into builder_. These steps must run in that order, since each reads state the
 * one before filled, and the reader is reset before and after a conversion.
 */
#include "fileText/ppt/PptReader.h"

#include <algorithm>

#include "platform/binary/Cursor.h"
#include "util/Text.h"

namespace fileText {
namespace {

using doc::mscfb::File;

constexpr uint16_t kSlidePersistAtom = 0x03F3;
constexpr uint16_t kTextHeaderAtom = 0x0F9F;
constexpr uint16_t kTextCharsAtom = 0x0FA0;
constexpr uint16_t kStyleTextPropAtom = 0x0FA1;
constexpr uint16_t kMasterTextPropAtom = 0x0FA2;
constexpr uint16_t kTextBytesAtom = 0x0FA8;
constexpr uint16_t kUserEditAtom = 0x0FF5;
constexpr uint16_t kPersistDirectoryAtom = 0x1772;
// Round-trip table styles: a ZIP package, often marked as a container though it holds no records.
constexpr uint16_t kRoundTripTableStylesAtom = 0x0428;
constexpr uint32_t kCurrentUserMagic = 0xE391C05F;
constexpr uint32_t kEncryptedMagic = 0xF3D1C4DF;
constexpr uint32_t kNotFound = 0xFFFFFFFF;
// Floor of the byte budget shared by the slide walks, so a small stream still gets 1 MiB.
constexpr uint64_t kMinWalkBudget = 1ull << 20;

// A record with recVer 0x0F is descended into; the round-trip styles type is instead skipped whole
// by its length.
bool isContainer(const PptReader::RecordHeader& rh) {
  return rh.recVer == 0x0F && rh.recType != kRoundTripTableStylesAtom;
}

// The stream's declared Size, clamped below at 0 and above at what the file can hold; a Size of -5
// gives 0.
uint64_t readableSize(const File& f) {
  return std::min<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(f.Size, 0)), f.Capacity());
}

}  // namespace

TextResult PptReader::ToText(const std::string& path) {
  doc::mscfb::FileSource source(path);
  return ParsePpt(source);
}

TextResult PptReader::ParsePpt(doc::mscfb::Source& source) {
  *this = PptReader();
  TextResult result;
  doc::mscfb::Reader::Opened opened = doc::mscfb::Reader::New(source);
  if (opened.err) {
    result.err = errorsXe::Error::Plain("new mscfb error (E:" + opened.err.message() + ")");
    return result;
  }
  std::vector<File>& files = opened.reader->Files();
  // No break: when several streams are named "Current User", the last one listed is used.
  for (File& f : files)
    if (f.NameIs("Current User")) currentUserStm_ = &f;
  // A file that keeps an older copy of the presentation in a storage pairs each current-user
  // atom with the document stream beside it; a document stream elsewhere serves only when
  // none stands there.
  File* anyDocument = nullptr;
  for (File& f : files) {
    if (!f.NameIs("PowerPoint Document")) continue;
    anyDocument = &f;
    if (currentUserStm_ && f.Parent == currentUserStm_->Parent) docStm_ = &f;
  }
  if (!docStm_) docStm_ = anyDocument;
  if (!currentUserStm_) {
    result.err = errorsXe::Error::Plain("Current User stream not found");
    return result;
  }
  if (!docStm_) {
    result.err = errorsXe::Error::Plain("PowerPoint Document stream not found");
    return result;
  }
  // Only readCurrentUser's failure fails the conversion; later steps record lastErr_ and the text
  // gathered is still returned.
  if (auto err = parseContexts()) {
    result.err = std::move(err);
    return result;
  }
  // The reset also clears the stream pointers, which point into files owned by `opened`.
  result.text = std::move(builder_);
  *this = PptReader();
  return result;
}

errorsXe::Error PptReader::parseContexts() {
  if (auto err = readCurrentUser()) return err;
  persistDirectory();
  readSlideList();
  readText();
  return {};
}

errorsXe::Error PptReader::readCurrentUser() {
  (void)currentUserStm_->Seek(0, 0);
  char head[8];
  doc::mscfb::IoResult r = currentUserStm_->Read(head, sizeof head);
  if (r.err) {
    lastErr_ = r.err;
    return errorsXe::Error::Plain("invalid Current User stream (" + r.err.message() + ")");
  }
  // Zero-filled, so a short read leaves zeros, and a size of 0 then fails the check below.
  char body[20] = {};
  r = currentUserStm_->Read(body, sizeof body);
  lastErr_ = r.err;
  platform::binary::Cursor c(std::string_view(body, sizeof body));
  currentUserAtom_.size = c.u32At(0);
  currentUserAtom_.magic = c.u32At(4);
  currentUserAtom_.offsetToCurrentEdit = c.u32At(8);
  currentUserAtom_.lenUserName = c.u16At(12);
  currentUserAtom_.docFileVersion = c.u16At(14);
  currentUserAtom_.majorVersion = c.u8At(16);
  currentUserAtom_.minorVersion = c.u8At(17);
  // The encryption mark is tested first, so an encrypted file gets its own message rather than
  // "invalid".
  if (currentUserAtom_.magic == kEncryptedMagic) return errorsXe::Error::Plain("the presentation is encrypted");
  if (currentUserAtom_.size != 20 || currentUserAtom_.magic != kCurrentUserMagic || currentUserAtom_.lenUserName >= 256)
    return errorsXe::Error::Plain("invalid Current User stream");
  return {};
}

bool PptReader::readRecordHeader(RecordHeader& rh) {
  char raw[8];
  doc::mscfb::IoResult r = docStm_->Read(raw, sizeof raw);
  if (r.err) {
    lastErr_ = r.err;
    return false;
  }
  platform::binary::Cursor c(std::string_view(raw, sizeof raw));
  const uint8_t b0 = c.u8At(0), b1 = c.u8At(1);
  rh.recVer = b0 & 0x0F;
  // recInstance takes the high nibble of byte 0 and all of byte 1: b0 0x2F and b1 0x01 give recVer
  // 0xF and recInstance 0x2 | 0x10 = 0x12.
  rh.recInstance = static_cast<uint16_t>((b0 >> 4) | (b1 << 4));
  rh.recType = c.u16At(2);
  rh.recLen = c.u32At(4);
  return true;
}

// Reads at most what is left of the stream; with Size 100, position 90 and len 20, body gets 10
// bytes and the call answers EndOfFile.
errorsXe::Error PptReader::readBody(File& f, uint64_t len, std::string& body) {
  body.clear();
  const int64_t pos = f.Position();
  if (f.Size <= 0 || pos >= f.Size) return doc::mscfb::EndOfFile();
  const uint64_t n = std::min<uint64_t>(len, static_cast<uint64_t>(f.Size - pos));
  if (static_cast<uint64_t>(pos) + n > f.Capacity())
    return doc::mscfb::MakeError("stream larger than the file can hold", static_cast<int64_t>(f.Capacity()));
  body.resize(n);
  doc::mscfb::IoResult r = f.Read(body.data(), n);
  body.resize(r.n);
  if (r.err) return r.err;
  if (n < len) return doc::mscfb::EndOfFile();
  return {};
}

// A seek relative to the current position, past the record's body.
errorsXe::Error PptReader::skip(uint32_t len) { return docStm_->Seek(len, 1).err; }

void PptReader::persistDirectory() {
  std::unordered_set<uint32_t> visited;
  // The chain starts at the newest edit; offset 0 ends it, and a repeated offset ends it too, so a
  // loop of edits cannot spin.
  uint32_t offset = currentUserAtom_.offsetToCurrentEdit;
  std::string body;
  while (offset != 0 && visited.insert(offset).second) {
    if (auto err = docStm_->Seek(offset, 0).err) {
      lastErr_ = err;
      break;
    }
    RecordHeader rh;
    if (!readRecordHeader(rh)) break;
    if (rh.recType != kUserEditAtom) {
      lastErr_ = errorsXe::Error::Plain("error recType of read userEditAtom");
      break;
    }
    if (rh.recLen != 28) {
      lastErr_ = errorsXe::Error::Plain("error recLen of read userEditAtom");
      break;
    }
    // Zero-filled like the current-user body, so fields past a short read stay 0.
    char raw[28] = {};
    doc::mscfb::IoResult r = docStm_->Read(raw, sizeof raw);
    lastErr_ = r.err;
    platform::binary::Cursor c(std::string_view(raw, sizeof raw));
    PSR_UserEditAtom edit;
    edit.lastSlideID = c.i32();
    edit.version = c.u32();
    edit.offsetLastEdit = c.u32();
    edit.offsetPersistDirectory = c.u32();
    edit.documentRef = c.u32();
    edit.maxPersistWritten = c.u32();
    edit.lastViewType = c.i16();
    // The first edit read, the newest, is the one whose documentRef locates the document.
    if (!haveLastUserEdit_) {
      lastUserEdit_ = edit;
      haveLastUserEdit_ = true;
    }
    if (auto err = docStm_->Seek(edit.offsetPersistDirectory, 0).err) {
      lastErr_ = err;
      break;
    }
    RecordHeader ph;
    readRecordHeader(ph);
    errorsXe::Error bodyErr = readBody(*docStm_, ph.recLen, body);
    if (bodyErr) lastErr_ = bodyErr;
    if (ph.recType != kPersistDirectoryAtom) {
      lastErr_ = errorsXe::Error::Plain("error Persist Ptr Incremental Block");
      break;
    }
    // An empty directory, or one whose body failed to read, adds nothing to the map.
    if (ph.recLen != 0 && !bodyErr) entryList_.push_back(body);
    offset = edit.offsetLastEdit;
  }
  // One map for every lookup: the newest directory first, and the first entry of an
  // identifier wins. Offsets past a directory's words are not there.
  for (const std::string& dir : entryList_) {
    platform::binary::Cursor c(dir);
    const uint64_t words = dir.size() / 4;
    for (uint64_t i = 0; i < words;) {
      const uint32_t w = c.u32At(4 * i);
      // Low 20 bits give the first identifier and high 12 bits the count: 0x00300005 maps
      // identifiers 5, 6 and 7 to the next three words, and i moves on by 4.
      const uint32_t first = w & 0xFFFFF, count = w >> 20;
      for (uint32_t j = 0; j < count && i + 1 + j < words; ++j) persist_.emplace(first + j, c.u32At(4 * (i + 1 + j)));
      i += static_cast<uint64_t>(count) + 1;
    }
  }
}

uint32_t PptReader::getPersistObjStreamPos(uint32_t id) const {
  auto it = persist_.find(id);
  return it == persist_.end() ? kNotFound : it->second;
}

// The seek's failure is ignored; parseSlideList then fails on its first header read.
void PptReader::readSlideList() {
  if (!haveLastUserEdit_) return;
  (void)docStm_->Seek(getPersistObjStreamPos(lastUserEdit_.documentRef), 0);
  parseSlideList(0);
}

// Returns the bytes a record took, header included, so a container can sum its children; 0 means a
// failed read or a bad slide atom, and it stops the parent's loop.
uint64_t PptReader::parseSlideList(int depth) {
  RecordHeader rh;
  if (!readRecordHeader(rh)) return 0;
  // Containers at kMaxSlideListDepth or deeper fall through and are skipped whole.
  if (isContainer(rh) && depth < kMaxSlideListDepth) {
    uint64_t sum = 0;
    while (sum < rh.recLen) {
      const uint64_t got = parseSlideList(depth + 1);
      if (got == 0) break;
      sum += got;
    }
    return 8 + sum;
  }
  if (!isContainer(rh) && rh.recType == kSlidePersistAtom) {
    if (rh.recLen != 20) return 0;
    char raw[20];
    doc::mscfb::IoResult r = docStm_->Read(raw, sizeof raw);
    if (r.err) {
      lastErr_ = r.err;
      return 0;
    }
    // Only the first 4 of the 20 bytes are kept, as the slide's persist identifier.
    slideRefs_.push_back(platform::binary::Cursor(std::string_view(raw, 4)).u32());
    return 28;
  }
  (void)skip(rh.recLen);
  return 8 + static_cast<uint64_t>(rh.recLen);
}

// The first call gives the document container's offset; later calls give slideRefs_ from index 1
// on, and the calls end after the last entry.
bool PptReader::findNextSlide(uint32_t& offset) {
  const uint32_t k = curSlideNum_;
  if (k == 0) {
    if (!haveLastUserEdit_) {
      lastErr_ = errorsXe::Error::Plain("error last User Edit");
      return false;
    }
    offset = getPersistObjStreamPos(lastUserEdit_.documentRef);
  } else {
    if (k >= slideRefs_.size()) return false;
    offset = getPersistObjStreamPos(slideRefs_[k]);
  }
  ++curSlideNum_;
  return true;
}

void PptReader::readText() {
  // The document walk is unbudgeted; every slide walk draws on this one budget, which stays at
  // least kMinWalkBudget.
  uint64_t budget = std::max<uint64_t>(kMinWalkBudget, kSlideWalkFactor * readableSize(*docStm_));
  uint32_t offset = 0;
  while (findNextSlide(offset)) {
    const bool first = curSlideNum_ == 1;
    // A container already walked gives the same text again: walk each offset once.
    if (!walked_.insert(offset).second) continue;
    bool withinBudget = parse(offset, first ? nullptr : &budget, false);
    writeUnstyledText();
    if (first && withinBudget) {
      // Only the document walk's own end decides whether the walks in list order follow.
      const errorsXe::Error documentErr = lastErr_;
      withinBudget = walkContainersBefore(offset, budget);
      lastErr_ = documentErr;
    }
    // Any error recorded so far, including one left by persistDirectory, ends the loop after the
    // walk in hand.
    if (!withinBudget || lastErr_) break;
  }
}

bool PptReader::walkContainersBefore(uint32_t documentAt, uint64_t& budget) {
  // The document walk reads on in stream order, so it never reaches a container stored
  // before the document container; when it runs to the stream's end its failing read also
  // stops the walks in list order. Each such container is walked up to its own end.
  if (documentAt >= readableSize(*docStm_)) return true;
  for (size_t k = 1; k < slideRefs_.size(); ++k) {
    const uint32_t at = getPersistObjStreamPos(slideRefs_[k]);
    if (at >= documentAt || !walked_.insert(at).second) continue;
    const bool withinBudget = parse(at, &budget, true);
    writeUnstyledText();
    if (!withinBudget) return false;
  }
  return true;
}

void PptReader::writeUnstyledText() {
  // A set line end means the pending text ends in a header's line feed with no text after
  // it: nothing to write yet.
  if (isLineend_ || tmpBuf_.empty()) return;
  builder_ += tmpBuf_;
  tmpBuf_.clear();
  CheckTextSize(builder_.size());
}

// The body is read as UTF-16 code units, an odd last byte dropped, and each code point is written
// as UTF-8 with a space after the atom.
void PptReader::fillBufferWithText(std::string_view body) {
  platform::binary::Cursor c(body);
  util::ForEachUtf16CodePoint(
      body.size() / 2, [&](size_t k) { return c.u16At(2 * k); },
      [&](char32_t cp) { util::AppendUtf8(tmpBuf_, cp); });
  tmpBuf_.push_back(' ');
}

// Each byte is taken as the code point of the same value, so byte 0xE9 becomes two UTF-8 bytes.
void PptReader::fillBufferWithText2(std::string_view body) {
  for (unsigned char b : body) util::AppendUtf8(tmpBuf_, b);
  tmpBuf_.push_back(' ');
}

// Walks records with cntexts_ as a stack of open containers, each holding the bytes counted so
// far. It answers false only when the budget runs out, and a read or seek failure is kept in
// lastErr_ and answers true.
bool PptReader::parse(uint32_t offset, uint64_t* budget, bool withinContainer) {
  cntexts_.clear();
  // Slide walks share one budget of bytes read; the document walk is one pass by itself.
  auto charge = [budget](uint64_t bytes) {
    if (!budget) return true;
    if (*budget < bytes) {
      *budget = 0;
      return false;
    }
    *budget -= bytes;
    return true;
  };
  if (auto err = docStm_->Seek(offset, 0).err) {
    lastErr_ = err;
    return true;
  }
  RecordHeader top;
  if (!readRecordHeader(top)) return true;
  if (!charge(8)) return false;
  if (top.recLen == 0) return true;
  cntexts_.push_back({top, 0});
  // A nested container's bytes never count for its parent, so only a position limit keeps a
  // walk inside the container it started at.
  const uint64_t end = withinContainer ? uint64_t{offset} + 8 + top.recLen : UINT64_MAX;
  std::string body;
  while (!cntexts_.empty() && cntexts_.back().nCur < cntexts_.back().rh.recLen) {
    if (static_cast<uint64_t>(docStm_->Position()) >= end) return true;
    RecordHeader rh;
    if (!readRecordHeader(rh)) return true;
    if (!charge(8)) return false;
    if (isContainer(rh)) {
      cntexts_.push_back({rh, 0});
    } else {
      errorsXe::Error err;
      switch (rh.recType) {
        case kTextHeaderAtom:
          // A run of header atoms flushes and adds a line feed only once, until a text atom clears
          // the flag.
          if (!isLineend_) {
            // Text that no style atom followed is still the text of its block.
            writeUnstyledText();
            tmpBuf_.push_back('\n');
            isLineend_ = true;
          }
          err = skip(rh.recLen);
          break;
        case kTextCharsAtom:
        case kTextBytesAtom:
          // Text atoms pay for their bodies besides their headers, and the line-end flag clears
          // even when the read fails.
          if (!charge(rh.recLen)) return false;
          err = readBody(*docStm_, rh.recLen, body);
          if (!err && !body.empty()) {
            if (rh.recType == kTextCharsAtom)
              fillBufferWithText(body);
            else
              fillBufferWithText2(body);
          }
          isLineend_ = false;
          break;
        case kStyleTextPropAtom:
          // Unlike writeUnstyledText, this flushes even right after a header's line feed.
          builder_ += tmpBuf_;
          tmpBuf_.clear();
          CheckTextSize(builder_.size());
          err = skip(rh.recLen);
          break;
        case kMasterTextPropAtom:
          // The pending text is dropped, not written.
          tmpBuf_.clear();
          err = skip(rh.recLen);
          break;
        default:
          err = skip(rh.recLen);
          break;
      }
      // An atom counts toward its direct container even when its read failed, before the error
      // ends the walk.
      cntexts_.back().nCur += 8 + static_cast<uint64_t>(rh.recLen);
      if (err) {
        lastErr_ = err;
        return true;
      }
    }
    // A container of length 0 is popped right after being pushed, since its count already equals
    // its length.
    if (cntexts_.back().nCur >= cntexts_.back().rh.recLen) cntexts_.pop_back();
  }
  return true;
}

}  // namespace fileText
