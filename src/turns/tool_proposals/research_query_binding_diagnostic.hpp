// Why a research plan's query bindings are wrong, as one fixed code that quotes nothing of the
// plan; attached to a refused plan's semantic report.
#pragma once

#include <string_view>

#include "execution/web/planner/research_plan.hpp"

namespace vask::turns::tool_proposals {

// The first that applies: "empty_or_duplicate_query_binding",
// "query_references_unknown_proposition", "duplicate_normalized_candidate_query_text",
// "candidate_query_duplicates_baseline_query_text", "required_proposition_has_no_query",
// "proposition_query_count_below_domain_requirement", else "unclassified_query_binding_failure".
std::string_view research_query_binding_diagnostic(
    const execution::web::planner::ResearchPlan& plan);

}  // namespace vask::turns::tool_proposals
