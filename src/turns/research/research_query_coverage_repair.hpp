// The one repair of a research plan whose queries fall short of its propositions' domain
// requirements: a narrow contract asking the model only for the missing query strings of each
// short proposition, and the strict reading of its answer, which may only append queries to the
// frozen plan. The contract carries the frozen plan's digest, so an answer applies only to the
// plan it was written for.
#pragma once

#include <expected>
#include <functional>
#include <string_view>

#include "execution/web/planner/research_plan.hpp"
#include "foundation/clock.hpp"
#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::runtime {

inline constexpr std::string_view kResearchQueryCoverageRepairContract =
    "vask.research_query_coverage_repair.v1";

// The "vask.research_query_coverage_repair.v1" contract for `frozen`: one slot per query coverage
// deficit, the normalised texts of the plan's queries as forbidden texts, no tools, the answer
// schema and five fixed instructions. Errors: "the research plan has no query coverage deficit",
// "the research query coverage repair exceeds plan headroom" (more missing queries than the 40
// a plan may hold leave room for), "the research query coverage proposition is unavailable".
std::expected<foundation::Json, std::string_view> require_research_query_coverage_repair(
    const execution::web::planner::ResearchPlan& frozen);

// True when `repaired` equals `frozen` in every member but its queries, and `frozen`'s queries
// are an unchanged prefix of `repaired`'s.
bool research_plan_preserves_query_coverage_prefix(
    const execution::web::planner::ResearchPlan& frozen,
    const execution::web::planner::ResearchPlan& repaired);

// Parses a proposal envelope's JSON text with the turn's tool-proposal parser.
using ResearchEnvelopeParser =
    std::function<tool_proposals::ToolProposalResult<tool_proposals::CapabilityToolProposalEnvelope>(
        std::string_view envelope_text)>;

// Reads the model's answer to the repair contract of `frozen`: the answered query strings are
// appended as "repair_query_…" queries bound to their slot's proposition, the merged plan must
// keep `frozen` as its prefix and pass the full plan rules (today from `clock`), and the envelope
// proposing it goes through `parse_envelope`. Returns that parsed envelope.
// Errors: InvalidTransportSyntax "research_query_coverage_invalid_transport_syntax" for text that
// is not JSON; InvalidOutput for any other shape fault (wrong members, version, digest, slot
// count or length, an empty or repeated query); InvalidResearchEnrichment
// "research_enrichment_query_stable_identity_mismatch", "research_enrichment_immutable_plan_mutation"
// or "research_enrichment_final_merged_plan_rejection"; the envelope parser's error unchanged.
tool_proposals::ToolProposalResult<tool_proposals::CapabilityToolProposalEnvelope>
parse_research_query_coverage_repair(std::string_view model_text,
                                     const execution::web::planner::ResearchPlan& frozen,
                                     std::string_view turn_id, const foundation::Clock& clock,
                                     const ResearchEnvelopeParser& parse_envelope);

}  // namespace vask::turns::runtime
