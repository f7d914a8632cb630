// What a research turn remembers of its public research executions: the first plan and
// projection, how many executions succeeded, and whether the single repair round is requested or
// used. One per turn, held under the step loop's lock.
#pragma once

#include <cstdint>
#include <optional>

#include "execution/web/planner/research_plan.hpp"
#include "foundation/json.hpp"

namespace vask::turns::runtime {

inline constexpr std::size_t kRepairEligibleQueryLimit = 40;

struct ResearchEvidenceRepairState {
  std::optional<execution::web::planner::ResearchPlan> accepted_plan;
  std::optional<foundation::Json> accepted_projection;
  std::uint64_t successful_executions = 0;  // saturating
  bool repair_requested = false;
  bool repair_attempted = false;

  // Counts one successful execution; the first plan and projection are kept. A repair round is
  // requested only for a repair-eligible first execution of a plan under 40 queries whose repair
  // was not attempted. Returns whether one is now requested.
  bool record_success(const execution::web::planner::ResearchPlan& plan,
                      const foundation::Json& projection, bool repair_eligible);
};

}  // namespace vask::turns::runtime
