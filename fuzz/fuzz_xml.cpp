// Runs the XML tokenizer and its helpers over arbitrary bytes, once over the whole buffer and
// once piece by piece: both walks must see the same tokens, values and errors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/xml/Tokenizer.h"

namespace {

class Pieces : public platform::xml::ByteSource {
 public:
  Pieces(std::string_view doc, size_t piece) : doc_(doc), piece_(piece) {}
  errorsXe::Error Read(std::string& out, bool& done) override {
    const size_t n = std::min(piece_, doc_.size() - given_);
    out.append(doc_.substr(given_, n));
    given_ += n;
    done = given_ == doc_.size();
    return {};
  }

 private:
  std::string_view doc_;
  size_t piece_;
  size_t given_ = 0;
};

// What the walk saw, capped so that a large input stays cheap to compare.
std::string Walk(platform::xml::Tokenizer& tok) {
  std::string seen;
  size_t n = 0;
  while (tok.Next()) {
    seen += std::to_string(static_cast<int>(tok.kind())) + ":" + std::to_string(tok.tokenBegin()) + "-" +
            std::to_string(tok.tokenEnd()) + " ";
    switch (tok.kind()) {
      case platform::xml::TokenKind::kStart: {
        seen.append(tok.qname());
        for (const auto& a : tok.attributes()) platform::xml::Tokenizer::AppendValue(a, seen);
        seen.append(tok.NamespaceOf(tok.prefix()));
        // Exercise the consuming helpers on some elements.
        if (++n % 3 == 0) {
          std::string_view inner;
          if (!tok.ReadInner(inner)) seen.append(inner);
        } else if (n % 3 == 1) {
          (void)tok.ReadOwnText(seen);
        }
        break;
      }
      case platform::xml::TokenKind::kEnd:
        seen.append(tok.qname());
        break;
      case platform::xml::TokenKind::kCharData:
        tok.AppendText(seen);
        break;
      default:
        seen.append(tok.raw());
        break;
    }
    if (seen.size() > (1 << 20)) seen.clear();
  }
  if (tok.Next()) __builtin_trap();  // errors are sticky
  return seen + "!" + tok.error().message();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  platform::xml::Tokenizer whole(input);
  const std::string expected = Walk(whole);
  Pieces source(input, 1 + (size == 0 ? 0 : data[size - 1] % 17));
  platform::xml::Tokenizer piecewise(source);
  if (Walk(piecewise) != expected) __builtin_trap();
  return 0;
}
