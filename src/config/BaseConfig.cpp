#include "config/BaseConfig.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>

#include "config/JsonFields.h"
#include "util/Text.h"

namespace config {

std::vector<std::string> BaseConfig::DefaultTextFileExt() {
  return {".txt", ".c",  ".h",   ".cpp", ".m",   ".asp",  ".aspx", ".cs", ".pas",
          ".php", ".vb", ".bas", ".js",  ".css", ".java", ".jsp",  ".go", ".pl",
          ".perl", ".ps", ".py", ".python", ".sql", ".rs", ".dart"};
}

BaseConfig DecodeBaseConfig(const std::string& content) {
  BaseConfig settings;
  JsonObjectFields fields;
  fields.Text("county", settings.County);
  fields.Text("tz", settings.Tz);
  fields.Text("timeFormat", settings.TimeFormat);
  fields.Int64("maxSizeOfFileText", settings.MaxSizeOfFileText);
  fields.Int64("emlItemsCount", settings.EmlItemsCount);
  fields.Int64("zipItemsCount", settings.ZipItemsCount);
  fields.Text("tempPath", settings.TempPath);
  bool extIsNull = false;
  fields.TextList("textFileExt", settings.TextFileExt, extIsNull);

  switch (fields.Decode(content)) {
    case DecodeResult::kSyntaxError:
      return BaseConfig{};
    case DecodeResult::kTypeError:
      return settings;  // fields taken so far stand, and no fix-up is applied
    case DecodeResult::kNull:
      return BaseConfig{};
    case DecodeResult::kOk:
      break;
  }
  if (extIsNull) settings.TextFileExt = BaseConfig::DefaultTextFileExt();
  if (settings.MaxSizeOfFileText < 1) settings.MaxSizeOfFileText = kDefaultMaxSizeOfFileText;
  if (settings.EmlItemsCount < 1) settings.EmlItemsCount = 5;
  if (settings.ZipItemsCount < 1) settings.ZipItemsCount = 5;
  if (util::TrimSpace(settings.TimeFormat).empty()) settings.TimeFormat = kDefaultTimeFormat;
  return settings;
}

BaseConfig LoadBaseConfig() {
  std::ifstream in(kBaseConfigFile, std::ios::binary);
  if (!in) return BaseConfig{};
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodeBaseConfig(content);
}

namespace {
std::mutex& CurrentLock() {
  static std::mutex m;
  return m;
}
BaseConfigPtr& CurrentSlot() {
  static BaseConfigPtr current = StartUp();
  return current;
}
}  // namespace

BaseConfigPtr StartUp() {
  static const BaseConfigPtr startUp = std::make_shared<const BaseConfig>(LoadBaseConfig());
  return startUp;
}

BaseConfigPtr Current() {
  std::lock_guard<std::mutex> hold(CurrentLock());
  return CurrentSlot();
}

void SetCurrent(BaseConfigPtr settings) {
  std::lock_guard<std::mutex> hold(CurrentLock());
  CurrentSlot() = settings ? std::move(settings) : StartUp();
}

}  // namespace config
