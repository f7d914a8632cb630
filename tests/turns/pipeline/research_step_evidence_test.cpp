#include "turns/pipeline/research_step_evidence.hpp"

#include <gtest/gtest.h>

#include "autonomous_fixture.hpp"
#include "execution/web/planner/plan_fixture.hpp"
#include "foundation/record.hpp"
#include "turns/research/research_evidence_fixture.hpp"

namespace vask::turns::pipeline {
namespace {

namespace planner = execution::web::planner;
using foundation::Json;

class ResearchStepEvidenceTest : public ::testing::Test, protected testing::AutonomousFixture {
 protected:
  // A plain plan: no candidates and no selection mode.
  static planner::ResearchPlan plain_plan() {
    planner::ResearchPlan plan = planner::fixtures::comparison_plan();
    plan.candidates.clear();
    plan.selection_mode.reset();
    plan.comparison_policy.reset();
    plan.requested_candidate_count.reset();
    return plan;
  }
  static Json arguments(const planner::ResearchPlan& plan) {
    return Json{{"plan", foundation::write_json_value(plan)}};
  }

  AutonomousTurnInputs turn{"turn-7", "compare", logger, completer, slots};
  runtime::research_fixture::PlainRun run;
};

TEST_F(ResearchStepEvidenceTest, BindsTheOneResearchExecutionAndForbidsASecond) {
  auto plan = admit_public_research(turn, arguments(plain_plan()));
  ASSERT_TRUE(plan.has_value()) << plan.error().code;

  const auto adjudicated = bind_public_research_evidence(turn, *plan, run.projection());
  ASSERT_TRUE(adjudicated.has_value()) << adjudicated.error().diagnostic;
  EXPECT_EQ((*adjudicated)["researchDisposition"], "SUPPORTED_ANSWER");
  EXPECT_EQ((*adjudicated)["semanticEvidenceAdjudicated"], true);
  EXPECT_EQ(**slots.projected_research_context.lock(), *adjudicated);
  const Json mapping = ***slots.accepted_research_mapping.lock();
  EXPECT_EQ(mapping["supportedPropositionIds"], Json::array({"p1", "p2"}));
  const auto bound = events_named("turn.research_evidence_bound");
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(bound[0]["fields"]["bindingMode"], "typed_receipt_graph");

  const auto second = admit_public_research(turn, arguments(plain_plan()));
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().code, "turn_research_additional_execution_forbidden");
  EXPECT_EQ(second.error().stage, "tool_proposal");
}

TEST_F(ResearchStepEvidenceTest, RefusesWhatCannotBeAdmittedOrBound) {
  EXPECT_EQ(admit_public_research(turn, Json::object()).error().code, "turn_research_plan_missing");
  EXPECT_EQ(admit_public_research(turn, Json{{"plan", {{"planId", 1}}}}).error().code,
            "turn_research_plan_invalid");

  const auto plan = plain_plan();
  EXPECT_EQ(bind_public_research_evidence(turn, plan, std::nullopt).error().code,
            "turn_research_projection_missing");
  Json altered = run.projection();
  altered["evidenceRecordCount"] = 9;
  const auto capacity = bind_public_research_evidence(turn, plan, altered);
  ASSERT_FALSE(capacity.has_value());
  EXPECT_EQ(capacity.error().code, "research_projection_capacity_exceeded");
  EXPECT_EQ(capacity.error().stage, "synthesis");
  EXPECT_EQ(capacity.error().diagnostic,
            "the research projection selection policy or capacity accounting is invalid");
  // Nothing was recorded, so the research may still run.
  EXPECT_FALSE((**slots.accepted_research_mapping.lock()).has_value());
  EXPECT_TRUE(admit_public_research(turn, arguments(plan)).has_value());
}

}  // namespace
}  // namespace vask::turns::pipeline
