// The East Asian decoders, each a step per byte as the Encoding Standard states them, with
// an ASCII fast path while no sequence is open. Every error writes one U+FFFD.
#include "platform/charset/MultiByte.h"

#include <algorithm>

#include "platform/charset/IndexTables.h"

namespace platform::charset {
namespace {

using E = Encoding;
// U+FFFD, written once for each error.
constexpr char32_t kReplacement = 0xFFFD;

// Inclusive at both ends.
bool InRange(int byte, int low, int high) { return byte >= low && byte <= high; }
bool IsAscii(int byte) { return InRange(byte, 0x00, 0x7F); }

// gb18030's four-byte area: the code point of a linear pointer, 0 when it has none.
char32_t Gb18030RangesCodePoint(uint32_t pointer) {
  // Pointers from 39420 to 188999, and those above 1237575, fall outside both the table's ranges
  // and the supplementary area.
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
  // The one two-byte code that GB 18030-2005 moved out of the private-use area left its old
  // character here.
  if (pointer == 7457) return 0xE7C7;
  // The supplementary planes form one linear run: pointer 189000 is U+10000 and pointer 1237575 is
  // U+10FFFF.
  if (pointer >= 189000) return 0x10000 + pointer - 189000;
  constexpr size_t kRanges = std::size(index::kGb18030Ranges) / 2;
  // The last range that starts at or before the pointer; the first starts at 0.
  size_t low = 0, high = kRanges;
  // The binary search keeps kGb18030Ranges[low * 2] <= pointer and stops when low and high are
  // adjacent. So low ends on the last range that starts at or before the pointer.
  while (high - low > 1) {
    size_t mid = (low + high) / 2;
    if (index::kGb18030Ranges[mid * 2] <= pointer) low = mid;
    else high = mid;
  }
  const uint32_t offset = index::kGb18030Ranges[low * 2];
  const uint32_t codePointOffset = index::kGb18030Ranges[low * 2 + 1];
  // Inside a range, code points rise with pointers: a range that starts at pointer P with code
  // point C maps P + 3 to C + 3.
  return codePointOffset + pointer - offset;
}

}  // namespace

// gbk is decoded by the same steps as gb18030, so both count here.
bool IsMultiByte(Encoding encoding) {
  switch (encoding) {
    case E::kGbk:
    case E::kGb18030:
    case E::kBig5:
    case E::kEucJp:
    case E::kIso2022Jp:
    case E::kShiftJis:
    case E::kEucKr: return true;
    default: return false;
  }
}

// The fast path is allowed only while no lead byte is pending; gb18030's second and third bytes
// are set only while a lead is set. ISO-2022-JP never qualifies: its state can remap ASCII bytes,
// such as 0x5C in the Roman state, and its escape byte is itself ASCII.
bool MultiByteDecoder::Idle() const {
  return encoding_ != E::kIso2022Jp && lead_ == 0;
}

// The bytes of an unfinished sequence stay in the member fields, so a sequence may be split across
// Feed calls. While idle, the run that AsciiRun reports is passed straight to PutRun. The byte
// after that run always goes through Process, even when the run was empty.
void MultiByteDecoder::Feed(std::string_view bytes, Utf8Out& out) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (Idle()) {
      size_t run = AsciiRun(p + i, n - i);
      out.PutRun(p + i, run);
      i += run;
      if (i >= n) break;
    }
    Process(static_cast<unsigned char>(p[i]), out);
    ++i;
  }
}

// kEnd lets the current step report a dangling sequence. The decoder is then rebuilt with the same
// encoding, so it can decode a new stream.
void MultiByteDecoder::Finish(Utf8Out& out) {
  Process(kEnd, out);
  *this = MultiByteDecoder(encoding_);
}

// Bytes given back by a step are popped from pending_ one at a time and stepped again before the
// next input byte. A replayed item may give back more, and the loop drains those too.
void MultiByteDecoder::Process(int item, Utf8Out& out) {
  Step(item, out);
  while (pendingCount_ > 0) {
    int next = pending_[--pendingCount_];
    Step(next, out);
  }
}

// Encodings outside the multi-byte set produce no output here.
void MultiByteDecoder::Step(int item, Utf8Out& out) {
  switch (encoding_) {
    case E::kGbk:
    case E::kGb18030: StepGb18030(item, out); return;
    case E::kBig5: StepBig5(item, out); return;
    case E::kEucJp: StepEucJp(item, out); return;
    case E::kIso2022Jp: StepIso2022Jp(item, out); return;
    case E::kShiftJis: StepShiftJis(item, out); return;
    case E::kEucKr: StepEucKr(item, out); return;
    default: return;
  }
}

// Items given back are pushed last first, so that the first of them is read next.

