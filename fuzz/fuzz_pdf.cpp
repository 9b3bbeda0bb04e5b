// The PDF reader over arbitrary bytes written to a file. Inputs are capped so that each run
// stays cheap; the reader must never crash or leak, whatever poppler makes of the bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fileText/pdf/PdfText.h"
#include "platform/plugin/Plugin.h"

// The fuzzer links the static core: the PDF engine module is in the build's folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::plugin::UsePluginFolder(MIRTAVO_PLUGIN_DIR);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64 << 10)) return 0;
  static const std::string path = "fuzz-pdf-" + std::to_string(getpid()) + ".pdf";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  fileText::TextResult result = fileText::PdfText().ToText(path);
  (void)result;
  unlink(path.c_str());
  return 0;
}
