// A JSON reader that hands its values to a handler as it meets them, building nothing. It
// accepts what the general JSON decoder of the gmind road accepts and reports its values in the
// same order, at the same points, so that a walk over it stops where that decoder stops; but a
// number too large for a double is a value like any other, not an error, and a lone surrogate
// escape is U+FFFD, as the gmind road reads it (ReplaceLoneSurrogates).
//
// Handler:
//   bool StartObject(); bool StartArray();   false stops the walk at once
//   void EndObject(); void EndArray();
//   void Key(std::string_view name);         the decoded key, before its ":" is read
//   std::string* StringSink();               where a string value is to be decoded, or null
//   void String();                           a string value was read (into the sink, if any)
//   void Scalar();                           a number, true, false or null
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/Text.h"

namespace fileText::json_events {

namespace detail {

inline bool IsHex(unsigned char c, int& value) {
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  else return false;
  return true;
}

inline bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace detail

template <typename Handler>
class Reader {
 public:
  Reader(std::string_view bytes, Handler& handler)
      : p_(reinterpret_cast<const unsigned char*>(bytes.data())), end_(p_ + bytes.size()), h_(handler) {}

  // Reads one value, white space around it allowed. False when the input is not JSON, or the
  // handler stopped the walk: the values before that point were handed over.
  bool Run();

 private:
  enum class Token { kBeginObject, kEndObject, kBeginArray, kEndArray, kColon, kComma, kString, kScalar, kEnd, kError };

  void SkipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  // The next token. A string is decoded into `sink` (when not null), a key into key_.
  Token Next(std::string* sink);
  bool Literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() ||
        std::string_view(reinterpret_cast<const char*>(p_), word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }
  bool Number();
  bool Digits() {
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return true;
  }
  // Reads a string after its opening quote; decodes it into `sink` when not null. On failure
  // the sink is left as it was.
  bool String(std::string* sink);
  bool Escape(std::string* sink);
  bool CodeUnit(uint32_t& unit) {
    if (end_ - p_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      int v;
      if (!detail::IsHex(p_[i], v)) return false;
      unit = unit * 16 + static_cast<uint32_t>(v);
    }
    p_ += 4;
    return true;
  }
  bool Continuation(unsigned char low, unsigned char high) {
    if (p_ == end_ || *p_ < low || *p_ > high) return false;
    ++p_;
    return true;
  }
  // A key: the view of its bytes when it holds no escape, else its decoded copy.
  bool Key();

  const unsigned char* p_;
  const unsigned char* const end_;
  Handler& h_;
  std::string keyCopy_;
  std::string_view key_;
};

template <typename Handler>
bool Reader<Handler>::String(std::string* sink) {
  const size_t mark = sink ? sink->size() : 0;
  auto fail = [&] {
    if (sink) sink->resize(mark);
    return false;
  };
  for (;;) {
    const unsigned char* run = p_;
    while (p_ < end_ && *p_ >= 0x20 && *p_ < 0x80 && *p_ != '"' && *p_ != '\\') ++p_;
    if (sink && p_ > run) sink->append(reinterpret_cast<const char*>(run), static_cast<size_t>(p_ - run));
    if (p_ == end_) return fail();
    const unsigned char c = *p_;
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c == '\\') {
      ++p_;
      if (!Escape(sink)) return fail();
      continue;
    }
    if (c < 0x20) return fail();
    // Well-formed UTF-8 only.
    const unsigned char* start = p_++;
    bool ok;
    if (c >= 0xC2 && c <= 0xDF) ok = Continuation(0x80, 0xBF);
    else if (c == 0xE0) ok = Continuation(0xA0, 0xBF) && Continuation(0x80, 0xBF);
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) ok = Continuation(0x80, 0xBF) && Continuation(0x80, 0xBF);
    else if (c == 0xED) ok = Continuation(0x80, 0x9F) && Continuation(0x80, 0xBF);
    else if (c == 0xF0) ok = Continuation(0x90, 0xBF) && Continuation(0x80, 0xBF) && Continuation(0x80, 0xBF);
    else if (c >= 0xF1 && c <= 0xF3)
      ok = Continuation(0x80, 0xBF) && Continuation(0x80, 0xBF) && Continuation(0x80, 0xBF);
    else if (c == 0xF4) ok = Continuation(0x80, 0x8F) && Continuation(0x80, 0xBF) && Continuation(0x80, 0xBF);
    else ok = false;
    if (!ok) return fail();
    if (sink) sink->append(reinterpret_cast<const char*>(start), static_cast<size_t>(p_ - start));
  }
}

