#include "execution/postconditions/scheduled_workflow_evidence.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vask::execution::postconditions {
namespace {

ScheduledWorkflowPersistedState plan() {
  ScheduledWorkflowPersistedState state;
  state.workflow_id = "workflow_a";
  state.graph_digest = std::string(64, 'a');
  state.definition_digest = std::string(64, 'b');
  state.context_digest = std::string(64, 'c');
  state.schedule_id = "schedule_x";
  state.routine_id = "routine_x";
  state.source_expression = "every 1 minute";
  state.normalized_expression = "every 1 minute";
  state.timezone = "UTC";
  state.active = true;
  state.next_run_at_ms = 60'000;
  state.operation_digest = std::string(64, 'd');
  return state;
}

// SHA-256 of the canonical text of plan(), computed with Python's json and hashlib.
constexpr const char* kPlanDigest =
    "2f50210b22d5e32a6965fb1b7096459692961c57aba6d723f6b54109483bce3c";

TEST(ScheduledWorkflowEvidenceTest, EqualStatesVerifyUnderTheirCanonicalDigest) {
  auto evidence = verify_scheduled_workflow_state(plan(), plan());
  ASSERT_TRUE(evidence) << evidence.error();
  EXPECT_TRUE(evidence->verified);
  EXPECT_EQ(evidence->expected_digest, kPlanDigest);
  EXPECT_EQ(evidence->observed_digest, kPlanDigest);
  EXPECT_EQ(evidence->verifier_id, "workflows.scheduled.create.postcondition.v1");
}

TEST(ScheduledWorkflowEvidenceTest, AnyDifferingFieldIsUnverifiedEvidence) {
  const std::function<void(ScheduledWorkflowPersistedState&)> edits[] = {
      [](auto& s) { s.next_run_at_ms.reset(); },
      [](auto& s) { s.active = false; },
      [](auto& s) { s.timezone = "Europe/Paris"; },
      [](auto& s) { s.watchdog_condition = workflow::contracts::WatchdogCondition{"p", {}, 1}; },
  };
  for (const auto& edit : edits) {
    ScheduledWorkflowPersistedState observed = plan();
    edit(observed);
    auto evidence = verify_scheduled_workflow_state(plan(), observed);
    ASSERT_TRUE(evidence) << evidence.error();
    EXPECT_FALSE(evidence->verified);
    EXPECT_EQ(evidence->expected_digest, kPlanDigest);
    EXPECT_NE(evidence->observed_digest, kPlanDigest);
  }
}

TEST(ScheduledWorkflowEvidenceTest, StatesEqualByFieldButNotByBytesAreRefused) {
  ScheduledWorkflowPersistedState expected = plan();
  ScheduledWorkflowPersistedState observed = plan();
  expected.watchdog_condition = workflow::contracts::WatchdogCondition{"p", {}, 0.0};
  observed.watchdog_condition = workflow::contracts::WatchdogCondition{"p", {}, -0.0};
  auto evidence = verify_scheduled_workflow_state(expected, observed);
  ASSERT_FALSE(evidence);
  EXPECT_EQ(evidence.error(), "scheduled workflow postcondition evidence is invalid");
}

TEST(ScheduledWorkflowEvidenceTest, EvidenceOutsideItsRulesIsInvalid) {
  const ScheduledWorkflowPostconditionEvidence valid =
      verify_scheduled_workflow_state(plan(), plan()).value();
  const std::function<void(ScheduledWorkflowPostconditionEvidence&)> edits[] = {
      [](auto& e) { e.schema_version = 2; },
      [](auto& e) { e.verifier_id = "workflows.scheduled.create.postcondition.v2"; },
      [](auto& e) { e.observed_digest = std::string(64, 'A'); },
      [](auto& e) { e.verified = false; },
  };
  for (const auto& edit : edits) {
    ScheduledWorkflowPostconditionEvidence evidence = valid;
    edit(evidence);
    EXPECT_FALSE(evidence.validate());
  }
}

}  // namespace
}  // namespace vask::execution::postconditions
