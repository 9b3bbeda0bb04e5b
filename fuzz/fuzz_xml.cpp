// Runs the XML tokenizer and its helpers over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/xml/Tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  platform::xml::Tokenizer tok(input);
  std::string text;
  size_t n = 0;
  while (tok.Next()) {
    switch (tok.kind()) {
      case platform::xml::TokenKind::kStart:
        for (const auto& a : tok.attributes()) platform::xml::Tokenizer::AppendValue(a, text);
        (void)tok.NamespaceOf(tok.prefix());
        // Exercise the consuming helpers on some elements.
        if (++n % 3 == 0) {
          std::string_view inner;
          (void)tok.ReadInner(inner);
        } else if (n % 3 == 1) {
          (void)tok.ReadOwnText(text);
        }
        break;
      case platform::xml::TokenKind::kCharData:
        tok.AppendText(text);
        break;
      default:
        break;
    }
    if (text.size() > (1 << 20)) text.clear();
  }
  if (tok.Next()) __builtin_trap();  // errors are sticky
  return 0;
}
