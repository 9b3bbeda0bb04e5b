#include "config/JsonFields.h"

#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "errorsXe/Fault.h"
#include "util/SourceFile.h"
#include "util/Text.h"

namespace config {

std::optional<std::string> ReadSettingsFile(const char* path) {
  // Opened without blocking, so a FIFO without a writer cannot hold up Load; only a regular
  // file is read, a folder, FIFO or device under that name counts as no file.
  try {
    util::SourceFile file(path, kMaxSettingsFileBytes);
    if (file.Open() || !file.IsRegular()) return std::nullopt;
    util::TextOrError read = util::Utf8Str(file);
    if (read.err) return std::nullopt;
    return std::move(read.text);
  } catch (const errorsXe::SourceTooLarge&) {
    return std::nullopt;
  }
}

void JsonObjectFields::Text(std::string key, std::string& field) {
  fields_.push_back({Field::Kind::kText, std::move(key), &field, nullptr, nullptr, nullptr});
}
void JsonObjectFields::Int64(std::string key, int64_t& field) {
  fields_.push_back({Field::Kind::kInt64, std::move(key), nullptr, &field, nullptr, nullptr});
}
void JsonObjectFields::TextList(std::string key, std::vector<std::string>& field, bool& isNull) {
  fields_.push_back({Field::Kind::kTextList, std::move(key), nullptr, nullptr, &field, &isNull});
}

namespace {

using json = nlohmann::json;

// Applies the members of the top-level object to the fields as the parser meets them.
class FieldSax {
 public:
  explicit FieldSax(std::vector<JsonObjectFields::Field>& fields) : fields_(fields) {}

  bool typeError = false;
  bool topNull = false;
  bool topNotObject = false;

  bool null() { return scalar(Scalar::kNull, {}, 0, 0); }
  bool boolean(bool) { return scalar(Scalar::kOther, {}, 0, 0); }
  bool number_integer(json::number_integer_t v) { return scalar(Scalar::kInt, {}, v, 0); }
  bool number_unsigned(json::number_unsigned_t v) { return scalar(Scalar::kUnsigned, {}, 0, v); }
  bool number_float(json::number_float_t, const std::string&) { return scalar(Scalar::kOther, {}, 0, 0); }
  bool string(std::string& s) { return scalar(Scalar::kString, s, 0, 0); }
  bool binary(json::binary_t&) { return scalar(Scalar::kOther, {}, 0, 0); }

  bool start_object(std::size_t) {
    nestedValue();
    return open();
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    if (depth_ == 1 && current_ && current_->kind == JsonObjectFields::Field::Kind::kTextList) {
      listIndex_ = 0;
      listOld_ = *current_->list;
      inList_ = true;
      *current_->isNull = false;
    } else {
      nestedValue();
    }
    return open();
  }
  bool end_array() {
    if (depth_ == 2 && inList_) current_->list->resize(listIndex_);
    return close();
  }
  bool key(std::string& k) {
    if (depth_ != 1) return true;
    current_ = nullptr;
    for (auto& f : fields_)
      if (f.key == k) current_ = &f;  // an exact match is preferred
    if (!current_)
      for (auto& f : fields_)
        if (util::EqualFold(f.key, k)) current_ = &f;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Scalar { kNull, kInt, kUnsigned, kString, kOther };

  // An object or array where a field wants a text or a number, or inside a text list.
  void nestedValue() {
    if (!current_) return;
    if (depth_ == 1) {
      typeError = true;
    } else if (depth_ == 2 && inList_) {
      auto& list = *current_->list;
      if (listIndex_ >= list.size()) list.push_back(listIndex_ < listOld_.size() ? listOld_[listIndex_] : std::string());
      ++listIndex_;
      typeError = true;
    }
  }

  bool open() {
    if (depth_ == 0 && !rootSeen_) {
      rootSeen_ = true;
    } else if (depth_ == 0) {
      return false;
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    if (depth_ == 1) {
      current_ = nullptr;
      inList_ = false;
    }
    return true;
  }

  bool scalar(Scalar kind, const std::string& text, int64_t i, uint64_t u) {
    using Kind = JsonObjectFields::Field::Kind;
    if (depth_ == 0) {
      // The top-level value is not an object.
      if (kind == Scalar::kNull) topNull = true;
      else topNotObject = true;
      return true;
    }
    if (!current_) return true;
    if (depth_ == 1) {
      if (kind == Scalar::kNull) {
        if (current_->kind == Kind::kTextList) {
          current_->list->clear();
          *current_->isNull = true;
        }
      } else if (current_->kind == Kind::kText && kind == Scalar::kString) {
        *current_->text = text;
      } else if (current_->kind == Kind::kInt64 && kind == Scalar::kInt) {
        *current_->number = i;
      } else if (current_->kind == Kind::kInt64 && kind == Scalar::kUnsigned &&
                 u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        *current_->number = static_cast<int64_t>(u);
      } else {
        typeError = true;
      }
      current_ = nullptr;
      return true;
    }
    if (depth_ == 2 && inList_) {
      // Elements are decoded over the old list's slots, so a mistyped element keeps the old value.
      auto& list = *current_->list;
      if (listIndex_ >= list.size()) list.push_back(listIndex_ < listOld_.size() ? listOld_[listIndex_] : std::string());
      if (kind == Scalar::kString) list[listIndex_] = text;
      else if (kind != Scalar::kNull) typeError = true;
      ++listIndex_;
      return true;
    }
    return true;  // inside a value already reported as mistyped
  }

  std::vector<JsonObjectFields::Field>& fields_;
  JsonObjectFields::Field* current_ = nullptr;
  int depth_ = 0;
  bool rootSeen_ = false;
  // Inside the array given for a text list (an object given for it is only a type error).
  bool inList_ = false;
  size_t listIndex_ = 0;
  std::vector<std::string> listOld_;
};

}  // namespace

namespace {
// Each invalid UTF-8 byte becomes U+FFFD, so one bad byte in a text value does not make the
// whole file unreadable (outside texts such bytes are syntax errors either way).
std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t cp = util::NextCodePoint(text, pos);
    if (cp == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD") util::AppendUtf8(out, cp);
    else out.append(text.substr(start, pos - start));
  }
  return out;
}
}  // namespace

DecodeResult JsonObjectFields::Decode(const std::string& content) {
  std::string_view raw(content);
  if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  const std::string valid = ValidUtf8(raw);
  std::string_view text(valid);

  // First a dry run for syntax: a malformed value changes nothing.
  std::vector<Field> none;
  FieldSax probe(none);
  if (!json::sax_parse(text.begin(), text.end(), &probe, json::input_format_t::json, /*strict=*/false))
    return DecodeResult::kSyntaxError;
  if (probe.topNull) return DecodeResult::kNull;
  if (probe.topNotObject) return DecodeResult::kTypeError;

  // A top-level value that is not an object is a type error and sets nothing.
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{') return DecodeResult::kTypeError;

  FieldSax sax(fields_);
  json::sax_parse(text.begin(), text.end(), &sax, json::input_format_t::json, false);
  return sax.typeError ? DecodeResult::kTypeError : DecodeResult::kOk;
}

}  // namespace config