template <typename Handler>
bool Reader<Handler>::Escape(std::string* sink) {
  if (p_ == end_) return false;
  char plain;
  switch (*p_++) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': {
      uint32_t cp;
      if (!CodeUnit(cp)) return false;
      // A surrogate without its partner is U+FFFD; what follows a lone high one is read next.
      if (detail::IsHighSurrogate(cp)) {
        const unsigned char* const after = p_;
        uint32_t low = 0;
        bool paired = false;
        if (end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
          p_ += 2;
          paired = CodeUnit(low) && detail::IsLowSurrogate(low);
        }
        if (paired) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else {
          p_ = after;
          cp = 0xFFFD;
        }
      } else if (detail::IsLowSurrogate(cp)) {
        cp = 0xFFFD;
      }
      if (sink) util::AppendUtf8(*sink, static_cast<char32_t>(cp));
      return true;
    }
    default:
      return false;
  }
  if (sink) sink->push_back(plain);
  return true;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, read as far as it goes; what follows is the
// next token's concern.
template <typename Handler>
bool Reader<Handler>::Number() {
  if (*p_ == '-') ++p_;
  if (p_ == end_) return false;
  if (*p_ == '0') ++p_;
  else if (!Digits()) return false;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (!Digits()) return false;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (!Digits()) return false;
  }
  return true;
}

template <typename Handler>
bool Reader<Handler>::Key() {
  const unsigned char* start = p_;
  while (p_ < end_ && *p_ >= 0x20 && *p_ < 0x80 && *p_ != '"' && *p_ != '\\') ++p_;
  if (p_ < end_ && *p_ == '"') {
    key_ = std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(p_ - start));
    ++p_;
    return true;
  }
  p_ = start;
  keyCopy_.clear();
  if (!String(&keyCopy_)) return false;
  key_ = keyCopy_;
  return true;
}

template <typename Handler>
typename Reader<Handler>::Token Reader<Handler>::Next(std::string* sink) {
  SkipSpace();
  // A NUL where a token starts reads as the end of the input.
  if (p_ == end_ || *p_ == 0) return Token::kEnd;
  switch (*p_) {
    case '{': ++p_; return Token::kBeginObject;
    case '}': ++p_; return Token::kEndObject;
    case '[': ++p_; return Token::kBeginArray;
    case ']': ++p_; return Token::kEndArray;
    case ':': ++p_; return Token::kColon;
    case ',': ++p_; return Token::kComma;
    case '"': ++p_; return String(sink) ? Token::kString : Token::kError;
    case 't': return Literal("true") ? Token::kScalar : Token::kError;
    case 'f': return Literal("false") ? Token::kScalar : Token::kError;
    case 'n': return Literal("null") ? Token::kScalar : Token::kError;
    default:
      if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return Number() ? Token::kScalar : Token::kError;
      return Token::kError;
  }
}

template <typename Handler>
bool Reader<Handler>::Run() {
  if (p_ < end_ && *p_ == 0xEF) {
    if (end_ - p_ < 3 || p_[1] != 0xBB || p_[2] != 0xBF) return false;
    p_ += 3;
  }
  std::vector<bool> inArray;  // the open containers, innermost last
  // A value starts at the token in hand: a string is peeked at before it is read, since the
  // handler decides where it goes.
  auto value = [&](Token& token) -> bool {
    switch (token) {
      case Token::kBeginObject: {
        if (!h_.StartObject()) return false;
        SkipSpace();
        if (p_ < end_ && *p_ == '}') {
          ++p_;
          h_.EndObject();
          return true;
        }
        if (p_ == end_ || *p_ != '"') return false;
        ++p_;
        if (!Key()) return false;
        h_.Key(key_);
        if (Next(nullptr) != Token::kColon) return false;
        inArray.push_back(false);
        return true;
      }
      case Token::kBeginArray: {
        if (!h_.StartArray()) return false;
        SkipSpace();
        if (p_ < end_ && *p_ == ']') {
          ++p_;
          h_.EndArray();
          return true;
        }
        inArray.push_back(true);
        return true;
      }
      case Token::kString:
        h_.String();
        return true;
      case Token::kScalar:
        h_.Scalar();
        return true;
      default:
        return false;
    }
  };
  // Reads the token that starts a value; strings straight into the handler's sink.
  auto start = [&]() -> Token {
    SkipSpace();
    if (p_ < end_ && *p_ == '"') {
      ++p_;
      return String(h_.StringSink()) ? Token::kString : Token::kError;
    }
    return Next(nullptr);
  };

  for (Token token = start();;) {
    const size_t before = inArray.size();
    if (!value(token)) return false;
    if (inArray.size() > before) {
      token = start();  // the first element, or the first member's value
      continue;
    }
    // A value is complete: close what ends here, then find the next value.
    for (;;) {
      if (inArray.empty()) return Next(nullptr) == Token::kEnd;
      const Token after = Next(nullptr);
      if (inArray.back()) {
        if (after == Token::kComma) break;
        if (after != Token::kEndArray) return false;
        inArray.pop_back();
        h_.EndArray();
        continue;
      }
      if (after == Token::kComma) {
        SkipSpace();
        if (p_ == end_ || *p_ != '"') return false;
        ++p_;
        if (!Key()) return false;
        h_.Key(key_);
        if (Next(nullptr) != Token::kColon) return false;
        break;
      }
      if (after != Token::kEndObject) return false;
      inArray.pop_back();
      h_.EndObject();
    }
    token = start();
  }
}

}  // namespace fileText::json_events
