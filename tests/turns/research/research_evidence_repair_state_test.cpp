#include "turns/research/research_evidence_repair_state.hpp"

#include <gtest/gtest.h>

#include "execution/web/planner/plan_fixture.hpp"

namespace vask::turns::runtime {
namespace {

namespace planner = execution::web::planner;
using foundation::Json;

planner::ResearchPlan plan_with_queries(std::size_t count) {
  planner::ResearchPlan plan = planner::fixtures::comparison_plan();
  plan.queries.resize(count, plan.queries.front());
  return plan;
}

TEST(ResearchEvidenceRepairState, RequestsOneRoundOnlyAfterAnEligibleFirstExecution) {
  ResearchEvidenceRepairState forty;
  EXPECT_FALSE(forty.record_success(plan_with_queries(40), Json{{"first", true}}, true));
  EXPECT_TRUE(forty.accepted_plan.has_value());

  ResearchEvidenceRepairState state;
  EXPECT_TRUE(state.record_success(plan_with_queries(39), Json{{"first", true}}, true));
  EXPECT_FALSE(state.record_success(plan_with_queries(2), Json{{"second", true}}, true));
  EXPECT_EQ(state.successful_executions, 2u);
  EXPECT_EQ(state.accepted_plan->queries.size(), 39u);
  EXPECT_EQ(*state.accepted_projection, Json({{"first", true}}));

  ResearchEvidenceRepairState ineligible;
  EXPECT_FALSE(ineligible.record_success(plan_with_queries(2), Json::object(), false));
  ResearchEvidenceRepairState attempted;
  attempted.repair_attempted = true;
  EXPECT_FALSE(attempted.record_success(plan_with_queries(2), Json::object(), true));
}

}  // namespace
}  // namespace vask::turns::runtime
