// The exact binding of an Apple-app write to the values it acts on: the lower-case hex SHA-256 of
// the compact JSON text of those values, exactly as they go into the resolved record (never
// trimmed or case-folded, lists in their given order, an optional value without value as null).
// Any difference in a bound value, even one space, gives another binding.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "foundation/digest.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::apple_apps::resolver {

// The binding of one text, written as one JSON string.
inline std::string bind(std::string_view text) {
  return foundation::digest_compact_json(foundation::Json(text));
}

// The binding of a fixed-length tuple of texts, optional texts and text lists, written as one
// JSON array without white space.
template <class... Members>
std::string bind(const std::tuple<Members...>& members) {
  foundation::Json array = foundation::Json::array();
  std::apply([&](const auto&... member) { (array.push_back(foundation::write_json_value(member)), ...); },
             members);
  return foundation::digest_compact_json(array);
}

}  // namespace vask::execution::apple_apps::resolver
