#include "turns/research/research_evidence_repair_state.hpp"

#include <limits>

namespace vask::turns::runtime {

bool ResearchEvidenceRepairState::record_success(
    const execution::web::planner::ResearchPlan& plan, const foundation::Json& projection,
    bool repair_eligible) {
  if (successful_executions < std::numeric_limits<std::uint64_t>::max()) ++successful_executions;
  if (!accepted_plan) accepted_plan = plan;
  if (!accepted_projection) accepted_projection = projection;
  repair_requested = repair_eligible && successful_executions == 1 &&
                     plan.queries.size() < kRepairEligibleQueryLimit && !repair_attempted;
  return repair_requested;
}

}  // namespace vask::turns::runtime
