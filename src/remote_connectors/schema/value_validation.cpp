#include "remote_connectors/schema/value_validation.hpp"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "foundation/json_semantics.hpp"
#include "foundation/unicode_text.hpp"
#include "remote_connectors/schema/internal/compiled_schema.hpp"
#include "remote_connectors/schema/internal/value_path.hpp"
#include "remote_connectors/schema/schema_bounds.hpp"
#include "remote_connectors/schema/value_comparison.hpp"

namespace vask::remote_connectors::schema {

using foundation::Json;

namespace {

// Objects with more members than this are searched through a hash set when `required` is checked.
constexpr std::size_t kIndexedObjectFrom = 16;

std::unexpected<RemoteConnectorError> value_error(const ValuePath& path, std::string_view message) {
  return std::unexpected(RemoteConnectorError::create(kRemoteArgumentsSchemaMismatch,
                                                      path.text() + ": " + std::string(message)));
}

bool value_is_type(const Json& value, std::string_view type) {
  if (type == "null") return value.is_null();
  if (type == "boolean") return value.is_boolean();
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  if (type == "string") return value.is_string();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  return false;
}

// A `type` of one name, or of several of which the value must have one (non-strings skipped).
bool matches_type(const Json& value, const Json& type) {
  const auto names = [&](const Json& name) {
    return name.is_string() && value_is_type(value, name.get_ref<const std::string&>());
  };
  return type.is_array() ? std::ranges::any_of(type, names) : names(type);
}

SchemaStatus validate_range(std::size_t count, const Json* minimum, std::string_view minimum_name,
                            const Json* maximum, std::string_view maximum_name,
                            const ValuePath& path) {
  if (const auto low = count_bound(minimum); low && count < *low) {
    return value_error(path, "value is below " + std::string(minimum_name));
  }
  if (const auto high = count_bound(maximum); high && count > *high) {
    return value_error(path, "value exceeds " + std::string(maximum_name));
  }
  return {};
}

SchemaStatus validate_number(const Json& value, const SchemaNode& node, const ValuePath& path) {
  const auto bound = [](const Json* keyword) { return keyword != nullptr && keyword->is_number(); };
  if (bound(node.minimum) && compare_json_numbers(value, *node.minimum) < 0) {
    return value_error(path, "number is below minimum");
  }
  if (bound(node.maximum) && compare_json_numbers(value, *node.maximum) > 0) {
    return value_error(path, "number exceeds maximum");
  }
  if (bound(node.exclusive_minimum) && compare_json_numbers(value, *node.exclusive_minimum) <= 0) {
    return value_error(path, "number is not above exclusiveMinimum");
  }
  if (bound(node.exclusive_maximum) && compare_json_numbers(value, *node.exclusive_maximum) >= 0) {
    return value_error(path, "number is not below exclusiveMaximum");
  }
  return {};
}

// The length bounds come first, so an over-long string never reaches the matcher.
SchemaStatus validate_string(const Json& value, const SchemaNode& node, const ValuePath& path) {
  const auto& text = value.get_ref<const std::string&>();
  if (auto valid = validate_range(foundation::count_scalar_values(text), node.min_length,
                                  "minLength", node.max_length, "maxLength", path);
      !valid) {
    return valid;
  }
  if (!node.pattern) return {};
  switch (node.pattern->match(text)) {
    case PatternMatch::matched:
      return {};
    case PatternMatch::not_matched:
      return value_error(path, "string does not match pattern");
    case PatternMatch::limit_exceeded:
      break;
  }
  return value_error(path, "string pattern check exceeded its limit");
}

// Whether `object` has a member of each name; large objects are indexed once.
class MemberNames {
 public:
  explicit MemberNames(const Json::object_t& object) : object_(object) {
    if (object.size() <= kIndexedObjectFrom) return;
    index_.reserve(object.size());
    for (const auto& member : object) index_.insert(member.first);
  }

  bool contains(std::string_view name) const {
    if (object_.size() > kIndexedObjectFrom) return index_.contains(name);
    return std::ranges::any_of(object_, [&](const auto& member) { return member.first == name; });
  }

 private:
  const Json::object_t& object_;
  std::unordered_set<std::string_view> index_;
};

class ValueChecker {
 public:
  explicit ValueChecker(const CompiledSchema& schema) : schema_(schema) {}

  SchemaStatus validate_value_node(const Json& value, const Json& schema, std::size_t depth,
                                   const ValuePath& path) const {
    if (depth > kMaxValueDepth) return value_error(path, "value nesting exceeds the limit");
    const SchemaNode& node = schema_.node(schema);
    if (node.const_value != nullptr && !foundation::json_equal(value, *node.const_value)) {
      return value_error(path, "value does not match const");
    }
    if (node.enum_values != nullptr && node.enum_values->is_array() &&
        std::ranges::none_of(*node.enum_values, [&](const Json& allowed) {
          return foundation::json_equal(value, allowed);
        })) {
      return value_error(path, "value is not in the allowed enum");
    }
    if (node.type != nullptr && !matches_type(value, *node.type)) {
      return value_error(path, "value has the wrong JSON type");
    }
    if (auto valid = validate_branches(value, node, depth, path); !valid) return valid;
    if (auto valid = validate_conditions(value, node, depth, path); !valid) return valid;
    if (value.is_number()) return validate_number(value, node, path);
    if (value.is_string()) return validate_string(value, node, path);
    if (value.is_array()) return validate_array(value, node, depth, path);
    if (value.is_object()) return validate_object(value, node, depth, path);
    return {};
  }

