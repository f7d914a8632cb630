// Whether a JSON value is an acceptable schema of the connector subset: objects at every level,
// within the bounds of schema_bounds.hpp, using only these keywords in these forms (other members
// are accepted and ignored): `type`, `properties`, `required`, `items`, `additionalProperties`,
// `oneOf`, `anyOf`, `allOf`, `not`, `if`, `then`, `else`, `pattern`; and, in any form, `const`,
// `enum`, `minimum`, `maximum`, `exclusiveMinimum`, `exclusiveMaximum`, `minLength`, `maxLength`,
// `minItems`, `maxItems`, `minProperties`, `maxProperties`, `uniqueItems`.
#pragma once

#include "foundation/json.hpp"
#include "remote_connectors/schema/schema_errors.hpp"

namespace vask::remote_connectors::schema {

// Success, or the first problem found, in this order:
//  1. the schema as compact JSON: a string or key that is not valid UTF-8 gives
//     remote_schema_invalid "schema could not be serialized"; more than kMaxSchemaBytes gives
//     remote_schema_too_large "schema exceeds the remote catalog limit";
//  2. each schema object from the root (depth 0), its checks in this order, every error
//     remote_schema_invalid:
//     - deeper than kMaxSchemaDepth: "schema nesting exceeds the remote catalog limit";
//     - not an object: "schema node must be an object";
//     - `type` neither a type name nor a non-empty array of type names ("null", "boolean",
//       "integer", "number", "string", "array", "object"): "schema type is unsupported";
//     - `properties` not an object: "schema properties must be an object"; then per member in
//       order, a name of 0 or more than kMaxPropertyNameBytes bytes or with a control character:
//       "schema property name is invalid", else the member's schema one level deeper;
//     - `required` not an array: "schema required field must be an array"; a non-string entry:
//       "schema required entry must be a string"; a repeated one: "schema required entries must be
//       unique";
//     - `items` one level deeper;
//     - `additionalProperties` neither a boolean nor an object: "additionalProperties must be a
//       boolean or schema"; an object one level deeper;
//     - `oneOf`, `anyOf`, `allOf` in turn: not an array: "<keyword> must be an array"; no branch or
//       more than kMaxBranches: "<keyword> has an invalid branch count"; each branch one level
//       deeper;
//     - `not`, `if`, `then`, `else` in turn, one level deeper;
//     - `pattern` not a string that compiles (pattern_matcher.hpp): "schema pattern is invalid".
// Pure: safe from any thread; never throws (running out of memory gives "schema could not be
// serialized").
SchemaStatus validate_schema_definition(const foundation::Json& schema);

}  // namespace vask::remote_connectors::schema
