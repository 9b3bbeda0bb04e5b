// Decodes one JSON object over existing values, field by field, the way the settings files
// are read: keys match without regard to case, unknown keys are ignored, the last of repeated
// keys wins, only the first JSON value of the text is read. A value of the wrong type leaves
// its field as it was and makes the result kTypeError, while the other fields are still taken.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace config {

enum class DecodeResult {
  kOk,
  kNull,         // the text holds the JSON null: nothing was changed
  kSyntaxError,  // not well-formed (empty, byte soup): nothing was changed
  kTypeError,    // some value did not fit its field; the fields that did fit were set
};

class JsonObjectFields {
 public:
  void Text(std::string key, std::string& field);
  void Int64(std::string key, int64_t& field);
  // A JSON null sets `isNull` (and empties the list); an array replaces the list.
  void TextList(std::string key, std::vector<std::string>& field, bool& isNull);

  // A leading UTF-8 byte order mark is skipped.
  DecodeResult Decode(const std::string& content);

  struct Field;

 private:
  std::vector<Field> fields_;
};

struct JsonObjectFields::Field {
  enum class Kind { kText, kInt64, kTextList } kind;
  std::string key;
  std::string* text = nullptr;
  int64_t* number = nullptr;
  std::vector<std::string>* list = nullptr;
  bool* isNull = nullptr;
};

// Reads a settings object the way every settings file is read. `bind` ties the fields of a
// fresh Settings (holding its defaults) to their keys. Text that is not well-formed, or the
// JSON null, gives the defaults; a value of the wrong type keeps the fields taken so far with
// no fix-up; a whole decode gets `fixUp`.
template <typename Settings, typename Bind, typename FixUp>
Settings DecodeSettings(const std::string& content, Bind&& bind, FixUp&& fixUp) {
  Settings settings;
  JsonObjectFields fields;
  bind(fields, settings);
  switch (fields.Decode(content)) {
    case DecodeResult::kSyntaxError:
    case DecodeResult::kNull:
      return Settings{};
    case DecodeResult::kTypeError:
      return settings;
    case DecodeResult::kOk:
      break;
  }
  fixUp(settings);
  return settings;
}

// The most a settings file may hold. Real ones are a few hundred bytes; a name that leads to a
// file without end (one under /proc) must not hold up Load.
inline constexpr uint64_t kMaxSettingsFileBytes = uint64_t{1} << 20;

// The whole content of a settings file, or nothing when it is missing, is not a regular file
// (a folder, FIFO or device), holds more than kMaxSettingsFileBytes or cannot be read. Never
// waits for a writer.
std::optional<std::string> ReadSettingsFile(const char* path);

}  // namespace config
