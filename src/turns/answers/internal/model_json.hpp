// Small readers the model-facing projections share: copied members and counts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::answers::internal {

// `value[key]` copied whole, or null when `value` is not an object or has no such member.
foundation::Json member_or_null(const foundation::Json& value, std::string_view key);

// `value[key]` when it is an array, else nullptr.
const foundation::Json* array_member(const foundation::Json& value, std::string_view key);

// `value[key]` when it is a string, else nullptr.
const std::string* string_member(const foundation::Json& value, std::string_view key);

// `total - part`, never below 0.
inline std::size_t remaining_count(std::size_t total, std::size_t part) {
  return total > part ? total - part : 0;
}

}  // namespace vask::turns::answers::internal
