#include "fileText/rtf/RtfText.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>

#include "fileText/rtf/RtfWords.h"
#include "platform/charset/Charset.h"
#include "util/Encoding.h"
#include "util/Text.h"

namespace fileText {
namespace {

using rtf::WordKind;

constexpr size_t kMaxWordLetters = 32;
constexpr size_t kMaxArgumentDigits = 10;

bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
int HexValue(unsigned char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// The length of the well-formed UTF-8 sequence at `pos`, or 0 when the byte there starts none
// (overlong forms, surrogates and values past U+10FFFF are not well-formed).
size_t Utf8Length(std::string_view s, size_t pos) {
  size_t next = pos;
  util::NextCodePoint(s, next);
  return next - pos == 1 && static_cast<unsigned char>(s[pos]) >= 0x80 ? 0 : next - pos;
}

// A letter of a control word: an ASCII letter, or one of the two characters that fold to one
// under Unicode case folding (U+017F folds to "s", U+212A to "k"). Its length, or 0.
size_t LetterLength(std::string_view s, size_t pos) {
  if (IsAsciiLetter(static_cast<unsigned char>(s[pos]))) return 1;
  const std::string_view rest = s.substr(pos);
  if (rest.starts_with("\xC5\xBF")) return 2;
  if (rest.starts_with("\xE2\x84\xAA")) return 3;
  return 0;
}

// The signed decimal of at most 10 digits and a sign; it always fits.
int64_t ParseArgument(std::string_view digits) {
  if (digits.empty()) return 0;
  const bool negative = digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  int64_t value = 0;
  for (char d : digits) value = value * 10 + (d - '0');
  return negative ? -value : value;
}

// A font number no argument can give (at most ten digits): no font named, the default font's.
constexpr int64_t kNoFont = std::numeric_limits<int64_t>::min();

// One group's saved state.
struct SavedState {
  int64_t ucskip;  // never negative: a negative count skips nothing, as 0 does
  int64_t font;    // the current font, or kNoFont
  bool ignorable;
  bool fontTable;  // inside the font table, whose "f" and "fcharset" words declare fonts
  bool operator==(const SavedState&) const = default;
};

// Real documents nest a few dozen groups, and only groups that change "uc" or the font start a
// run, so none comes near kMaxRtfGroupRuns; the cap bounds the stack at 64 KiB whatever the
// input ("{\\f1{\\f2..." to the size limit).
constexpr size_t kMaxGroupRuns = kMaxRtfGroupRuns;

// The group stack, run-length encoded: a count per run of equal saved states, so a deep
// nesting of groups that change nothing costs one entry. Past kMaxGroupRuns a group still
// counts, so braces balance and the text goes on, but it joins the innermost run and closing
// it restores that run's state.
class GroupStack {
 public:
  void Push(const SavedState& state) {
    if (!runs_.empty()) {
      Run& top = runs_.back();
      const bool joins = top.State() == state || runs_.size() >= kMaxGroupRuns;
      if (joins && top.count < kMaxRunCount) {
        ++top.count;
        return;
      }
    }
    runs_.push_back({state.font, static_cast<uint64_t>(state.ucskip), 1, state.ignorable, state.fontTable});
  }
  // False when no group is open.
  bool Pop(SavedState& state) {
    if (runs_.empty()) return false;
    state = runs_.back().State();
    if (--runs_.back().count == 0) runs_.pop_back();
    return true;
  }

 private:
  // A "uc" count has at most ten digits, below 2^34; a run longer than kMaxRunCount goes on in
  // the next run, which only a quarter of a billion braces in a row need.
  static constexpr uint64_t kMaxRunCount = (uint64_t{1} << 28) - 1;
  struct Run {
    int64_t font;
    uint64_t ucskip : 34;
    uint64_t count : 28;
    uint64_t ignorable : 1;
    uint64_t fontTable : 1;
    SavedState State() const {
      return {static_cast<int64_t>(ucskip), font, static_cast<bool>(ignorable), static_cast<bool>(fontTable)};
    }
  };
  static_assert(sizeof(Run) == 16);
  std::deque<Run> runs_;
};

class Stripper {
 public:
  explicit Stripper(std::string_view rtf) : in_(rtf) {
    // Text is rarely longer than its markup; growing by doubling would copy it several times
    // into fresh pages. Untouched reserved pages cost nothing.
    out_.reserve(std::min(in_.size(), kMaxTextBytes));
  }

  util::CText Run() {
    while (pos_ < in_.size()) {
      const unsigned char c = static_cast<unsigned char>(in_[pos_]);
      switch (c) {
        case '\\':
          Backslash();
          break;
        case '{':
          stack_.Push(state_);
          curskip_ = 0;
          ++pos_;
          break;
        case '}':
          CloseGroup();
          ++pos_;
          break;
        case '\r':
        case '\n':
          ++pos_;
          break;
        default:
          PlainText();
      }
    }
    FlushLoneSurrogate();
    return std::move(out_);
  }

 private:
  // A brace closing more groups than were opened is ignored: real files end so.
  void CloseGroup() {
    const int64_t font = state_.font;
    if (!stack_.Pop(state_)) return;
    curskip_ = 0;
    if (state_.font != font) pageKnown_ = false;
  }

  static bool IsSpecial(unsigned char c) { return c == '\\' || c == '{' || c == '}' || c == '\r' || c == '\n'; }

  // Characters up to the next backslash, brace or line end.
  void PlainText() {
    if (curskip_ <= 0) {
      // Runs of ASCII go out (or are dropped) whole.
      const size_t start = pos_;
      while (pos_ < in_.size()) {
        const unsigned char c = static_cast<unsigned char>(in_[pos_]);
        if (c >= 0x80 || IsSpecial(c)) break;
        ++pos_;
      }
      if (pos_ > start) {
        if (!state_.ignorable) Write(in_.substr(start, pos_ - start));
        return;
      }
    }
    const size_t len = Utf8Length(in_, pos_);
    if (curskip_ > 0) {
      --curskip_;
    } else if (!state_.ignorable) {
      // Valid UTF-8 stays; a byte that starts none is read like a byte escape, so the output
      // stays UTF-8.
      if (len > 0)
        Write(in_.substr(pos_, len));
      else
        WriteByte(static_cast<unsigned char>(in_[pos_]));
    }
    pos_ += len > 0 ? len : 1;
  }

  void Backslash() {
    const size_t start = pos_ + 1;
    size_t p = start;
    size_t letters = 0;
    while (letters < kMaxWordLetters && p < in_.size()) {
      const size_t len = LetterLength(in_, p);
      if (len == 0) break;
      p += len;
      ++letters;
    }
    if (letters > 0) {
      const std::string_view word = in_.substr(start, p - start);
      const size_t argStart = p;
      size_t digitsAt = p < in_.size() && in_[p] == '-' ? p + 1 : p;
      size_t q = digitsAt;
      while (q < in_.size() && q - digitsAt < kMaxArgumentDigits && IsDigit(static_cast<unsigned char>(in_[q]))) ++q;
      const bool hasArgument = q > digitsAt;
      if (hasArgument) p = q;
      const std::string_view argument = in_.substr(argStart, p - argStart);
      if (p < in_.size() && in_[p] == ' ') ++p;
      pos_ = p;
      ControlWord(word, hasArgument, argument);
      return;
    }
    if (start + 2 < in_.size() && in_[start] == '\'' && IsHexDigit(static_cast<unsigned char>(in_[start + 1])) &&
        IsHexDigit(static_cast<unsigned char>(in_[start + 2]))) {
      pos_ = start + 3;
      HexEscape(static_cast<unsigned char>(HexValue(static_cast<unsigned char>(in_[start + 1])) * 16 +
                                           HexValue(static_cast<unsigned char>(in_[start + 2]))));
      return;
    }
    if (start < in_.size()) {
      const size_t len = Utf8Length(in_, start);
      pos_ = start + (len > 0 ? len : 1);
      EscapedCharacter(static_cast<unsigned char>(in_[start]));
      return;
    }
    // A backslash at the very end is an ordinary character.
    PlainText();
  }

  void EscapedCharacter(unsigned char c) {
    curskip_ = 0;
    if (c == '*') {
      state_.ignorable = true;
      return;
    }
    if (state_.ignorable) return;
    if (c == '~')
      Write("\xC2\xA0");
    else if (c == '{' || c == '}' || c == '\\')
      Write(std::string_view(reinterpret_cast<const char*>(&c), 1));
  }

  void HexEscape(unsigned char b) {
    if (curskip_ > 0) {
      --curskip_;
      return;
    }
    if (!state_.ignorable) WriteByte(b);
  }

  void ControlWord(std::string_view word, bool hasArgument, std::string_view argument) {
    curskip_ = 0;
    const rtf::Word* entry = rtf::FindWord(word);
    if (entry == nullptr) return;
    if (entry->kind == WordKind::kBinary) {
      // Raw data (a picture's bytes, say): never text, never markup.
      const int64_t count = hasArgument ? ParseArgument(argument) : 0;
      if (count > 0) pos_ += std::min(static_cast<uint64_t>(count), static_cast<uint64_t>(in_.size() - pos_));
      return;
    }
    if (entry->kind == WordKind::kDestination) {
      state_.ignorable = true;
      return;
    }
    if (entry->kind == WordKind::kFontTable) {
      state_.ignorable = true;
      state_.fontTable = true;
      declaredFont_ = kNoFont;
      return;
    }
    if (state_.ignorable) {
      if (state_.fontTable) FontTableWord(entry->kind, argument);
      return;
    }
    switch (entry->kind) {
      case WordKind::kSpecial:
        Write(entry->text);
        break;
      case WordKind::kFont:
        state_.font = ParseArgument(argument);
        pageKnown_ = false;
        break;
      case WordKind::kPlain:
        state_.font = kNoFont;
        pageKnown_ = false;
        break;
      case WordKind::kDefaultFont:
        defaultFont_ = ParseArgument(argument);
        pageKnown_ = false;
        break;
      case WordKind::kAnsiCodePage:
        ansiPage_ = rtf::FindAnsiCodePage(argument);
        pageKnown_ = false;
        break;
      case WordKind::kUnicodeSkip:
        state_.ucskip = std::max<int64_t>(0, ParseArgument(argument));
        break;
      case WordKind::kUnicode:
        // A bare "\u" means U+0000, which WriteUnicode leaves out.
        WriteUnicode(hasArgument ? ParseArgument(argument) : 0);
        curskip_ = state_.ucskip;
        break;
      default:
        break;
    }
  }

  // In the font table, "f" starts a font's declaration and "fcharset" gives its character set;
  // a font declared again starts afresh.
  void FontTableWord(WordKind kind, std::string_view argument) {
    if (kind == WordKind::kFont) {
      declaredFont_ = ParseArgument(argument);
      fontPages_.erase(declaredFont_);
      pageKnown_ = false;
    } else if (kind == WordKind::kFontCharset && declaredFont_ != kNoFont) {
      if (const rtf::CodePage* page = rtf::FindCharsetCodePage(ParseArgument(argument)))
        fontPages_[declaredFont_] = page;
      else
        fontPages_.erase(declaredFont_);
      pageKnown_ = false;
    }
  }

  // The code page of byte escapes now: the current font's character set when it names one,
  // else the document's ANSI code page (null: Latin-1).
  const rtf::CodePage* CurrentPage() {
    if (pageKnown_) return page_;
    const int64_t font = state_.font != kNoFont ? state_.font : defaultFont_;
    page_ = ansiPage_;
    if (font != kNoFont) {
      const auto declared = fontPages_.find(font);
      if (declared != fontPages_.end()) page_ = declared->second;
    }
    pageKnown_ = true;
    return page_;
  }

  void WriteUnicode(int64_t value) {
    if (value < 0) value += 65536;
    auto cp = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
    // U+0000 would end the text for C callers: it writes nothing.
    if (cp == 0) return;
    // Characters beyond the basic plane come as two escapes, a high and a low surrogate.
    if (cp >= 0xDC00 && cp <= 0xDFFF && highSurrogate_ != 0) {
      cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (cp - 0xDC00);
      highSurrogate_ = 0;
    } else if (cp >= 0xD800 && cp <= 0xDBFF) {
      FlushLoneSurrogate();
      highSurrogate_ = cp;
      return;
    }
    if (cp < 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      Write("\xEF\xBF\xBD");
      return;
    }
    scratch_.clear();
    util::AppendUtf8(scratch_, static_cast<char32_t>(cp));
    Write(scratch_);
  }

  // A high surrogate that no low one follows stands alone: U+FFFD.
  void FlushLoneSurrogate() {
    if (highSurrogate_ == 0) return;
    highSurrogate_ = 0;
    Write("\xEF\xBF\xBD");
  }

  // A byte by the current code page: a single-byte table, GBK pairs under 936, the decoder of
  // Shift_JIS, EUC-KR or Big5 under 932, 949 or 950, or Latin-1 without a code page. A lead
  // byte waits for its trail across other tokens, but only under its own code page; one still
  // waiting at the end is dropped.
  void WriteByte(unsigned char b) {
    const rtf::CodePage* page = CurrentPage();
    if (leadPage_ != nullptr && leadPage_ != page) DropLead();
    if (page == nullptr) {
      scratch_.clear();
      util::AppendUtf8(scratch_, b);
      Write(scratch_);
      return;
    }
    switch (page->kind) {
      case rtf::CodePage::Kind::kSingleByte:
        Write((*page->table)[b]);
        return;
      case rtf::CodePage::Kind::kGbkPairs: {
        if (leadPage_ == nullptr) {
          lead_ = b;
          leadPage_ = page;
          return;
        }
        leadPage_ = nullptr;
        const char pair[2] = {static_cast<char>(lead_), static_cast<char>(b)};
        Write(util::GbkToUtf8Bytes(std::string_view(pair, 2)).text);
        return;
      }
      case rtf::CodePage::Kind::kMultiByte:
        if (!decoder_ || decoderPage_ != page) {
          decoder_.emplace(page->encoding);
          decoderPage_ = page;
        }
        scratch_.clear();
        decoder_->Feed(std::string_view(reinterpret_cast<const char*>(&b), 1), scratch_);
        // Every byte but a lead gives at least one character.
        leadPage_ = scratch_.empty() ? page : nullptr;
        Write(scratch_);
        return;
    }
  }

  void DropLead() {
    if (leadPage_->kind == rtf::CodePage::Kind::kMultiByte) decoder_.reset();
    leadPage_ = nullptr;
  }

  void Write(std::string_view text) {
    if (highSurrogate_ != 0) FlushLoneSurrogate();
    out_.append(text);
    if (out_.size() > textLeft_) CheckTextSize(out_.size());
  }

  std::string_view in_;
  size_t pos_ = 0;
  util::CText out_;
  // Read once: a document converts no inner one while it is stripped.
  const size_t textLeft_ = TextBytesLeft();
  SavedState state_{1, kNoFont, false, false};
  int64_t curskip_ = 0;
  GroupStack stack_;
  const rtf::CodePage* ansiPage_ = nullptr;                     // null: Latin-1
  std::unordered_map<int64_t, const rtf::CodePage*> fontPages_;  // fonts whose character set names a page
  int64_t defaultFont_ = kNoFont;
  int64_t declaredFont_ = kNoFont;  // the font the font table is declaring
  const rtf::CodePage* page_ = nullptr;
  bool pageKnown_ = false;  // page_ is CurrentPage's answer until the font or a code page changes
  const rtf::CodePage* leadPage_ = nullptr;  // the code page of a lead byte waiting for its trail
  unsigned char lead_ = 0;                    // that lead byte under 936
  std::optional<platform::charset::Decoder> decoder_;
  const rtf::CodePage* decoderPage_ = nullptr;
  int32_t highSurrogate_ = 0;  // a \u high surrogate waiting for its low half
  std::string scratch_;
};

}  // namespace

util::CText StripRichTextFormat(std::string_view rtf) { return Stripper(rtf).Run(); }

TextResult RtfText::ToMemory(const std::string& path) {
  util::CText bytes;
  if (errorsXe::Error err = ReadWholeSource(path, bytes, sourceLimit_)) return {{}, std::move(err)};
  return {std::move(bytes), {}};
}

TextResult RtfText::ToText(const std::string& path) {
  TextResult loaded = ToMemory(path);
  if (loaded.err) return {{}, std::move(loaded.err)};
  return {StripRichTextFormat(loaded.text), {}};
}

}  // namespace fileText
