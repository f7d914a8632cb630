// Whether a JSON value satisfies a schema of the connector subset (schema_definition.hpp).
#pragma once

#include "foundation/json.hpp"
#include "remote_connectors/schema/schema_errors.hpp"

namespace vask::remote_connectors::schema {

// Checks `schema` with validate_schema_definition and returns its error unchanged; then checks
// `value` from the root (path "$", depth 0) and returns the first failure as
// remote_arguments_schema_mismatch with the diagnostic "<path>: <message>". Paths grow by "/" and a
// member name (made privacy-safe) or an element index: "$/tags/2".
//
// Against one schema object, at depth d, in this order:
//  - d above kMaxValueDepth: "value nesting exceeds the limit";
//  - `const` not json_equal to the value: "value does not match const";
//  - `enum`, when an array, holding no equal member: "value is not in the allowed enum";
//  - `type` not naming the value's type ("integer": a number without fraction or exponent):
//    "value has the wrong JSON type";
//  - each `allOf` branch at d+1, the first failure unchanged; `anyOf`: "value matches no anyOf
//    branch" unless a branch passes; `oneOf`: "value does not match exactly one oneOf branch"
//    unless exactly one of all branches passes;
//  - `not` passing: "value matches a not schema"; `if` passing: `then`, else `else`, at d+1, their
//    failures unchanged;
//  - numbers: `minimum` "number is below minimum", `maximum` "number exceeds maximum",
//    `exclusiveMinimum` "number is not above exclusiveMinimum", `exclusiveMaximum` "number is not
//    below exclusiveMaximum", each bound only when a number, compared as compare_json_numbers
//    does;
//  - strings: the count of Unicode scalar values against `minLength` "value is below minLength"
//    and `maxLength` "value exceeds maxLength"; then `pattern`: "string does not match pattern",
//    or "string pattern check exceeded its limit" when the matcher's limits run out or all the
//    matches of this call together exhaust one PatternBudget; that refusal ends the whole check,
//    also from inside `anyOf`, `oneOf`, `not` and `if`;
//  - arrays: the element count against `minItems`, `maxItems` (as for strings); `uniqueItems`
//    true and two equal elements: "array items must be unique"; then each element against
//    `items` at d+1;
//  - objects: the member count against `minProperties`, `maxProperties`; the first `required` name
//    (strings only) that is not a member: "required property '<name>' is missing", the name escaped
//    and cut as foundation::quoted_excerpt does; then each member
//    in the value's order at d+1 against its `properties` schema, else an `additionalProperties`
//    schema; `additionalProperties` false: "additional property is not allowed" at the member.
// Count bounds apply only when they are non-negative integers.
// Pure: safe from any thread; never throws.
SchemaStatus validate_value_against_schema(const foundation::Json& value,
                                           const foundation::Json& schema);

}  // namespace vask::remote_connectors::schema
