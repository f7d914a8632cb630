#include "data/workflow_store/run_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "data/workflow_store/definition_store.hpp"
#include "data/workflow_store/run_fixture.hpp"

namespace vask::data::store::workflow_store::workflow_test {
namespace {

struct RunStoreTest : WorkflowStoreTest {
  contracts::WorkflowInstanceRecord start(const contracts::CompiledWorkflowGraph& graph,
                                          std::string_view run_key = "turn:turn_1") {
    EXPECT_TRUE(save_compiled_workflow(*store, graph));
    auto created = create_workflow_instance(*store, graph, run_key);
    EXPECT_TRUE(created) << created.error().text();
    return *created;
  }

  void verify_step(const contracts::CompiledWorkflowGraph& graph, const std::string& instance_id,
                   std::size_t index) {
    verify_effect_step(*store, graph, instance_id, index);
  }

  std::string step_state(const std::string& instance_id, const std::string& step_id) {
    return scalar("SELECT state FROM workflow_step_runs WHERE instance_id='" + instance_id +
                  "' AND step_id='" + step_id + "'");
  }
  std::string run_state(const std::string& instance_id) {
    return scalar("SELECT state FROM workflow_instances WHERE instance_id='" + instance_id + "'");
  }
};

// Two steps that depend on nothing, so either can be reserved first.
contracts::CompiledWorkflowGraph independent_steps() {
  auto graph = effect_graph(2);
  std::get<contracts::CompiledEffectStep>(graph.steps[1]).depends_on.clear();
  return graph;
}

TEST_F(RunStoreTest, CreatingTwiceReplaysAndMaterialisesEachStepKind) {
  const auto graph = mixed_graph();
  const auto first = start(graph);
  EXPECT_FALSE(first.replayed);
  EXPECT_EQ(first.status, contracts::WorkflowInstanceStatus::pending);
  auto again = create_workflow_instance(*store, graph, "turn:turn_1");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->replayed);
  EXPECT_EQ(again->instance_id, first.instance_id);

  auto steps = list_workflow_steps(*store, first.instance_id);
  ASSERT_TRUE(steps) << steps.error().text();
  ASSERT_EQ(steps->size(), 3u);
  EXPECT_EQ(steps->at(0).state, contracts::WorkflowStepState::pending);
  EXPECT_TRUE(steps->at(0).effect.has_value());
  EXPECT_EQ(steps->at(1).state, contracts::WorkflowStepState::pending);
  EXPECT_FALSE(steps->at(1).effect.has_value());
  EXPECT_EQ(steps->at(2).state, contracts::WorkflowStepState::paused);
  EXPECT_EQ(steps->at(2).missing_fields, std::vector<std::string>{"reference"});
  EXPECT_EQ(steps->at(2).ordinal, 2u);
}

TEST_F(RunStoreTest, RunKeysAreBoundedOpaqueIdentifiers) {
  const auto graph = effect_graph(1);
  ASSERT_TRUE(save_compiled_workflow(*store, graph));
  struct Case {
    std::string run_key;
    bool accepted;
  };
  const Case cases[] = {{std::string(200, 'k'), true},
                        {std::string(201, 'k'), false},
                        {"turn key", false},
                        {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run_key.size());
    auto created = create_workflow_instance(*store, graph, c.run_key);
    EXPECT_EQ(created.has_value(), c.accepted);
    if (!created) {
      EXPECT_EQ(created.error().code, "workflow_field_invalid");
    }
  }
}

TEST_F(RunStoreTest, AnUnsavedOrDifferentGraphCannotStartARun) {
  const auto graph = effect_graph(1);
  auto missing = create_workflow_instance(*store, graph, "turn:turn_1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "workflow_definition_missing");
  ASSERT_TRUE(save_compiled_workflow(*store, graph));
  auto other = graph;
  other.description = "changed";
  auto conflict = create_workflow_instance(*store, other, "turn:turn_1");
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, "workflow_definition_conflict");
}

TEST_F(RunStoreTest, EightThreadsReservingOneStepGetOneReservation) {
  const auto graph = effect_graph(1);
  const auto run = start(graph);
  const std::string digest = effect_digest_of(graph, 0);
  std::atomic<int> reserved{0};
  std::atomic<int> claimed{0};
  std::atomic<int> other{0};
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        auto outcome = reserve_workflow_step(*store, run.instance_id, "a", digest);
        if (outcome && std::holds_alternative<StepReserved>(*outcome)) {
          ++reserved;
        } else if (outcome && std::holds_alternative<StepAlreadyClaimed>(*outcome)) {
          ++claimed;
        } else {
          ++other;
        }
      });
    }
  }
  EXPECT_EQ(reserved.load(), 1);
  EXPECT_EQ(claimed.load(), 7);
  EXPECT_EQ(other.load(), 0);
}

