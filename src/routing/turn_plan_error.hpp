// The one error type of turn plan checks, availability snapshots and execution contexts: a kind
// per broken rule, each with a stable code and the English message it prints. Kinds that carry a
// capability identifier or a writer's message append it to their message.
#pragma once

#include <expected>
#include <string_view>

#include "foundation/error.hpp"

namespace vask::routing {

enum class TurnPlanErrorKind {
  unsupported_schema,
  invalid_turn_id,
  turn_mismatch,
  required_capability_missing,
  reasoning_constraint_mismatch,
  content_model_target_mismatch,
  capability_unavailable,  // carries a capability identifier
  invalid_execution_bindings,
  execution_binding_mismatch,  // carries a capability identifier
  invalid_provider_availability,
  capability_availability_invalid,
  capability_availability_mismatch,
  capability_availability_stale,
  policy_snapshot_mismatch,
  on_device_model_unavailable,
  configured_cloud_policy_denied,
  public_network_policy_denied,
  legacy_locus_evidence_invalid,
  invalid_capabilities,
  invalid_fact_references,
  invalid_evidence_requirements,
  invalid_semantic_postconditions,
  invalid_output_schema,
  office_compiler_invariant,
  office_output_invariant,
  research_output_invariant,
  public_route_invariant,
  legacy_public_route_invalid,
  executable_output_invariant,
  invalid_filename,
  unsupported_office_filename,
  office_filename_invariant,
  explicit_tag_binding_invariant,
  multiple_office_filenames,
  clarification_is_not_accepted,
  missing_capability_postcondition,
  missing_native_evidence_requirement,
  missing_public_evidence_requirement,
  missing_research_evidence_requirement,
  missing_qualified_selection_postcondition,
  missing_office_evidence_requirement,
  serialization,  // carries the writer's message
};

// The error of `kind`: code "turn_plan_" plus the kind's snake_case name, message the kind's
// message followed by `detail` (only the three carrying kinds take one).
foundation::Error turn_plan_error(TurnPlanErrorKind kind, std::string_view detail = {});

// turn_plan_error wrapped for returning from a Result or Status.
inline std::unexpected<foundation::Error> turn_plan_failure(TurnPlanErrorKind kind,
                                                            std::string_view detail = {}) {
  return std::unexpected(turn_plan_error(kind, detail));
}

}  // namespace vask::routing
