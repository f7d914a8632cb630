// The definition check. It walks the schema once and, on success, leaves the compiled schema that
// the value check uses (internal/compiled_schema.hpp).
#include "remote_connectors/schema/schema_definition.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"
#include "remote_connectors/schema/internal/compiled_schema.hpp"
#include "remote_connectors/schema/schema_bounds.hpp"

namespace vask::remote_connectors::schema {

using foundation::Json;

namespace {

std::unexpected<RemoteConnectorError> schema_error(std::string_view diagnostic) {
  return std::unexpected(RemoteConnectorError::create(kRemoteSchemaInvalid, diagnostic));
}

bool allowed_type(const Json& name) {
  static constexpr std::array<std::string_view, 7> kTypeNames = {
      "null", "boolean", "integer", "number", "string", "array", "object"};
  return name.is_string() &&
         std::ranges::find(kTypeNames, name.get_ref<const std::string&>()) != kTypeNames.end();
}

bool valid_type_keyword(const Json& type) {
  if (type.is_array()) return !type.empty() && std::ranges::all_of(type, allowed_type);
  return allowed_type(type);
}

bool valid_property_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxPropertyNameBytes &&
         !foundation::has_control_character(name);
}

using KeywordSlot = const Json* SchemaNode::*;

constexpr std::array<std::pair<std::string_view, KeywordSlot>, 25> kKeywordSlots = {{
    {"type", &SchemaNode::type},
    {"properties", &SchemaNode::properties},
    {"required", &SchemaNode::required},
    {"items", &SchemaNode::items},
    {"additionalProperties", &SchemaNode::additional_properties},
    {"oneOf", &SchemaNode::one_of},
    {"anyOf", &SchemaNode::any_of},
    {"allOf", &SchemaNode::all_of},
    {"not", &SchemaNode::not_schema},
    {"if", &SchemaNode::if_schema},
    {"then", &SchemaNode::then_schema},
    {"else", &SchemaNode::else_schema},
    {"const", &SchemaNode::const_value},
    {"enum", &SchemaNode::enum_values},
    {"minimum", &SchemaNode::minimum},
    {"maximum", &SchemaNode::maximum},
    {"exclusiveMinimum", &SchemaNode::exclusive_minimum},
    {"exclusiveMaximum", &SchemaNode::exclusive_maximum},
    {"minLength", &SchemaNode::min_length},
    {"maxLength", &SchemaNode::max_length},
    {"minItems", &SchemaNode::min_items},
    {"maxItems", &SchemaNode::max_items},
    {"minProperties", &SchemaNode::min_properties},
    {"maxProperties", &SchemaNode::max_properties},
    {"uniqueItems", &SchemaNode::unique_items},
}};

// The node of a schema object with its keywords found; `pattern` is returned beside it because it
// is kept compiled, not as JSON.
SchemaNode keywords_of(const Json::object_t& object, const Json*& pattern) {
  SchemaNode node;
  pattern = nullptr;
  for (const auto& [key, value] : object) {
    if (key == "pattern") {
      pattern = &value;
      continue;
    }
    const auto slot = std::ranges::find(kKeywordSlots, std::string_view(key),
                                        &std::pair<std::string_view, KeywordSlot>::first);
    if (slot != kKeywordSlots.end()) node.*(slot->second) = &value;
  }
  return node;
}

}  // namespace

