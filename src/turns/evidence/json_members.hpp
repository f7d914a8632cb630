// Lookups into stored JSON values whose shape has not been checked: a member that is missing, or
// asked of a value that is not an object, reads as null.
#pragma once

#include <string>
#include <string_view>

#include "foundation/json.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::turns::evidence {

// The member `key` of `value`, or a null value.
inline const foundation::Json& json_member(const foundation::Json& value, std::string_view key) {
  static const foundation::Json kNull;
  if (!value.is_object()) return kNull;
  auto found = value.find(key);
  return found == value.end() ? kNull : *found;
}

// Whether `value` is a string equal to `expected`.
inline bool json_text_equals(const foundation::Json& value, std::string_view expected) {
  return value.is_string() && value.get_ref<const std::string&>() == expected;
}

// Whether `value` is not a string, or a string that is empty once white space is trimmed.
inline bool json_blank_text(const foundation::Json& value) {
  return !value.is_string() ||
         foundation::trim_white_space(value.get_ref<const std::string&>()).empty();
}

}  // namespace vask::turns::evidence