void MultiByteDecoder::StepGb18030(int byte, Utf8Out& out) {
  if (byte == kEnd) {
    // An unfinished sequence of one to three bytes yields a single U+FFFD.
    if (lead_ != 0 || second_ != 0 || third_ != 0) out.Put(kReplacement);
    lead_ = second_ = third_ = 0;
    return;
  }
  if (third_ != 0) {
    // The fourth byte must be a digit from 0x30 to 0x39. Otherwise the fourth, third and second
    // bytes are given back in that order, so the second is read next and only the lead is lost.
    if (!InRange(byte, 0x30, 0x39)) {
      GiveBack(byte);
      GiveBack(third_);
      GiveBack(second_);
      lead_ = second_ = third_ = 0;
      out.Put(kReplacement);
      return;
    }
    // Each lead spans 10 × 126 × 10 pointers. Example: 81 30 81 30 gives 0, 81 30 81 31 gives 1,
    // and 82 30 81 30 gives 12600.
    const uint32_t pointer = (lead_ - 0x81u) * (10 * 126 * 10) + (second_ - 0x30u) * (10 * 126) +
                             (third_ - 0x81u) * 10 + (byte - 0x30u);
    lead_ = second_ = third_ = 0;
    char32_t cp = Gb18030RangesCodePoint(pointer);
    out.Put(cp ? cp : kReplacement);
    return;
  }
  if (second_ != 0) {
    // After a digit second byte, the third byte must be from 0x81 to 0xFE.
    if (InRange(byte, 0x81, 0xFE)) {
      third_ = static_cast<uint8_t>(byte);
      return;
    }
    GiveBack(byte);
    GiveBack(second_);
    lead_ = second_ = 0;
    out.Put(kReplacement);
    return;
  }
  if (lead_ != 0) {
    if (InRange(byte, 0x30, 0x39)) {
      second_ = static_cast<uint8_t>(byte);
      return;
    }
    const int lead = lead_;
    lead_ = 0;
    char32_t cp = 0;
    // Two-byte codes have 190 trail values per lead, and the offset skips 0x7F. Example: lead 0x81
    // with trail 0x7E gives pointer 62, and with trail 0x80 gives pointer 63.
    if (InRange(byte, 0x40, 0x7E) || InRange(byte, 0x80, 0xFE)) {
      const int offset = byte < 0x7F ? 0x40 : 0x41;
      cp = index::At(index::kGb18030, static_cast<size_t>((lead - 0x81) * 190 + (byte - offset)));
    }
    if (cp) {
      out.Put(cp);
      return;
    }
    // An ASCII trail byte is given back, so it is still decoded as itself after the U+FFFD.
    if (IsAscii(byte)) GiveBack(byte);
    out.Put(kReplacement);
    return;
  }
  if (IsAscii(byte)) {
    out.Put(static_cast<char32_t>(byte));
  } else if (byte == 0x80) {
    // A lone 0x80 decodes as the euro sign.
    out.Put(0x20AC);
  } else if (InRange(byte, 0x81, 0xFE)) {
    lead_ = static_cast<uint8_t>(byte);
  } else {
    out.Put(kReplacement);
  }
}

void MultiByteDecoder::StepBig5(int byte, Utf8Out& out) {
  if (byte == kEnd) {
    if (lead_ != 0) out.Put(kReplacement);
    lead_ = 0;
    return;
  }
  if (lead_ != 0) {
    const int lead = lead_;
    lead_ = 0;
    char32_t cp = 0;
    if (InRange(byte, 0x40, 0x7E) || InRange(byte, 0xA1, 0xFE)) {
      // Each lead has 157 trail values: 0x40 to 0x7E give 0 to 62, and 0xA1 to 0xFE give 63 to
      // 156.
      const int offset = byte < 0x7F ? 0x40 : 0x62;
      const int pointer = (lead - 0x81) * 157 + (byte - offset);
      // Four codes stand for a letter with a combining mark: two code points each.
      switch (pointer) {
        case 1133: out.Put(0x00CA); out.Put(0x0304); return;
        case 1135: out.Put(0x00CA); out.Put(0x030C); return;
        case 1164: out.Put(0x00EA); out.Put(0x0304); return;
        case 1166: out.Put(0x00EA); out.Put(0x030C); return;
        // Any other pointer is looked up in the table; index::At yields 0 past the table's end.
        default: cp = index::At(index::kBig5, static_cast<size_t>(pointer));
      }
    }
    if (cp) {
      out.Put(cp);
      return;
    }
    if (IsAscii(byte)) GiveBack(byte);
    out.Put(kReplacement);
    return;
  }
  if (IsAscii(byte)) {
    out.Put(static_cast<char32_t>(byte));
  } else if (InRange(byte, 0x81, 0xFE)) {
    lead_ = static_cast<uint8_t>(byte);
  } else {
    out.Put(kReplacement);
  }
}

