// Media types with parameters ("text/plain; charset=utf-8") and disposition values
// ("attachment; filename=a.pdf"), with the extended parameters of RFC 2231 (charset, language,
// percent escapes and numbered continuations). Lenient: a malformed parameter is skipped.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errorsXe/Error.h"

namespace fileText::eml {

struct MediaType {
  std::string type;  // lower case, "type/subtype" or a bare token
  std::vector<std::pair<std::string, std::string>> params;  // names lower case, values decoded
  // The value of the first parameter of the name (lower case), or nullptr.
  const std::string* Param(std::string_view name) const;
};

// Errors: "mime: no media type", "mime: expected token after slash", "mime: unexpected content
// after media subtype".
errorsXe::Error ParseMediaType(std::string_view value, MediaType& out);

}  // namespace fileText::eml
