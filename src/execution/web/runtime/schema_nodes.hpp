// Builders of the JSON Schema nodes the web descriptors are assembled from. Each node keeps its
// members in one fixed order (an object: type, additionalProperties, required, properties; a
// string: type, minLength, maxLength, pattern, then enum or description; an array: type,
// minItems, maxItems, uniqueItems, items; an integer: type, minimum, maximum), which is the order
// a model is shown.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "foundation/json.hpp"

namespace vask::execution::web::runtime::schema {

struct StringRule {
  std::optional<std::uint64_t> min_length;
  std::optional<std::uint64_t> max_length;
  std::optional<std::string_view> pattern;
  bool nullable = false;
};

struct ArrayRule {
  std::optional<std::uint64_t> min_items;
  std::optional<std::uint64_t> max_items;
  bool unique_items = false;
};

foundation::Json string_node(const StringRule& rule);
foundation::Json integer_node(std::int64_t minimum, std::int64_t maximum, bool nullable = false);
foundation::Json array_node(const ArrayRule& rule, foundation::Json items);
foundation::Json const_node(foundation::Json value);
foundation::Json null_node();
// `type` "boolean".
foundation::Json boolean_node();
// A closed object requiring every property, in the given order.
foundation::Json closed_object(
    std::initializer_list<std::pair<std::string_view, foundation::Json>> properties);

}  // namespace vask::execution::web::runtime::schema
