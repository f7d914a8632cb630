// Reading a `web.public.research` proposal into one research plan in normal form: peel the
// argument and plan wrappers, expand a compact plan (the form the model is shown) into the full
// plan JSON, default the schema version, settle the trusted-fact references, then read, normalise
// and check the plan. Every refusal is InvalidResearchPlan with a fixed stage word and no value
// of the plan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/web/planner/research_plan.hpp"
#include "foundation/clock.hpp"
#include "foundation/json.hpp"
#include "routing/contracts.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::tool_proposals {

// The as-of date of a compact plan: the UTC calendar day of `unix_ms` as YYYY-MM-DD. The caller
// reads its clock once per turn.
std::string research_as_of_date(std::int64_t unix_ms);

// The plan object that `object` wraps under `plan` or `researchPlan` (a copy), or nothing when it
// has neither. Errors: InvalidArguments when it has both, has other members beside its wrapper
// key, or wraps a value that is not an object.
ToolProposalResult<std::optional<foundation::Json>> single_research_plan_wrapper(
    const foundation::Json& object);

// The full plan JSON of a compact plan: objective, mode, optional candidate count and comparison
// policy, propositions named by key, queries naming those keys. Queries become q_001, q_002, ...
// and the plan id is "research_" with 32 hexadecimal digits of the digest of the objective, mode,
// propositions and queries. Errors: InvalidArguments (the caller reports the stage).
ToolProposalResult<foundation::Json> expand_compact_research_plan(const foundation::Json& compact,
                                                                  std::string_view as_of_date);

struct PreparedResearchPlan {
  foundation::Json plan;        // the full plan JSON, ready for the plan reader
  std::string shape_signature;  // research_plan_shape_signature of `plan`, compact text
};

// Prepares the arguments of a research `proposal`: argument wrappers and nested plan wrappers
// peeled, a compact plan expanded, `schemaVersion` 1 added when the plan names none,
// `trusted_fact_refs` moved to `trustedFactRefs` (an empty list when absent). Errors:
// InvalidResearchPlan with the stage "argument_wrapper", "plan_wrapper", "plan_object",
// "compact_plan_expansion" or "trusted_fact_shape", without a shape.
ToolProposalResult<PreparedResearchPlan> prepare_research_plan_json(
    const CapabilityToolProposal& proposal, std::string_view as_of_date);

// The plan of a research `proposal` in normal form (the query-coverage repair form when
// `query_coverage_repair`), dated by `clock` (UTC). A plan may cite only the facts of the
// "trusted-facts:v1" section of `sections`. Errors: those of prepare_research_plan_json, then
// InvalidResearchPlan with the stage "plan_decode" (shape: the plan's shape signature),
// "plan_semantics" (shape: {semanticError, semanticDetail, planShape}, the detail being the
// query-binding code for a binding error, else null), "query_binding_canonicalization" (the
// normal form changed the queries beyond sorting their proposition ids) or
// "trusted_fact_authority".
ToolProposalResult<execution::web::planner::ResearchPlan> decode_and_normalize_research_plan(
    const CapabilityToolProposal& proposal, const std::vector<routing::ContextSegment>& sections,
    bool query_coverage_repair, const foundation::Clock& clock);

}  // namespace vask::turns::tool_proposals