TEST_F(RunStoreTest, AStepOfARunFailedMeanwhileIsRefusedAndTheRunStaysFailed) {
  const auto graph = independent_steps();
  const auto run = start(graph);
  auto reserved = reserve_workflow_step(*store, run.instance_id, "a", effect_digest_of(graph, 0));
  ASSERT_TRUE(reserved);
  ASSERT_TRUE(fail_workflow_step(*store, run.instance_id, "a", false, "executor_failed",
                                 std::nullopt));
  auto refused = reserve_workflow_step(*store, run.instance_id, "b", effect_digest_of(graph, 1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "workflow_state_conflict");
  EXPECT_EQ(refused.error().diagnostic, "workflow instance is not runnable");
  EXPECT_EQ(step_state(run.instance_id, "b"), "pending");
  EXPECT_EQ(run_state(run.instance_id), "failed");
  EXPECT_EQ(scalar("SELECT state FROM workflows"), "failed");
}

TEST_F(RunStoreTest, AStaleFailureDoesNotOverwriteAVerifiedStep) {
  const auto graph = independent_steps();
  const auto run = start(graph);
  verify_step(graph, run.instance_id, 0);
  auto refused =
      fail_workflow_step(*store, run.instance_id, "a", true, "late_failure", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "workflow_state_conflict");
  EXPECT_EQ(step_state(run.instance_id, "a"), "verified");
  EXPECT_EQ(run_state(run.instance_id), "running");
}

TEST_F(RunStoreTest, AStartWithoutAWorkflowsRowLeavesTheStepReserved) {
  const auto graph = effect_graph(1);
  const auto run = start(graph);
  ASSERT_TRUE(reserve_workflow_step(*store, run.instance_id, "a", effect_digest_of(graph, 0)));
  execute("DELETE FROM workflows");
  auto refused = mark_workflow_step_running(*store, run.instance_id, "a");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "workflow_projection_missing");
  EXPECT_EQ(step_state(run.instance_id, "a"), "reserved");
}

TEST_F(RunStoreTest, GuardsRefuseOutOfOrderTransitions) {
  const auto graph = effect_graph(2);
  const auto run = start(graph);
  const std::string digest_a = effect_digest_of(graph, 0);
  auto unreserved = mark_workflow_step_running(*store, run.instance_id, "a");
  ASSERT_FALSE(unreserved);
  EXPECT_EQ(unreserved.error().code, "workflow_state_conflict");
  auto wrong_digest = reserve_workflow_step(*store, run.instance_id, "a", hex64('0'));
  ASSERT_FALSE(wrong_digest);
  EXPECT_EQ(wrong_digest.error().code, "workflow_effect_conflict");
  auto dependency = reserve_workflow_step(*store, run.instance_id, "b", effect_digest_of(graph, 1));
  ASSERT_FALSE(dependency);
  EXPECT_EQ(dependency.error().code, "workflow_dependency_unverified");
  ASSERT_TRUE(reserve_workflow_step(*store, run.instance_id, "a", digest_a));
  auto early = complete_workflow_step(*store, run.instance_id, "a", digest_a, digest_a,
                                      receipt_for(digest_a));
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().code, "workflow_receipt_conflict");
  auto unfinished = complete_workflow_instance(*store, run.instance_id, foundation::Json(1));
  ASSERT_FALSE(unfinished);
  EXPECT_EQ(unfinished.error().code, "workflow_postcondition_failed");
  EXPECT_EQ(step_state(run.instance_id, "a"), "reserved");
}

