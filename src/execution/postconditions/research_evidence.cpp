#include "execution/postconditions/research_evidence.hpp"

#include <string>

namespace vask::execution::postconditions {

PostconditionResult<ResearchPostconditionEvidence> verify_research_output(
    const web::planner::ResearchPlan& plan, const web::planner::ResearchExecutionOutput& output,
    const foundation::Clock& clock) {
  using web::planner::ResearchCompletionStatus;
  if (auto valid = output.validate_against(plan, clock); !valid) {
    return std::unexpected(std::string(web::planner::message_of(valid.error())));
  }
  ResearchPostconditionEvidence evidence;
  evidence.plan_id = plan.plan_id;
  evidence.structural_retrieval_status = output.completion_status;
  for (const web::planner::EvidenceCoverage& entry : output.coverage) {
    if (!entry.required) continue;
    ++evidence.required_proposition_count;
    if (!entry.covered) {
      evidence.structurally_uncovered_required_proposition_ids.push_back(entry.proposition_id);
    }
  }
  evidence.structurally_covered_required_proposition_count =
      evidence.required_proposition_count -
      evidence.structurally_uncovered_required_proposition_ids.size();
  evidence.citation_count = output.citations.size();
  evidence.evidence_insufficient =
      output.completion_status == ResearchCompletionStatus::evidence_insufficient;

  const bool uncovered = !evidence.structurally_uncovered_required_proposition_ids.empty();
  if (evidence.evidence_insufficient != uncovered ||
      output.citations.size() != output.evidence.size()) {
    return std::unexpected(std::string("research postcondition evidence is inconsistent"));
  }
  return evidence;
}

}  // namespace vask::execution::postconditions
