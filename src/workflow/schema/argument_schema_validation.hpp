// Judges a workflow step's arguments against its capability's argument schema: a small subset of
// JSON Schema read straight from the schema value ("type", "properties", "additionalProperties",
// "required", "items", the length and value bounds, "const", "enum", "anyOf", "oneOf", "allOf";
// every other keyword ignored). Pure: no state, no I/O. The first violation ends the walk and is
// named by its JSON path ("$", "$.rows[0].amount"). A malformed schema never ends the walk
// abnormally: where the walk reaches a schema that is not an object, that is UnsupportedSchema.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "foundation/json.hpp"

namespace vask::workflow::schema {

// Arguments whose compact text is longer are refused before the schema is looked at.
inline constexpr std::size_t kMaxArgumentBytes = 1'048'576;
// The deepest sub-schema entered (the root schema is depth 0).
inline constexpr std::size_t kMaxSchemaDepth = 16;

enum class SchemaValidationErrorKind : std::uint8_t {
  BoundedContractExceeded,
  WrongType,
  MissingRequiredField,
  UnsupportedField,
  ConstraintViolated,
  UnsupportedSchema,
};

struct SchemaValidationError {
  SchemaValidationErrorKind kind = SchemaValidationErrorKind::BoundedContractExceeded;
  std::string path;  // empty for BoundedContractExceeded

  // The fixed words of the kind followed by the path, e.g.
  // "workflow argument has the wrong type at $.rows[1]".
  std::string message() const;

  friend bool operator==(const SchemaValidationError&, const SchemaValidationError&) = default;
};

using SchemaValidation = std::expected<void, SchemaValidationError>;

// Success when `arguments` satisfies `schema`; otherwise the first violation.
SchemaValidation validate_schema_bound_arguments(const foundation::Json& schema,
                                                 const foundation::Json& arguments);

}  // namespace vask::workflow::schema
