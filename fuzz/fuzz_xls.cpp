// Extracts the text of arbitrary bytes read as a workbook. Inputs that do not begin as a
// compound file are taken as a workbook stream and wrapped in one, so the record walks are
// reached without the container in the way.
#include <cstddef>
#include <cstdint>
#include <string>

#include "errorsXe/Fault.h"
#include "fileText/doc/mscfb/Mscfb.h"
#include "fileText/xls/XlsText.h"

namespace {

void Put32(std::string& s, size_t off, uint32_t v) {
  for (int k = 0; k < 4; ++k) s[off + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// One FAT sector, one directory sector (root and "Workbook"), then the stream in sectors.
std::string Wrap(std::string_view stream) {
  const uint32_t dataSectors = static_cast<uint32_t>((stream.size() + 511) / 512);
  if (dataSectors > 120) stream = stream.substr(0, 120 * 512);
  const uint32_t n = static_cast<uint32_t>((stream.size() + 511) / 512);
  std::string out(512 * (3 + n), '\0');
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int k = 0; k < 8; ++k) out[k] = static_cast<char>(sig[k]);
  out[28] = '\xFE';
  out[29] = '\xFF';
  out[30] = 9;
  out[32] = 6;
  Put32(out, 44, 1);
  Put32(out, 48, 1);
  Put32(out, 56, 0);  // every stream in regular sectors
  Put32(out, 60, 0xFFFFFFFE);
  Put32(out, 68, 0xFFFFFFFE);
  for (int k = 0; k < 109; ++k) Put32(out, 76 + 4 * k, k == 0 ? 0 : 0xFFFFFFFF);
  const size_t fat = 512, dir = 1024;
  for (uint32_t k = 0; k < 128; ++k) Put32(out, fat + 4 * k, 0xFFFFFFFF);
  Put32(out, fat, 0xFFFFFFFD);
  Put32(out, fat + 4, 0xFFFFFFFE);
  for (uint32_t k = 0; k < n; ++k) Put32(out, fat + 4 * (2 + k), k + 1 < n ? 3 + k : 0xFFFFFFFE);
  auto entry = [&](size_t base, const char* name, uint8_t type, uint32_t start, uint32_t size) {
    size_t units = 0;
    for (; name[units]; ++units) out[base + 2 * units] = name[units];
    out[base + 64] = static_cast<char>((units + 1) * 2);
    out[base + 66] = static_cast<char>(type);
    Put32(out, base + 68, 0xFFFFFFFF);
    Put32(out, base + 72, 0xFFFFFFFF);
    Put32(out, base + 76, type == 5 ? 1 : 0xFFFFFFFF);
    Put32(out, base + 116, start);
    Put32(out, base + 120, size);
  };
  entry(dir, "Root Entry", 5, 0xFFFFFFFE, 0);
  entry(dir + 128, "Workbook", 2, n ? 2 : 0xFFFFFFFE, static_cast<uint32_t>(stream.size()));
  out.replace(512 * 3, stream.size(), stream);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool container = size >= 8 && static_cast<uint8_t>(input[0]) == 0xD0 && static_cast<uint8_t>(input[1]) == 0xCF;
  const std::string bytes = container ? std::string(input) : Wrap(input);
  fileText::doc::mscfb::MemorySource source(bytes);
  try {
    (void)fileText::xls::WorkbookText(source);
  } catch (const errorsXe::RuntimeFault& fault) {
    // The text cap is the one fault the reader raises on purpose; any other is a finding.
    if (std::string_view(fault.what()).rfind("text larger than", 0) != 0) throw;
  }
  return 0;
}
