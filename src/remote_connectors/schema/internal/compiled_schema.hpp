// A schema that passed the definition check, with each schema object's keywords looked up once,
// its property table indexed and its pattern compiled, so that checking a large value does not
// search the schema's members again for every element.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "foundation/json.hpp"
#include "remote_connectors/schema/pattern_matcher.hpp"
#include "remote_connectors/schema/schema_errors.hpp"

namespace vask::remote_connectors::schema {

// The keywords of one schema object; each pointer is null when the keyword is absent and points
// into the borrowed schema otherwise. Forms are as the definition check left them: `properties`
// an object, `additionalProperties` a boolean or an object, the branch lists arrays of objects,
// `not`, `if`, `then`, `else` and `items` objects; the others any value.
struct SchemaNode {
  const foundation::Json* type = nullptr;
  const foundation::Json* properties = nullptr;
  const foundation::Json* required = nullptr;
  const foundation::Json* items = nullptr;
  const foundation::Json* additional_properties = nullptr;
  const foundation::Json* one_of = nullptr;
  const foundation::Json* any_of = nullptr;
  const foundation::Json* all_of = nullptr;
  const foundation::Json* not_schema = nullptr;
  const foundation::Json* if_schema = nullptr;
  const foundation::Json* then_schema = nullptr;
  const foundation::Json* else_schema = nullptr;
  const foundation::Json* const_value = nullptr;
  const foundation::Json* enum_values = nullptr;
  const foundation::Json* minimum = nullptr;
  const foundation::Json* maximum = nullptr;
  const foundation::Json* exclusive_minimum = nullptr;
  const foundation::Json* exclusive_maximum = nullptr;
  const foundation::Json* min_length = nullptr;
  const foundation::Json* max_length = nullptr;
  const foundation::Json* min_items = nullptr;
  const foundation::Json* max_items = nullptr;
  const foundation::Json* min_properties = nullptr;
  const foundation::Json* max_properties = nullptr;
  const foundation::Json* unique_items = nullptr;
  std::unordered_map<std::string_view, const foundation::Json*> property_schemas;
  std::optional<CompiledPattern> pattern;
};

// The nodes of one schema, which must outlive it and stay unchanged while it is used.
class CompiledSchema {
 public:
  // The node of `schema`, which must be the root or a schema object below it.
  const SchemaNode& node(const foundation::Json& schema) const { return nodes_.at(&schema); }

 private:
  friend class SchemaCompiler;
  std::unordered_map<const foundation::Json*, SchemaNode> nodes_;
};

// The definition check of validate_schema_definition (schema_definition.hpp), keeping what it
// found on success.
std::expected<CompiledSchema, RemoteConnectorError> compile_schema(const foundation::Json& schema);

}  // namespace vask::remote_connectors::schema