void MultiByteDecoder::StepEucJp(int byte, Utf8Out& out) {
  if (byte == kEnd) {
    if (lead_ != 0) out.Put(kReplacement);
    lead_ = 0;
    jis0212_ = false;
    return;
  }
  // 0x8E followed by 0xA1 to 0xDF is a half-width katakana, U+FF61 to U+FF9F.
  if (lead_ == 0x8E && InRange(byte, 0xA1, 0xDF)) {
    lead_ = 0;
    out.Put(0xFF61 - 0xA1 + static_cast<char32_t>(byte));
    return;
  }
  // 0x8F starts a three-byte code. Its second byte becomes the lead, jis0212_ selects the other
  // table, and the third byte completes the pointer.
  if (lead_ == 0x8F && InRange(byte, 0xA1, 0xFE)) {
    jis0212_ = true;
    lead_ = static_cast<uint8_t>(byte);
    return;
  }
  if (lead_ != 0) {
    const int lead = lead_;
    lead_ = 0;
    char32_t cp = 0;
    // A kept 0x8E or 0x8F whose next byte did not match above fails here, since neither byte lies
    // in 0xA1 to 0xFE.
    if (InRange(lead, 0xA1, 0xFE) && InRange(byte, 0xA1, 0xFE)) {
      const size_t pointer = static_cast<size_t>((lead - 0xA1) * 94 + (byte - 0xA1));
      cp = jis0212_ ? index::At(index::kJis0212, pointer) : index::At(index::kJis0208, pointer);
    }
    jis0212_ = false;
    if (cp) {
      out.Put(cp);
      return;
    }
    if (IsAscii(byte)) GiveBack(byte);
    out.Put(kReplacement);
    return;
  }
  if (IsAscii(byte)) {
    out.Put(static_cast<char32_t>(byte));
  } else if (byte == 0x8E || byte == 0x8F || InRange(byte, 0xA1, 0xFE)) {
    lead_ = static_cast<uint8_t>(byte);
  } else {
    out.Put(kReplacement);
  }
}

void MultiByteDecoder::StepIso2022Jp(int byte, Utf8Out& out) {
  switch (state_) {
    case Iso2022::kAscii:
    case Iso2022::kRoman:
    case Iso2022::kKatakana:
    case Iso2022::kLeadByte:
      // An escape byte is noticed in every plain state.
      if (byte == 0x1B) {
        state_ = Iso2022::kEscapeStart;
        return;
      }
      // The stream may end without error in any of these states.
      if (byte == kEnd) return;
      // Every byte that is not an escape clears the flag, so a later switch does not count as
      // directly following another.
      outputFlag_ = false;
      if (state_ == Iso2022::kAscii) {
        const bool passes = IsAscii(byte) && byte != 0x0E && byte != 0x0F;
        out.Put(passes ? static_cast<char32_t>(byte) : kReplacement);
      } else if (state_ == Iso2022::kRoman) {
        // The Roman set differs from ASCII only at 0x5C, which becomes the yen sign, and 0x7E,
        // which becomes the overline.
        if (byte == 0x5C) out.Put(0x00A5);
        else if (byte == 0x7E) out.Put(0x203E);
        else if (IsAscii(byte) && byte != 0x0E && byte != 0x0F) out.Put(static_cast<char32_t>(byte));
        else out.Put(kReplacement);
      } else if (state_ == Iso2022::kKatakana) {
        out.Put(InRange(byte, 0x21, 0x5F) ? 0xFF61 - 0x21 + static_cast<char32_t>(byte) : kReplacement);
      } else if (InRange(byte, 0x21, 0x7E)) {
        // In the two-byte state, a byte from 0x21 to 0x7E is held as the lead.
        lead_ = static_cast<uint8_t>(byte);
        state_ = Iso2022::kTrailByte;
      } else {
        out.Put(kReplacement);
      }
      return;
    case Iso2022::kTrailByte:
      // An escape inside a two-byte code reports the half code, then starts reading the escape.
      if (byte == 0x1B) {
        state_ = Iso2022::kEscapeStart;
        out.Put(kReplacement);
        return;
      }
      state_ = Iso2022::kLeadByte;
      if (InRange(byte, 0x21, 0x7E)) {
        const size_t pointer = static_cast<size_t>((lead_ - 0x21) * 94 + (byte - 0x21));
        const char32_t cp = index::At(index::kJis0208, pointer);
        out.Put(cp ? cp : kReplacement);
        return;
      }
      // The end is given back so it is replayed in the lead-byte state, where it ends quietly
      // after this U+FFFD. Any other out-of-range byte is dropped.
      if (byte == kEnd) GiveBack(kEnd);
      out.Put(kReplacement);
      return;
    case Iso2022::kEscapeStart:
      if (byte == 0x24 || byte == 0x28) {
        lead_ = static_cast<uint8_t>(byte);
        state_ = Iso2022::kEscape;
        return;
      }
      // Not an escape sequence: the byte after ESC is replayed in the state that was active before
      // the escape, and the ESC itself becomes the U+FFFD.
      GiveBack(byte);
      outputFlag_ = false;
      state_ = outputState_;
      out.Put(kReplacement);
      return;
    case Iso2022::kEscape: {
      const int lead = lead_;
      lead_ = 0;
      bool known = true;
      Iso2022 next = Iso2022::kAscii;
      if (lead == 0x28 && byte == 0x42) next = Iso2022::kAscii;
      else if (lead == 0x28 && byte == 0x4A) next = Iso2022::kRoman;
      else if (lead == 0x28 && byte == 0x49) next = Iso2022::kKatakana;
      else if (lead == 0x24 && (byte == 0x40 || byte == 0x42)) next = Iso2022::kLeadByte;
      else known = false;
      if (known) {
        state_ = outputState_ = next;
        // Two switches in a row with nothing between them are an error.
        const bool wasSwitch = outputFlag_;
        outputFlag_ = true;
        if (wasSwitch) out.Put(kReplacement);
        return;
      }
      // An unknown sequence gives back its last two bytes, last one first, so both are reread in
      // the previous state.
      GiveBack(byte);
      GiveBack(lead);
      outputFlag_ = false;
      state_ = outputState_;
      out.Put(kReplacement);
      return;
    }
  }
}

