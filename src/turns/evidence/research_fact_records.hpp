// The trusted records a research fact states, built from a research execution's own records: the
// same builder serves the fact set of a completed turn and the later check of each stored fact
// against its receipt, so the two always agree.
#pragma once

#include <string>
#include <vector>

#include "execution/web/planner/research_evidence.hpp"
#include "execution/web/planner/research_plan.hpp"
#include "routing/facts/research_records.hpp"

namespace vask::turns::evidence {

// The proposition of the plan `plan_id` as a fact states it.
routing::facts::TrustedResearchProposition trusted_research_proposition(
    const std::string& plan_id, const execution::web::planner::ResearchProposition& proposition);

// What the evidence record and its citation state for `proposition_ids`, with the scalar values
// resolved from the record's atoms.
routing::facts::TrustedResearchObservation trusted_research_observation(
    const std::string& plan_id, std::vector<std::string> proposition_ids,
    const execution::web::planner::ResearchEvidenceRecord& evidence,
    const execution::web::planner::ResearchCitation& citation,
    std::vector<routing::facts::TrustedResolvedResearchObservation> resolved);

}  // namespace vask::turns::evidence
