// The structured-output side of local completions that needs no model: projecting an
// authoritative JSON Schema into one the grammar can compile (recording every bound it removes),
// the compatibility check, the failure details, the path of the first unfinished value in a cut
// JSON output, and one component of a contract text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "inference/contracts/structured_output_records.hpp"
#include "inference/contracts/worker_error.hpp"

namespace vask::inference::worker {

// A maxLength, maxItems or maxProperties bound of this or more is removed by the projection and
// makes an unprojected schema incompatible.
inline constexpr std::uint64_t kGrammarRepetitionLimit = 2000;
inline constexpr std::size_t kKeptRelaxations = 64;
// At most this many white-space characters in a row where the JSON grammar allows white space.
inline constexpr std::uint32_t kMaxWhiteSpaceRun = 16;

// Names the grammar engine: the JSON-Schema-to-GBNF converter and grammar sampler of the pinned
// llama.cpp release.
std::string_view grammar_backend_identity();

struct GrammarProjectionSchema {
  std::string projected_schema;  // compact JSON
  std::string authoritative_schema_sha256;
  std::string grammar_projection_sha256;
  std::string stripped_constraint_digest;
  std::vector<contracts::StructuredOutputConstraintRelaxation> stripped_constraints;  // first 64
  std::uint32_t grammar_projection_bytes = 0;
  std::uint32_t stripped_constraint_count = 0;

  contracts::StructuredOutputProjectionDiagnostics diagnostics() const;
};

// Parses `schema_text` keeping member order, removes every bound too large for a grammar (and
// every boolean uniqueItems), sorts the relaxations by schema path then keyword, and writes the
// rest compactly. Errors: schema_conversion_failed (stage schema_projection or
// schema_projection_receipt) with a detail of digests and sizes, never schema text.
std::expected<GrammarProjectionSchema, GemmaWorkerError> project_json_schema_for_local_grammar(
    std::string_view schema_text);

// Removes, in place and recursively, the bounds described above; `schema_path` names `value`
// ("$" for the root, then "/" and RFC 6901-escaped member names or array indexes). A removed
// member's place is taken by the object's last member.
void remove_incompatible_grammar_constraints(
    foundation::Json& value, const std::string& schema_path,
    std::vector<contracts::StructuredOutputConstraintRelaxation>& relaxations);

// The largest non-negative integer held by a maxItems, maxProperties or maxLength member
// anywhere in `value`; 0 when there is none.
std::uint64_t largest_bounded_repetition(const foundation::Json& value);

// The largest bounded repetition of `schema_text`. Errors: schema_conversion_failed when it does
// not parse, structured_output_incompatible when a bound reaches kGrammarRepetitionLimit (stage
// compatibility_preflight).
std::expected<std::uint64_t, GemmaWorkerError> analyze_grammar_compatibility(
    std::string_view schema_text);

// The error of a failed projection or compatibility check, whose detail is
// "schema_sha256=… schema_bytes=… grammar_bytes=0 largest_bounded_repetition=… backend=… stage=…".
GemmaWorkerError structured_output_failure(std::string_view stage, std::string_view schema_text,
                                           std::uint64_t largest, bool conversion_failure);

// The value path ("$", "$.name", "$.[property]", "$[3]", …) of the first value that `output`
// leaves unfinished. Member names enter a path only when they are plain identifiers.
std::string unfinished_json_value_path(std::string_view output);

// The value at RFC 6901 `pointer` in the JSON `contract_text`, written compactly; nothing when
// there is no text, it is not JSON, or the pointer leads nowhere.
std::optional<std::string> serialized_contract_component(
    const std::optional<std::string_view>& contract_text, std::string_view pointer);

}  // namespace vask::inference::worker
