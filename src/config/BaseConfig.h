// The base settings, read from "baseconfig.json" in the host's current directory over
// built-in defaults. Settings are immutable snapshots: Load swaps the current one, and a
// conversion keeps the snapshot it started with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace config {

inline constexpr const char* kBaseConfigFile = "baseconfig.json";
inline constexpr const char* kDefaultTimeFormat = "2006-01-02 15:04:05";
inline constexpr int64_t kDefaultMaxSizeOfFileText = 200LL * 1048576;

struct BaseConfig {
  std::string County = "china";
  std::string Tz = "Asia/Shanghai";
  std::string TimeFormat = kDefaultTimeFormat;
  int64_t MaxSizeOfFileText = kDefaultMaxSizeOfFileText;
  int64_t EmlItemsCount = 5;
  int64_t ZipItemsCount = 5;
  std::string TempPath = "temp/";
  // Null (the JSON null) and empty differ: null means the default list, empty means none.
  std::vector<std::string> TextFileExt = DefaultTextFileExt();

  static std::vector<std::string> DefaultTextFileExt();
};

using BaseConfigPtr = std::shared_ptr<const BaseConfig>;

// Reads kBaseConfigFile from the current directory (see the decode rules in the .cpp).
BaseConfig LoadBaseConfig();
// Decodes settings text as LoadBaseConfig does for the file's content; exposed for tests.
BaseConfig DecodeBaseConfig(const std::string& content);

// The current snapshot. The first call reads the settings file (library start-up).
BaseConfigPtr Current();
void SetCurrent(BaseConfigPtr settings);
// The snapshot read at start-up, used again once Unload has dropped the loaded one.
BaseConfigPtr StartUp();

}  // namespace config