 private:
  bool passes(const Json& value, const Json& schema, std::size_t depth,
              const ValuePath& path) const {
    return validate_value_node(value, schema, depth, path).has_value();
  }

  // allOf, anyOf and oneOf, in that order; each branch one level deeper at the same path.
  SchemaStatus validate_branches(const Json& value, const SchemaNode& node, std::size_t depth,
                                 const ValuePath& path) const {
    if (node.all_of != nullptr) {
      for (const Json& branch : *node.all_of) {
        if (auto valid = validate_value_node(value, branch, depth + 1, path); !valid) return valid;
      }
    }
    const auto branch_passes = [&](const Json& branch) {
      return passes(value, branch, depth + 1, path);
    };
    if (node.any_of != nullptr && std::ranges::none_of(*node.any_of, branch_passes)) {
      return value_error(path, "value matches no anyOf branch");
    }
    if (node.one_of != nullptr && std::ranges::count_if(*node.one_of, branch_passes) != 1) {
      return value_error(path, "value does not match exactly one oneOf branch");
    }
    return {};
  }

  // not, then if with its then or else.
  SchemaStatus validate_conditions(const Json& value, const SchemaNode& node, std::size_t depth,
                                   const ValuePath& path) const {
    if (node.not_schema != nullptr && passes(value, *node.not_schema, depth + 1, path)) {
      return value_error(path, "value matches a not schema");
    }
    if (node.if_schema == nullptr) return {};
    const Json* chosen =
        passes(value, *node.if_schema, depth + 1, path) ? node.then_schema : node.else_schema;
    if (chosen == nullptr) return {};
    return validate_value_node(value, *chosen, depth + 1, path);
  }

  SchemaStatus validate_array(const Json& value, const SchemaNode& node, std::size_t depth,
                              const ValuePath& path) const {
    const auto& elements = value.get_ref<const Json::array_t&>();
    if (auto valid = validate_range(elements.size(), node.min_items, "minItems", node.max_items,
                                    "maxItems", path);
        !valid) {
      return valid;
    }
    if (node.unique_items != nullptr && node.unique_items->is_boolean() &&
        node.unique_items->get<bool>() && !elements.empty() && has_duplicate_items(elements)) {
      return value_error(path, "array items must be unique");
    }
    if (node.items == nullptr) return {};
    for (std::size_t index = 0; index < elements.size(); ++index) {
      if (auto valid =
              validate_value_node(elements[index], *node.items, depth + 1, path.element(index));
          !valid) {
        return valid;
      }
    }
    return {};
  }

  SchemaStatus validate_object(const Json& value, const SchemaNode& node, std::size_t depth,
                               const ValuePath& path) const {
    const auto& members = value.get_ref<const Json::object_t&>();
    if (auto valid = validate_range(members.size(), node.min_properties, "minProperties",
                                    node.max_properties, "maxProperties", path);
        !valid) {
      return valid;
    }
    if (node.required != nullptr && node.required->is_array()) {
      const MemberNames names(members);
      for (const Json& name : *node.required) {
        if (name.is_string() && !names.contains(name.get_ref<const std::string&>())) {
          return value_error(path,
                             "required property '" + name.get<std::string>() + "' is missing");
        }
      }
    }
    for (const auto& [name, member] : members) {
      const ValuePath child = path.member(name);
      const Json* member_schema = nullptr;
      if (const auto found = node.property_schemas.find(name);
          found != node.property_schemas.end()) {
        member_schema = found->second;
      } else if (node.additional_properties != nullptr) {
        if (node.additional_properties->is_boolean() && !node.additional_properties->get<bool>()) {
          return value_error(child, "additional property is not allowed");
        }
        if (node.additional_properties->is_object()) member_schema = node.additional_properties;
      }
      if (member_schema == nullptr) continue;
      if (auto valid = validate_value_node(member, *member_schema, depth + 1, child); !valid) {
        return valid;
      }
    }
    return {};
  }

  const CompiledSchema& schema_;
};

}  // namespace

SchemaStatus validate_value_against_schema(const Json& value, const Json& schema) {
  const auto compiled = compile_schema(schema);
  if (!compiled) return std::unexpected(compiled.error());
  try {
    return ValueChecker(*compiled).validate_value_node(value, schema, 0, ValuePath::root());
  } catch (...) {
    // Only running out of memory can throw here; the value is refused, never admitted.
    return std::unexpected(RemoteConnectorError::create(kRemoteArgumentsSchemaMismatch,
                                                        "$: value could not be checked"));
  }
}

}  // namespace vask::remote_connectors::schema