void MultiByteDecoder::StepShiftJis(int byte, Utf8Out& out) {
  if (byte == kEnd) {
    if (lead_ != 0) out.Put(kReplacement);
    lead_ = 0;
    return;
  }
  if (lead_ != 0) {
    const int lead = lead_;
    lead_ = 0;
    char32_t cp = 0;
    if (InRange(byte, 0x40, 0x7E) || InRange(byte, 0x80, 0xFC)) {
      const int offset = byte < 0x7F ? 0x40 : 0x41;
      // Leads 0x81 to 0x9F and 0xE0 to 0xFC form one run, with 188 pointers per lead. Example:
      // lead 0x81 with trail 0x40 gives 0, and lead 0xE0 with trail 0x40 gives 31 × 188 = 5828.
      const int leadOffset = lead < 0xA0 ? 0x81 : 0xC1;
      const int pointer = (lead - leadOffset) * 188 + byte - offset;
      // The user-defined area reads as private-use characters.
      if (InRange(pointer, 8836, 10715)) {
        // Pointer 8836 becomes U+E000 and pointer 10715 becomes U+E757.
        out.Put(0xE000 - 8836 + static_cast<char32_t>(pointer));
        return;
      }
      cp = index::At(index::kJis0208, static_cast<size_t>(pointer));
    }
    if (cp) {
      out.Put(cp);
      return;
    }
    if (IsAscii(byte)) GiveBack(byte);
    out.Put(kReplacement);
    return;
  }
  // ASCII bytes and 0x80 pass through as the same code points.
  if (IsAscii(byte) || byte == 0x80) {
    out.Put(static_cast<char32_t>(byte));
  } else if (InRange(byte, 0xA1, 0xDF)) {
    // 0xA1 to 0xDF are single-byte half-width katakana.
    out.Put(0xFF61 - 0xA1 + static_cast<char32_t>(byte));
  } else if (InRange(byte, 0x81, 0x9F) || InRange(byte, 0xE0, 0xFC)) {
    lead_ = static_cast<uint8_t>(byte);
  } else {
    // 0xA0 and 0xFD to 0xFF are never valid here.
    out.Put(kReplacement);
  }
}

void MultiByteDecoder::StepEucKr(int byte, Utf8Out& out) {
  if (byte == kEnd) {
    if (lead_ != 0) out.Put(kReplacement);
    lead_ = 0;
    return;
  }
  if (lead_ != 0) {
    const int lead = lead_;
    lead_ = 0;
    char32_t cp = 0;
    // 190 trail values per lead, starting at 0x41. Example: lead 0x81 with trail 0x41 gives
    // pointer 0, and with trail 0xFE gives 189.
    if (InRange(byte, 0x41, 0xFE))
      cp = index::At(index::kEucKr, static_cast<size_t>((lead - 0x81) * 190 + (byte - 0x41)));
    if (cp) {
      out.Put(cp);
      return;
    }
    if (IsAscii(byte)) GiveBack(byte);
    out.Put(kReplacement);
    return;
  }
  if (IsAscii(byte)) {
    out.Put(static_cast<char32_t>(byte));
  } else if (InRange(byte, 0x81, 0xFE)) {
    lead_ = static_cast<uint8_t>(byte);
  } else {
    out.Put(kReplacement);
  }
}

}  // namespace platform::charset
