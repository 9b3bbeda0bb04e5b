/*
 * Builds the base settings from the settings file over built-in defaults and keeps the
 * process-wide current snapshot. DecodeBaseConfig ties each JSON key to a field and runs the
 * fix-up only after a decode with no type error. LoadBaseConfig falls back to the defaults when
 * the file cannot be read. Current and SetCurrent share one slot under one mutex, and the slot is
 * first filled from the start-up snapshot.
 */
#include "config/BaseConfig.h"

#include <atomic>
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
  bool extIsNull = false;
  // extIsNull is captured by reference because the decoder sets it during bind's decode and fixUp
  // reads it afterwards.
  auto bind = [&](JsonObjectFields& fields, BaseConfig& settings) {
    fields.Text("county", settings.County);
    fields.Text("tz", settings.Tz);
    fields.Text("timeFormat", settings.TimeFormat);
    fields.Int64("maxSizeOfFileText", settings.MaxSizeOfFileText);
    fields.Int64("emlItemsCount", settings.EmlItemsCount);
    fields.Int64("zipItemsCount", settings.ZipItemsCount);
    fields.Text("tempPath", settings.TempPath);
    fields.TextList("textFileExt", settings.TextFileExt, extIsNull);
  };
  // Runs only after a fully successful decode. Counts below 1 become 5 and a size below 1 the 200
  // MiB default, so maxSizeOfFileText 0 gives 209715200. A time format of only blanks gets the
  // default layout.
  auto fixUp = [&](BaseConfig& settings) {
    if (extIsNull) settings.TextFileExt = BaseConfig::DefaultTextFileExt();
    if (settings.MaxSizeOfFileText < 1) settings.MaxSizeOfFileText = kDefaultMaxSizeOfFileText;
    if (settings.EmlItemsCount < 1) settings.EmlItemsCount = 5;
    if (settings.ZipItemsCount < 1) settings.ZipItemsCount = 5;
    if (util::TrimSpace(settings.TimeFormat).empty()) settings.TimeFormat = kDefaultTimeFormat;
  };
  return DecodeSettings<BaseConfig>(content, bind, fixUp);
}

BaseConfig LoadBaseConfig() {
  std::optional<std::string> content = ReadSettingsFile(kBaseConfigFile);
  // A file that is missing, not regular, oversized or unreadable gives the built-in defaults.
  return content ? DecodeBaseConfig(*content) : BaseConfig{};
}

namespace {
std::mutex& CurrentLock() {
  static std::mutex m;
  return m;
}
BaseConfigPtr& CurrentSlot() {
  // A function-local static, so it is filled from StartUp on first use. That first use comes
  // through Current or SetCurrent, with CurrentLock held.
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
  // A null pointer restores the start-up snapshot instead of emptying the slot, so Current never
  // hands out null.
  CurrentSlot() = settings ? std::move(settings) : StartUp();
}

}  // namespace config
