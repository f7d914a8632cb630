// Lookups of members of JSON values the research projections read: a missing member, a value
// that is not an object and a member of the wrong type all read as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::runtime::internal {

inline const foundation::Json* member(const foundation::Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

inline const std::string* string_member(const foundation::Json& value, std::string_view key) {
  const foundation::Json* found = member(value, key);
  return found != nullptr && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

inline const foundation::Json* array_member(const foundation::Json& value, std::string_view key) {
  const foundation::Json* found = member(value, key);
  return found != nullptr && found->is_array() ? found : nullptr;
}

// A copy of the member, or null when it is missing.
inline foundation::Json member_or_null(const foundation::Json& value, std::string_view key) {
  const foundation::Json* found = member(value, key);
  return found == nullptr ? foundation::Json(nullptr) : *found;
}

// The elements of `array`. Requires: `array` is an array.
inline std::span<const foundation::Json> elements(const foundation::Json& array) {
  return array.get_ref<const foundation::Json::array_t&>();
}

// A JSON integer that is not negative.
inline std::optional<std::uint64_t> unsigned_value(const foundation::Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

inline std::optional<std::uint64_t> unsigned_member(const foundation::Json& value,
                                                    std::string_view key) {
  const foundation::Json* found = member(value, key);
  return found == nullptr ? std::nullopt : unsigned_value(*found);
}

}  // namespace vask::turns::runtime::internal
