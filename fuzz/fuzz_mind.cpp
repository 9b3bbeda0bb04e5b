// The mind-map reader's member handlers over a package built from the input: the first byte
// picks the format (".xmind" twice: its XML map, and its JSON map beside an XML member), the
// rest is cut at 0xFF into two members that format walks. For the JSON map the rest is also
// read by the map's event reader and by the general decoder (after the lone surrogate escapes
// are replaced, as the gmind road does), which must see the same values up to the same point,
// unless the decoder stops at a number beyond the double range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "FuzzPackage.h"
#include "fileText/mind/JsonEvents.h"
#include "fileText/mind/JsonText.h"
#include "fileText/mind/MindText.h"

namespace {

using json = nlohmann::json;

struct DecoderLog {
  std::string log;
  bool overflow = false;
  bool add(char c) {
    log += c;
    return true;
  }
  bool null() { return add('n'); }
  bool boolean(bool) { return add('n'); }
  bool number_integer(json::number_integer_t) { return add('n'); }
  bool number_unsigned(json::number_unsigned_t) { return add('n'); }
  bool number_float(json::number_float_t, const std::string&) { return add('n'); }
  bool binary(json::binary_t&) { return add('n'); }
  bool string(std::string& s) {
    log += "s<" + s + ">";
    return true;
  }
  bool key(std::string& k) {
    log += "k<" + k + ">";
    return true;
  }
  bool start_object(std::size_t) { return add('{'); }
  bool end_object() { return add('}'); }
  bool start_array(std::size_t) { return add('['); }
  bool end_array() { return add(']'); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    overflow = e.id == 406;
    return false;
  }
};

struct ReaderLog {
  std::string log, value;
  bool StartObject() {
    log += '{';
    return true;
  }
  bool StartArray() {
    log += '[';
    return true;
  }
  void EndObject() { log += '}'; }
  void EndArray() { log += ']'; }
  void Key(std::string_view k) { log += "k<" + std::string(k) + ">"; }
  std::string* StringSink() {
    value.clear();
    return &value;
  }
  void String() { log += "s<" + value + ">"; }
  void Scalar() { log += 'n'; }
};

void CompareEvents(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReaderLog reader;
  const bool read = fileText::json_events::Reader<ReaderLog>(bytes, reader).Run();
  // The decoder as the gmind road uses it.
  std::string replaced;
  if (fileText::ReplaceLoneSurrogates(bytes, replaced)) bytes = replaced;
  DecoderLog decoder;
  bool decoded = false;
  try {
    decoded = json::sax_parse(bytes.begin(), bytes.end(), &decoder);
  } catch (const std::exception&) {
    return;
  }
  if (decoder.overflow) return;
  if (read != decoded || reader.log != decoder.log) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  using Handler = fileText::ListStep (fileText::MindText::*)(platform::zip::Archive&, const platform::zip::Entry&);
  struct Format {
    Handler handler;
    const char *first, *second;
  };
  static const Format kFormats[] = {
      {&fileText::MindText::praseEmmxZipFile, "pages/page1.xml", "pages/page2.xml"},
      {&fileText::MindText::praseXmindZipFile, "content.xml", "sheets/content2.xml"},
      {&fileText::MindText::praseGmindZipFile, "content.json", "content2.json"},
      {&fileText::MindText::praseXmindZipFile, "content.json", "content.xml"},
  };
  const Format& format = kFormats[data[0] % 4];
  if (data[0] % 4 == 3) CompareEvents(data + 1, size - 1);
  std::unique_ptr<platform::zip::Archive> archive;
  if (platform::zip::Archive::OpenMemory(fuzzsupport::PackageFromInput(data + 1, size - 1, {format.first, format.second}),
                                         archive))
    return 0;
  fileText::MindText reader;
  for (const auto& entry : archive->entries()) {
    fileText::ListStep step = (reader.*format.handler)(*archive, entry);
    if (step.err || !step.goOn) break;
  }
  return 0;
}
