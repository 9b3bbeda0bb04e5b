// Internal to the decoders: the East Asian encodings of the Encoding Standard (gbk and
// gb18030, Big5, EUC-JP, ISO-2022-JP, Shift_JIS, EUC-KR), decoded over its index data.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/charset/Charset.h"
#include "platform/charset/Utf8Out.h"

namespace platform::charset {

// True for the encodings MultiByteDecoder reads.
bool IsMultiByte(Encoding encoding);

// The state of one multi-byte decoder between chunks of its input. A sequence cut at the
// end of one chunk is completed by the next; Finish ends the input and starts over.
class MultiByteDecoder {
 public:
  explicit MultiByteDecoder(Encoding encoding) : encoding_(encoding) {}

  void Feed(std::string_view bytes, Utf8Out& out);
  void Finish(Utf8Out& out);

 private:
  // One item of the stream: a byte, or kEnd for the end of the input.
  static constexpr int kEnd = -1;
  enum class Iso2022 : uint8_t { kAscii, kRoman, kKatakana, kLeadByte, kTrailByte, kEscapeStart, kEscape };

  // No sequence is open, so a run of ASCII bytes decodes to itself.
  bool Idle() const;
  // Runs one item and whatever the decoder gives back to the front of the stream.
  void Process(int item, Utf8Out& out);
  // The decoder's step for one item; items it gives back go through GiveBack.
  void Step(int item, Utf8Out& out);
  void StepGb18030(int item, Utf8Out& out);
  void StepBig5(int item, Utf8Out& out);
  void StepEucJp(int item, Utf8Out& out);
  void StepIso2022Jp(int item, Utf8Out& out);
  void StepShiftJis(int item, Utf8Out& out);
  void StepEucKr(int item, Utf8Out& out);
  // Puts an item back at the front of the stream; the last given back is read first.
  void GiveBack(int item) { pending_[pendingCount_++] = item; }

  Encoding encoding_;
  uint8_t lead_ = 0;  // gb18030's first byte, or the lead of the two-byte encodings
  uint8_t second_ = 0;
  uint8_t third_ = 0;
  bool jis0212_ = false;
  Iso2022 state_ = Iso2022::kAscii;
  Iso2022 outputState_ = Iso2022::kAscii;
  bool outputFlag_ = false;
  // Items to read before the next input byte, read from the back.
  std::array<int, 8> pending_{};
  size_t pendingCount_ = 0;
};

}  // namespace platform::charset
