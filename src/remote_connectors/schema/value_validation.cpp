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
#include "foundation/quoted_excerpt.hpp"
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

// One check of one value. Pattern matches share one budget, and a match that runs out of its
// limits or of the budget ends the whole check with that refusal, inside `not`, `anyOf`, `oneOf`
// and `if` too: a branch whose result is unknown must not count as failing.
class ValueChecker {
 public:
  explicit ValueChecker(const CompiledSchema& schema) : schema_(schema) {}

  SchemaStatus validate_value_node(const Json& value, const Json& schema, std::size_t depth,
                                   const ValuePath& path) {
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
  // Whether `value` satisfies a branch; the refusal itself once a pattern check ran out.
  std::expected<bool, RemoteConnectorError> passes(const Json& value, const Json& schema,
                                                   std::size_t depth, const ValuePath& path) {
    auto checked = validate_value_node(value, schema, depth, path);
    if (checked) return true;
    if (limit_exceeded_) return std::unexpected(std::move(checked.error()));
    return false;
  }

  // allOf, anyOf and oneOf, in that order; each branch one level deeper at the same path.
  SchemaStatus validate_branches(const Json& value, const SchemaNode& node, std::size_t depth,
                                 const ValuePath& path) {
    if (node.all_of != nullptr) {
      for (const Json& branch : *node.all_of) {
        if (auto valid = validate_value_node(value, branch, depth + 1, path); !valid) return valid;
      }
    }
    if (node.any_of != nullptr) {
      bool any = false;
      for (const Json& branch : *node.any_of) {
        auto passed = passes(value, branch, depth + 1, path);
        if (!passed) return std::unexpected(std::move(passed.error()));
        if (*passed) {
          any = true;
          break;
        }
      }
      if (!any) return value_error(path, "value matches no anyOf branch");
    }
    if (node.one_of != nullptr) {
      std::size_t passing = 0;
      for (const Json& branch : *node.one_of) {
        auto passed = passes(value, branch, depth + 1, path);
        if (!passed) return std::unexpected(std::move(passed.error()));
        passing += *passed ? 1 : 0;
      }
      if (passing != 1) return value_error(path, "value does not match exactly one oneOf branch");
    }
    return {};
  }

  // not, then if with its then or else.
  SchemaStatus validate_conditions(const Json& value, const SchemaNode& node, std::size_t depth,
                                   const ValuePath& path) {
    if (node.not_schema != nullptr) {
      auto passed = passes(value, *node.not_schema, depth + 1, path);
      if (!passed) return std::unexpected(std::move(passed.error()));
      if (*passed) return value_error(path, "value matches a not schema");
    }
    if (node.if_schema == nullptr) return {};
    auto condition = passes(value, *node.if_schema, depth + 1, path);
    if (!condition) return std::unexpected(std::move(condition.error()));
    const Json* chosen = *condition ? node.then_schema : node.else_schema;
    if (chosen == nullptr) return {};
    return validate_value_node(value, *chosen, depth + 1, path);
  }

  SchemaStatus validate_array(const Json& value, const SchemaNode& node, std::size_t depth,
                              const ValuePath& path) {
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
                               const ValuePath& path) {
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
          return value_error(path, "required property " +
                                       foundation::quoted_excerpt(
                                           name.get_ref<const std::string&>(), "'") +
                                       " is missing");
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

  // The length bounds come first, so an over-long string never reaches the matcher.
  SchemaStatus validate_string(const Json& value, const SchemaNode& node, const ValuePath& path) {
    const auto& text = value.get_ref<const std::string&>();
    if (auto valid = validate_range(foundation::count_scalar_values(text), node.min_length,
                                    "minLength", node.max_length, "maxLength", path);
        !valid) {
      return valid;
    }
    if (!node.pattern) return {};
    switch (node.pattern->match(text, pattern_budget_)) {
      case PatternMatch::matched:
        return {};
      case PatternMatch::not_matched:
        return value_error(path, "string does not match pattern");
      case PatternMatch::limit_exceeded:
        break;
    }
    limit_exceeded_ = true;
    return value_error(path, "string pattern check exceeded its limit");
  }

  const CompiledSchema& schema_;
  PatternBudget pattern_budget_;
  bool limit_exceeded_ = false;  // once set, every check above unwinds with the refusal
};

}  // namespace

SchemaStatus validate_value_against_schema(const Json& value, const Json& schema) {
  const auto compiled = compile_schema(schema);
  if (!compiled) return std::unexpected(compiled.error());
  try {
    ValueChecker checker(*compiled);
    return checker.validate_value_node(value, schema, 0, ValuePath::root());
  } catch (...) {
    // Only running out of memory can throw here; the value is refused, never admitted.
    return std::unexpected(RemoteConnectorError::create(kRemoteArgumentsSchemaMismatch,
                                                        "$: value could not be checked"));
  }
}

}  // namespace vask::remote_connectors::schema
