// The encoding determination, the label table, every decoder and the text-file loader over
// arbitrary bytes. Every decoder but UTF-8 (which passes bytes through) must give valid UTF-8,
// the same whether its input comes whole or in two chunks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/charset/Charset.h"
#include "util/Encoding.h"

namespace cs = platform::charset;

static void RequireValid(const std::string& text) {
  if (!cs::IsValidUtf8(text)) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const int pick = data[0] % (static_cast<int>(cs::Encoding::kIbm865) + 1);
  const std::string_view bytes = all.substr(1);

  cs::Determination found = cs::DetermineHtmlEncoding(bytes);
  (void)cs::Name(found.encoding);
  (void)cs::LookupLabel(bytes.substr(0, 40));

  const auto encoding = static_cast<cs::Encoding>(pick);
  const std::string whole = cs::Decode(encoding, bytes);
  if (encoding != cs::Encoding::kUtf8) RequireValid(whole);
  // Input cut in two chunks decodes to the same text as in one.
  {
    cs::Decoder decoder(encoding);
    std::string text;
    const size_t cut = bytes.size() / 2;
    decoder.Feed(bytes.substr(0, cut), text);
    decoder.Feed(bytes.substr(cut), text);
    decoder.Finish(text);
    if (text != whole) abort();
  }
  RequireValid(cs::GbkToUtf8(bytes));
  RequireValid(cs::Utf16LeToUtf8(bytes));

  // The whole loader, through a file in the working folder.
  static const std::string path = "fuzz-charset-" + std::to_string(getpid()) + ".txt";
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    util::LoadedText text = util::LoadEncodingStr(path, true);
    if (!text.err.ok()) abort();
    unlink(path.c_str());
  }
  return 0;
}
