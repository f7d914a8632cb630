#include "turns/tool_proposals/argument_schema_validation.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "foundation/diagnostic_field_name.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/unicode_text.hpp"
#include "remote_connectors/schema/pattern_matcher.hpp"
#include "remote_connectors/schema/value_comparison.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
using remote_connectors::schema::CompiledPattern;
using remote_connectors::schema::compare_json_numbers;
using remote_connectors::schema::count_bound;
using remote_connectors::schema::PatternBudget;
using remote_connectors::schema::PatternMatch;

constexpr std::size_t kMaxPlainPathNameBytes = 64;

const Json* keyword(const Json& schema, std::string_view name) {
  const auto found = schema.find(name);
  return found == schema.end() ? nullptr : &*found;
}

bool is_plain_path_name(std::string_view name) {
  return name.size() <= kMaxPlainPathNameBytes && std::ranges::all_of(name, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
         });
}

bool is_signed_integer(const Json& value) {
  return value.is_number_integer() &&
         (!value.is_number_unsigned() ||
          value.get<std::uint64_t>() <=
              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

bool has_type(const Json& value, std::string_view type) {
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  if (type == "null") return value.is_null();
  if (type == "boolean") return value.is_boolean();
  if (type == "integer") return is_signed_integer(value);
  if (type == "number") return value.is_number();
  return false;
}

struct EffectiveType {
  std::optional<std::string> name;  // nothing when the schema names no type
  bool listed_non_object_fits = false;
};

EffectiveType effective_type(const Json& value, const Json* type) {
  if (type == nullptr) return {};
  if (type->is_string()) return {type->get<std::string>(), false};
  if (!type->is_array()) return {};
  std::optional<std::string> first;
  for (const Json& name : *type) {
    if (!name.is_string()) continue;
    const auto& text = name.get_ref<const std::string&>();
    if (!first) first = text;
    if (has_type(value, text)) return {text, text != "object"};
  }
  return {first, false};
}

class ArgumentValidator {
 public:
  explicit ArgumentValidator(bool detailed) : detailed_(detailed) {}

  ToolProposalStatus validate(const Json& value, const Json& schema, const std::string& path) {
    if (!schema.is_object()) return {};
    if (const Json* constant = keyword(schema, "const");
        constant != nullptr && !foundation::json_equal(value, *constant)) {
      return fail(path, "value_not_allowed");
    }
    if (const Json* allowed = keyword(schema, "enum"); allowed != nullptr && allowed->is_array() &&
        std::ranges::none_of(*allowed, [&](const Json& entry) {
          return foundation::json_equal(value, entry);
        })) {
      return fail(path, "value_not_allowed");
    }
    if (auto checked = validate_combinations(value, schema, path); !checked) return checked;

    const EffectiveType type = effective_type(value, keyword(schema, "type"));
    const bool object_keywords =
        type.name == "object" ||
        (!type.listed_non_object_fits &&
         (schema.contains("properties") || schema.contains("required") ||
          schema.contains("additionalProperties")));
    if (object_keywords) {
      if (auto checked = validate_object(value, schema, path); !checked) return checked;
      if (!type.name || type.name == "object") return {};
    }
    if (!type.name) return {};
    const std::string& name = *type.name;
    if (name == "array") return validate_array(value, schema, path);
    if (name == "string") return validate_string(value, schema, path);
    if (name == "integer") return validate_integer(value, schema, path);
    if (name == "number") return validate_number(value, schema, path);
    if (name == "null" && !value.is_null()) return fail(path, "null_required");
    if (name == "boolean" && !value.is_boolean()) return fail(path, "boolean_required");
    return {};
  }

 private:
  // Whether `value` satisfies a branch; the refusal itself once a pattern check ran out, since a
  // branch whose result is unknown must not count as failing.
  std::expected<bool, ToolProposalError> passes(const Json& value, const Json& schema,
                                                const std::string& path) {
    auto checked = validate(value, schema, path);
    if (checked) return true;
    if (limit_exceeded_) return std::unexpected(std::move(checked.error()));
    return false;
  }

  ToolProposalStatus validate_combinations(const Json& value, const Json& schema,
                                           const std::string& path) {
    if (const Json* all = keyword(schema, "allOf"); all != nullptr && all->is_array()) {
      for (const Json& branch : *all) {
        if (auto checked = validate(value, branch, path); !checked) return checked;
      }
    }
    if (const Json* any = keyword(schema, "anyOf"); any != nullptr && any->is_array()) {
      bool matched = false;
      for (const Json& branch : *any) {
        auto passed = passes(value, branch, path);
        if (!passed) return std::unexpected(std::move(passed.error()));
        if (*passed) {
          matched = true;
          break;
        }
      }
      if (!matched) return fail(path, "no_allowed_schema_matched");
    }
    if (const Json* one = keyword(schema, "oneOf"); one != nullptr && one->is_array()) {
      std::size_t passing = 0;
      for (const Json& branch : *one) {
        auto passed = passes(value, branch, path);
        if (!passed) return std::unexpected(std::move(passed.error()));
        passing += *passed ? 1 : 0;
      }
      if (passing != 1) return fail(path, "exclusive_schema_mismatch");
    }
    if (const Json* forbidden = keyword(schema, "not"); forbidden != nullptr) {
      auto passed = passes(value, *forbidden, path);
      if (!passed) return std::unexpected(std::move(passed.error()));
      if (*passed) return fail(path, "forbidden_schema_matched");
    }
    if (const Json* condition = keyword(schema, "if"); condition != nullptr) {
      auto passed = passes(value, *condition, path);
      if (!passed) return std::unexpected(std::move(passed.error()));
      const Json* chosen = keyword(schema, *passed ? "then" : "else");
      if (chosen != nullptr) return validate(value, *chosen, path);
    }
    return {};
  }

  ToolProposalStatus validate_object(const Json& value, const Json& schema,
                                     const std::string& path) {
    if (!value.is_object()) return fail(path, "object_required");
    const Json* properties = keyword(schema, "properties");
    const Json empty = Json::object();
    const Json& table = properties != nullptr && properties->is_object() ? *properties : empty;
    if (const Json* additional = keyword(schema, "additionalProperties");
        additional != nullptr && additional->is_boolean() && !additional->get<bool>()) {
      for (const auto& [name, _] : value.items()) {
        if (!table.contains(name)) return fail(child_schema_path(path, name), "unknown_field");
      }
    }
    if (const Json* required = keyword(schema, "required");
        required != nullptr && required->is_array()) {
      for (const Json& name : *required) {
        if (name.is_string() && !value.contains(name.get_ref<const std::string&>())) {
          return fail(child_schema_path(path, name.get_ref<const std::string&>()),
                      "required_field_missing");
        }
      }
    }
    for (const auto& [name, member] : value.items()) {
      const auto property = table.find(name);
      if (property == table.end()) continue;
      if (auto checked = validate(member, *property, child_schema_path(path, name)); !checked) {
        return checked;
      }
    }
    return {};
  }

  ToolProposalStatus validate_array(const Json& value, const Json& schema,
                                    const std::string& path) {
    if (!value.is_array()) return fail(path, "array_required");
    const auto& elements = value.get_ref<const Json::array_t&>();
    if (const auto low = count_bound(keyword(schema, "minItems")); low && elements.size() < *low) {
      return fail(path, "array_length_out_of_bounds");
    }
    if (const auto high = count_bound(keyword(schema, "maxItems"));
        high && elements.size() > *high) {
      return fail(path, "array_length_out_of_bounds");
    }
    if (const Json* unique = keyword(schema, "uniqueItems");
        unique != nullptr && unique->is_boolean() && unique->get<bool>() &&
        remote_connectors::schema::has_duplicate_items(elements)) {
      return fail(path, "array_items_not_unique");
    }
    const Json* items = keyword(schema, "items");
    if (items == nullptr) return {};
    for (std::size_t index = 0; index < elements.size(); ++index) {
      if (auto checked =
              validate(elements[index], *items, path + "[" + std::to_string(index) + "]");
          !checked) {
        return checked;
      }
    }
    return {};
  }

  ToolProposalStatus validate_string(const Json& value, const Json& schema,
                                     const std::string& path) {
    if (!value.is_string()) return fail(path, "string_required");
    const auto& text = value.get_ref<const std::string&>();
    const std::size_t length = foundation::count_scalar_values(text);
    if (const auto low = count_bound(keyword(schema, "minLength")); low && length < *low) {
      return fail(path, "string_length_out_of_bounds");
    }
    if (const auto high = count_bound(keyword(schema, "maxLength")); high && length > *high) {
      return fail(path, "string_length_out_of_bounds");
    }
    const Json* pattern = keyword(schema, "pattern");
    if (pattern == nullptr || !pattern->is_string()) return {};
    auto cached = patterns_.find(pattern);
    if (cached == patterns_.end()) {
      cached =
          patterns_.emplace(pattern, CompiledPattern::compile(pattern->get<std::string>())).first;
    }
    // A pattern that does not compile is a fault of our own schema: nothing can match it.
    if (!cached->second) return fail(path, "string_pattern_mismatch");
    switch (cached->second->match(text, pattern_budget_)) {
      case PatternMatch::matched: return {};
      case PatternMatch::not_matched: return fail(path, "string_pattern_mismatch");
      case PatternMatch::limit_exceeded: break;
    }
    limit_exceeded_ = true;
    return fail(path, "string_pattern_limit");
  }

  ToolProposalStatus validate_integer(const Json& value, const Json& schema,
                                      const std::string& path) {
    if (!is_signed_integer(value)) return fail(path, "integer_required");
    const std::int64_t number = value.get<std::int64_t>();
    const Json* minimum = keyword(schema, "minimum");
    if (minimum != nullptr && is_signed_integer(*minimum) &&
        number < minimum->get<std::int64_t>()) {
      return fail(path, "integer_out_of_bounds");
    }
    const Json* maximum = keyword(schema, "maximum");
    if (maximum != nullptr && is_signed_integer(*maximum) &&
        number > maximum->get<std::int64_t>()) {
      return fail(path, "integer_out_of_bounds");
    }
    if (!within_exclusive_bounds(value, schema)) return fail(path, "integer_out_of_bounds");
    return {};
  }

  ToolProposalStatus validate_number(const Json& value, const Json& schema,
                                     const std::string& path) {
    if (!value.is_number()) return fail(path, "number_required");
    const Json* minimum = keyword(schema, "minimum");
    if (minimum != nullptr && minimum->is_number() && compare_json_numbers(value, *minimum) < 0) {
      return fail(path, "number_out_of_bounds");
    }
    const Json* maximum = keyword(schema, "maximum");
    if (maximum != nullptr && maximum->is_number() && compare_json_numbers(value, *maximum) > 0) {
      return fail(path, "number_out_of_bounds");
    }
    if (!within_exclusive_bounds(value, schema)) return fail(path, "number_out_of_bounds");
    return {};
  }

  static bool within_exclusive_bounds(const Json& value, const Json& schema) {
    const Json* above = keyword(schema, "exclusiveMinimum");
    if (above != nullptr && above->is_number() && !(compare_json_numbers(value, *above) > 0)) {
      return false;
    }
    const Json* below = keyword(schema, "exclusiveMaximum");
    return below == nullptr || !below->is_number() || compare_json_numbers(value, *below) < 0;
  }

  std::unexpected<ToolProposalError> fail(std::string_view path, std::string_view reason) const {
    return std::unexpected(schema_argument_error(path, reason, detailed_));
  }

  bool detailed_;
  std::unordered_map<const Json*, std::optional<CompiledPattern>> patterns_;
  PatternBudget pattern_budget_;  // shared by every match of one validation
  bool limit_exceeded_ = false;   // once set, every check above unwinds with the refusal
};

}  // namespace

ToolProposalStatus validate_schema_value_at(const Json& value, const Json& schema,
                                            std::string_view path, bool detailed) {
  try {
    return ArgumentValidator(detailed).validate(value, schema, std::string(path));
  } catch (...) {
    // Only running out of memory can throw here; the arguments are refused, never admitted.
    return std::unexpected(ToolProposalError::invalid_arguments());
  }
}

ToolProposalStatus validate_object_schema(const Json& value, const Json& schema) {
  const bool detailed = schema.is_object() && schema.contains("properties") &&
                        schema["properties"].is_object() &&
                        schema["properties"].contains("sourceBackedDocument");
  return validate_schema_value_at(value, schema, "$", detailed);
}

std::string child_schema_path(std::string_view parent, std::string_view name) {
  std::string path(parent);
  path += '.';
  if (is_plain_path_name(name)) {
    path += name;
  } else {
    path += foundation::privacy_safe_diagnostic_field_name(name);
  }
  return path;
}

ToolProposalError schema_argument_error(std::string_view path, std::string_view reason,
                                        bool detailed) {
  if (!detailed) return ToolProposalError::invalid_arguments();
  return ToolProposalError::invalid_arguments_at(std::string(path), reason);
}

}  // namespace vask::turns::tool_proposals
