// The checks the workflow compiler applies to a proposal's texts, pauses and dependencies, and
// what it derives from a capability's argument schema. Pure functions of their inputs.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "workflow/compiler/workflow_compile_error.hpp"
#include "workflow/contracts/proposal_records.hpp"

namespace vask::workflow::compiler {

inline constexpr std::size_t kMaxSteps = 64;
inline constexpr std::size_t kMaxStepIdBytes = 80;
inline constexpr std::size_t kMaxCapabilityIdBytes = 160;
inline constexpr std::size_t kMaxDependencies = 16;
inline constexpr std::size_t kMaxMissingFields = 16;
inline constexpr std::size_t kMaxRequiredFieldDepth = 16;

// 1 to `max_bytes` bytes of ASCII letters, digits, "-", ".", "/", ":" and "_".
// Error: IdentifierInvalid carrying the whole text.
CompileStatus validate_machine_id(std::string_view text, std::size_t max_bytes);

// The text, trimmed of white space at both ends, has `min` to `max` characters, and the untrimmed
// text holds no control character (U+0000-U+001F, U+007F-U+009F). Error: DisplayTextInvalid.
CompileStatus validate_display_text(std::string_view text, std::size_t min, std::size_t max);

// The execution order: waves of steps whose dependencies are all placed, ascending step
// identifier (byte order) within a wave. Requires: identifiers unique, dependencies name steps.
// Error: GraphCycle when some steps can never be placed.
CompileResult<std::vector<std::string>> topological_order(
    const std::vector<contracts::WorkflowStepProposal>& steps);

// Whether an empty object fails `schema`.
bool schema_requires_arguments(const foundation::Json& schema);

// Adds the names that "required" lists at the top of `schema` and in its "anyOf", "oneOf" and
// "allOf" branches (not inside "properties"), down to kMaxRequiredFieldDepth.
void collect_required_argument_fields(const foundation::Json& schema, std::set<std::string>& names,
                                      std::size_t depth);

// A pause's missing fields: 1 to 16 distinct machine identifiers of at most 160 bytes; for
// "missing_information" the capability's schema must require arguments and every name must be a
// required argument name. Errors: PauseUnbound, IdentifierInvalid.
CompileStatus validate_pause(contracts::WorkflowPauseReason reason,
                             const std::vector<std::string>& missing_fields,
                             const routing::CapabilityDescriptor& descriptor);

// The schema shown to the model for a capability: a copy of `schema`, without the three
// observation-binding fields ("observationId", "pageGeneration", "reference") for a computer
// mutation, which the compiled step always waits for.
foundation::Json workflow_model_arguments_schema(std::string_view capability_id,
                                                 const foundation::Json& schema);

// The goal an accepted capability is bound to: the first proposed entry for it, else the
// decision's first goal; nothing when the decision has neither.
std::optional<std::string> bound_goal(const routing::TurnDecision& decision,
                                      std::string_view capability_id);

}  // namespace vask::workflow::compiler
