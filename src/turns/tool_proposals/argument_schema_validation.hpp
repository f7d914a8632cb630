// Checks a proposal's arguments against the program's own argument schema, keyword by keyword in
// a fixed order, stopping at the first failure. The schema comparisons (number order, count
// bounds, uniqueness) and the pattern matcher are those of remote_connectors/schema.
//
// Paths start at "$"; a member adds "." and its name (made privacy-safe unless it is at most 64
// ASCII letters, digits, "_" or "-"), an element adds "[index]". With the detailed flag a failure
// is InvalidArgumentsAt (path and reason), otherwise the bare InvalidArguments.
//
// Order against one schema object (a schema of any other kind accepts every value):
//   const, enum                          value_not_allowed
//   allOf (first failure unchanged), anyOf no_allowed_schema_matched, oneOf
//   exclusive_schema_mismatch, not forbidden_schema_matched, if then its then or else (their
//   failures unchanged)
//   type: a name, or a list of names of which the first the value has applies (else the first)
//   object keywords, when the type is "object" or the schema has `properties`, `required` or
//   `additionalProperties` (unless a listed type other than "object" fits the value):
//   object_required, unknown_field (additionalProperties false), required_field_missing, then
//   each member with a property schema, in the value's order
//   "array": array_required, array_length_out_of_bounds, array_items_not_unique, then `items`
//   "string": string_required, string_length_out_of_bounds (Unicode scalar values), then
//   `pattern`: string_pattern_mismatch, or string_pattern_limit when the matcher's limits run out
//   or all matches of the validation together exhaust one PatternBudget; string_pattern_limit
//   ends the whole validation, also from inside anyOf, oneOf, not and if
//   "integer": integer_required (a signed 64-bit integer), integer_out_of_bounds (integer
//   `minimum`/`maximum`, any numeric `exclusiveMinimum`/`exclusiveMaximum`)
//   "number": number_required, number_out_of_bounds (the four numeric bounds)
//   "null": null_required; "boolean": boolean_required
#pragma once

#include <string>
#include <string_view>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// Validates `value` against `schema` at `path`. Never throws.
ToolProposalStatus validate_schema_value_at(const foundation::Json& value,
                                            const foundation::Json& schema, std::string_view path,
                                            bool detailed);

// Validates at "$", detailed exactly when `schema` has a top-level property
// `sourceBackedDocument`.
ToolProposalStatus validate_object_schema(const foundation::Json& value,
                                          const foundation::Json& schema);

// `parent` followed by "." and `name` as described above.
std::string child_schema_path(std::string_view parent, std::string_view name);

// InvalidArgumentsAt{path, reason} when `detailed`, else InvalidArguments.
ToolProposalError schema_argument_error(std::string_view path, std::string_view reason,
                                        bool detailed);

}  // namespace vask::turns::tool_proposals