class SchemaCompiler {
 public:
  SchemaStatus validate_schema_node(const Json& schema, std::size_t depth) {
    if (depth > kMaxSchemaDepth) {
      return schema_error("schema nesting exceeds the remote catalog limit");
    }
    if (!schema.is_object()) return schema_error("schema node must be an object");
    const Json* pattern = nullptr;
    SchemaNode node = keywords_of(schema.get_ref<const Json::object_t&>(), pattern);

    if (node.type != nullptr && !valid_type_keyword(*node.type)) {
      return schema_error("schema type is unsupported");
    }
    if (node.properties != nullptr) {
      if (!node.properties->is_object()) return schema_error("schema properties must be an object");
      for (const auto& [name, property] : node.properties->get_ref<const Json::object_t&>()) {
        if (!valid_property_name(name)) return schema_error("schema property name is invalid");
        if (auto valid = validate_schema_node(property, depth + 1); !valid) return valid;
        node.property_schemas.emplace(name, &property);
      }
    }
    if (node.required != nullptr) {
      if (auto valid = validate_required(*node.required); !valid) return valid;
    }
    if (auto valid = validate_child(node.items, depth); !valid) return valid;
    if (node.additional_properties != nullptr && !node.additional_properties->is_boolean()) {
      if (!node.additional_properties->is_object()) {
        return schema_error("additionalProperties must be a boolean or schema");
      }
      if (auto valid = validate_child(node.additional_properties, depth); !valid) return valid;
    }
    for (const auto& [keyword, branches] :
         {std::pair{"oneOf", node.one_of}, std::pair{"anyOf", node.any_of},
          std::pair{"allOf", node.all_of}}) {
      if (auto valid = validate_branches(keyword, branches, depth); !valid) return valid;
    }
    for (const Json* child :
         {node.not_schema, node.if_schema, node.then_schema, node.else_schema}) {
      if (auto valid = validate_child(child, depth); !valid) return valid;
    }
    if (pattern != nullptr) {
      if (!pattern->is_string()) return schema_error("schema pattern is invalid");
      node.pattern = CompiledPattern::compile(pattern->get_ref<const std::string&>());
      if (!node.pattern) return schema_error("schema pattern is invalid");
    }
    compiled_.nodes_.emplace(&schema, std::move(node));
    return {};
  }

  CompiledSchema take() && { return std::move(compiled_); }

 private:
  // A keyword holding one schema, checked one level deeper when present.
  SchemaStatus validate_child(const Json* child, std::size_t depth) {
    if (child == nullptr) return {};
    return validate_schema_node(*child, depth + 1);
  }

  SchemaStatus validate_branches(std::string_view keyword, const Json* branches,
                                 std::size_t depth) {
    if (branches == nullptr) return {};
    if (!branches->is_array()) return schema_error(std::string(keyword) + " must be an array");
    if (branches->empty() || branches->size() > kMaxBranches) {
      return schema_error(std::string(keyword) + " has an invalid branch count");
    }
    for (const Json& branch : *branches) {
      if (auto valid = validate_schema_node(branch, depth + 1); !valid) return valid;
    }
    return {};
  }

  static SchemaStatus validate_required(const Json& required) {
    if (!required.is_array()) return schema_error("schema required field must be an array");
    std::unordered_set<std::string_view> seen;
    for (const Json& entry : required) {
      if (!entry.is_string()) return schema_error("schema required entry must be a string");
      if (!seen.insert(entry.get_ref<const std::string&>()).second) {
        return schema_error("schema required entries must be unique");
      }
    }
    return {};
  }

  CompiledSchema compiled_;
};

std::expected<CompiledSchema, RemoteConnectorError> compile_schema(const Json& schema) {
  try {
    const std::string text = foundation::write_compact_json(schema);
    if (!foundation::is_valid_utf8(text)) return schema_error("schema could not be serialized");
    if (text.size() > kMaxSchemaBytes) {
      return std::unexpected(RemoteConnectorError::create(
          kRemoteSchemaTooLarge, "schema exceeds the remote catalog limit"));
    }
    SchemaCompiler compiler;
    if (auto valid = compiler.validate_schema_node(schema, 0); !valid) {
      return std::unexpected(std::move(valid.error()));
    }
    return std::move(compiler).take();
  } catch (...) {
    // Only running out of memory can throw here.
    return schema_error("schema could not be serialized");
  }
}

SchemaStatus validate_schema_definition(const Json& schema) {
  auto compiled = compile_schema(schema);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  return {};
}

}  // namespace vask::remote_connectors::schema
