// Small readers the model-facing projections share: copied members, counts and text units.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::answers::internal {

// The sentences as a JSON array of strings, in order.
foundation::Json sentence_list(std::span<const std::string_view> sentences);
foundation::Json sentence_list(std::initializer_list<std::string_view> sentences);

// `value[key]` copied whole, or null when `value` is not an object or has no such member.
foundation::Json member_or_null(const foundation::Json& value, std::string_view key);

// `value[key]` when it is an array, else nullptr.
const foundation::Json* array_member(const foundation::Json& value, std::string_view key);

// `value[key]` when it is a string, else nullptr.
const std::string* string_member(const foundation::Json& value, std::string_view key);

// The byte length of the first unit of non-empty `text`: one whole character, or one byte that
// does not start a valid sequence.
std::size_t first_unit_length(std::string_view text);

// Whether `unit` (one unit as above) is a Unicode White_Space character.
bool is_white_space_unit(std::string_view unit);

// `total - part`, never below 0.
inline std::size_t remaining_count(std::size_t total, std::size_t part) {
  return total > part ? total - part : 0;
}

}  // namespace vask::turns::answers::internal