TEST_F(RunStoreTest, WithTheClockBeforeTheRowsCreationEveryStateChangeSucceeds) {
  const auto graph = effect_graph(2);
  const auto run = start(graph);
  clock->set(kStartMs - 60'000);
  verify_step(graph, run.instance_id, 0);
  verify_step(graph, run.instance_id, 1);
  auto verified = reserve_workflow_step(*store, run.instance_id, "a", effect_digest_of(graph, 0));
  ASSERT_TRUE(verified && std::holds_alternative<StepAlreadyVerified>(*verified));
  auto completed = complete_workflow_instance(*store, run.instance_id,
                                              foundation::Json::object({{"done", true}}));
  ASSERT_TRUE(completed) << completed.error().text();
  EXPECT_EQ(run_state(run.instance_id), "completed");
  EXPECT_EQ(scalar("SELECT state FROM workflows"), "completed");
  EXPECT_EQ(scalar("SELECT CAST(updated_at_ms AS TEXT) FROM workflow_instances"),
            std::to_string(kStartMs));
}

TEST_F(RunStoreTest, PausesAndBindingsHappenOnce) {
  const auto graph = mixed_graph();
  const auto run = start(graph);
  const auto effect = effect_step("b", {"a"});
  ASSERT_TRUE(bind_pending_workflow_step(*store, run.instance_id, "b", effect.effect,
                                         effect.arguments));
  auto rebound = bind_pending_workflow_step(*store, run.instance_id, "b", effect.effect,
                                            effect.arguments);
  ASSERT_FALSE(rebound);
  EXPECT_EQ(rebound.error().code, "workflow_binding_conflict");
  ASSERT_TRUE(pause_workflow_instance(*store, run.instance_id, "c",
                                      contracts::WorkflowPauseReason::external_configuration));
  EXPECT_EQ(scalar("SELECT state FROM workflows"), "paused");
  ASSERT_TRUE(resolve_workflow_pause(*store, run.instance_id, "c", effect.effect, effect.arguments));
  auto resolved_twice =
      resolve_workflow_pause(*store, run.instance_id, "c", effect.effect, effect.arguments);
  ASSERT_FALSE(resolved_twice);
  EXPECT_EQ(resolved_twice.error().code, "workflow_pause_conflict");
  EXPECT_EQ(run_state(run.instance_id), "pending");
}

TEST_F(RunStoreTest, RecoveryResetsReservedStepsAndQuarantinesRunningOnes) {
  const auto graph = effect_graph(1);
  const auto reserved_run = start(graph, "run-reserved");
  const auto running_run = start(graph, "run-running");
  const std::string digest = effect_digest_of(graph, 0);
  ASSERT_TRUE(reserve_workflow_step(*store, reserved_run.instance_id, "a", digest));
  ASSERT_TRUE(reserve_workflow_step(*store, running_run.instance_id, "a", digest));
  ASSERT_TRUE(mark_workflow_step_running(*store, running_run.instance_id, "a"));

  auto counts = recover_workflows_after_restart(*store);
  ASSERT_TRUE(counts) << counts.error().text();
  EXPECT_EQ(counts->reset_reserved_steps, 1u);
  EXPECT_EQ(counts->quarantined_running_steps, 1u);
  EXPECT_EQ(step_state(reserved_run.instance_id, "a"), "pending");
  EXPECT_EQ(run_state(reserved_run.instance_id), "pending");
  EXPECT_EQ(step_state(running_run.instance_id, "a"), "recovery_required");
  auto quarantined = load_workflow_instance(*store, running_run.instance_id);
  ASSERT_TRUE(quarantined && *quarantined);
  EXPECT_EQ((*quarantined)->status, contracts::WorkflowInstanceStatus::recovery_required);
  EXPECT_EQ((*quarantined)->error_code, "workflow_outcome_ambiguous");
}

TEST_F(RunStoreTest, AStepRowThatDoesNotMapFailsTheWholeList) {
  const auto run = start(effect_graph(1));
  execute("UPDATE workflow_step_runs SET depends_on_json='{}'");
  auto listed = list_workflow_steps(*store, run.instance_id);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().code, "data_storage_failed");
  EXPECT_NE(listed.error().diagnostic.find("workflow row is corrupt"), std::string::npos);
}

TEST_F(RunStoreTest, ASavedWorkflowRunsAgainInANewTurnWhenOnlyItsTurnBindingChanged) {
  const auto graph = effect_graph(1);
  contracts::CompiledWorkflowGraph rebound = graph;
  rebound.origin_turn_id = "turn_again";
  std::get<contracts::CompiledEffectStep>(rebound.steps[0]).effect.origin_turn_id = "turn_again";
  EXPECT_EQ(create_rebound_workflow_instance(*store, rebound, "op-again").error().code,
            "data_not_found");
  ASSERT_TRUE(save_compiled_workflow(*store, graph));
  auto run = create_rebound_workflow_instance(*store, rebound, "op-again");
  ASSERT_TRUE(run) << run.error().text();
  EXPECT_EQ(run->origin_turn_id, "turn_again");
  rebound.description = "Writes other notes";
  EXPECT_EQ(create_rebound_workflow_instance(*store, rebound, "op-other").error().code,
            "workflow_definition_conflict");
}

}  // namespace
}  // namespace vask::data::store::workflow_store::workflow_test
