#include "data/workflow_store/activity_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/store/conversation/conversation_activity.hpp"
#include "data/workflow_store/definition_store.hpp"
#include "data/workflow_store/run_fixture.hpp"

namespace vask::data::store::workflow_store::workflow_test {
namespace {

using activity::ActivityState;
using ActivityListTest = WorkflowStoreTest;

const activity::ActivityRecord* entry_of(const std::vector<activity::ActivityRecord>& list,
                                         const std::string& instance_id) {
  auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) {
    return entry.workflow_instance_id == instance_id;
  });
  return found == list.end() ? nullptr : &*found;
}

TEST_F(ActivityListTest, RunsShowTheirStateAndCompletedOnesTheirVerifiedEvidence) {
  const auto graph = effect_graph(3);
  ASSERT_TRUE(save_compiled_workflow(*store, graph));
  auto completed = create_workflow_instance(*store, graph, "run-completed");
  auto tampered = create_workflow_instance(*store, graph, "run-tampered");
  auto failed = create_workflow_instance(*store, graph, "run-failed");
  auto paused = create_workflow_instance(*store, graph, "run-paused");
  ASSERT_TRUE(completed && tampered && failed && paused);
  for (const auto* run : {&*completed, &*tampered}) {
    for (std::size_t i = 0; i < 3; ++i) verify_effect_step(*store, graph, run->instance_id, i);
    ASSERT_TRUE(complete_workflow_instance(*store, run->instance_id, foundation::Json(nullptr)));
  }
  ASSERT_TRUE(reserve_workflow_step(*store, failed->instance_id, "a", effect_digest_of(graph, 0)));
  ASSERT_TRUE(fail_workflow_step(*store, failed->instance_id, "a", false, "executor_failed",
                                 std::nullopt));
  ASSERT_TRUE(pause_workflow_instance(*store, paused->instance_id, "a",
                                      contracts::WorkflowPauseReason::missing_information));
  execute("UPDATE workflow_step_runs SET receipt_json=replace(receipt_json,'receipt-1',"
          "'receipt-X') WHERE step_id='b' AND instance_id='" + tampered->instance_id + "'");
  execute("DELETE FROM workflows");

  auto listed = list_activity_records(*data);
  ASSERT_TRUE(listed) << listed.error().text();
  ASSERT_EQ(listed->size(), 4u);
  const auto* done = entry_of(*listed, completed->instance_id);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->state, ActivityState::completed);
  EXPECT_EQ(done->receipt_count, 3u);
  EXPECT_TRUE(done->evidence_digest.has_value());
  EXPECT_EQ(done->title, "");
  EXPECT_EQ(done->activity_id, activity_id("workflow", completed->instance_id));
  const auto* broken = entry_of(*listed, tampered->instance_id);
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->state, ActivityState::recovery_required);
  EXPECT_EQ(broken->receipt_count, 0u);
  EXPECT_FALSE(broken->evidence_digest.has_value());
  const auto* failure = entry_of(*listed, failed->instance_id);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->state, ActivityState::failed);
  EXPECT_EQ(failure->failure_category, activity_failure_category("executor_failed", "workflow"));
  EXPECT_EQ(entry_of(*listed, paused->instance_id)->state, ActivityState::waiting);
}

// Runs tied at the cut are ordered by activity id, which is not the order of their instance ids:
// every tied run is read before the list is cut.
TEST_F(ActivityListTest, TheListKeepsTheFirstTwoHundredWithTiesOrderedByActivityId) {
  const auto graph = effect_graph(1);
  ASSERT_TRUE(save_compiled_workflow(*store, graph));
  execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<260) "
      "INSERT INTO workflow_instances(instance_id,workflow_id,workflow_version,run_key,"
      "origin_turn_id,decision_digest,capability_manifest_version,state,created_at_ms,"
      "updated_at_ms) SELECT 'workflow_instance_'||printf('%04d',i),'workflow_alpha',1,"
      "'run-'||i,'turn_1','" + hex64('d') + "','v1','pending',5,CASE WHEN i<=10 THEN 9 ELSE 7 END "
      "FROM n");
  auto listed = list_activity_records(*data);
  ASSERT_TRUE(listed) << listed.error().text();
  ASSERT_EQ(listed->size(), 200u);
  std::vector<std::string> tied;
  for (int i = 11; i <= 260; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "workflow_instance_%04d", i);
    tied.push_back(activity_id("workflow", id));
  }
  std::sort(tied.begin(), tied.end());
  EXPECT_EQ(listed->at(0).updated_at_ms, 9);
  EXPECT_EQ(listed->at(10).activity_id, tied[0]);
  EXPECT_EQ(listed->back().activity_id, tied[189]);
  EXPECT_EQ(listed->at(10).state, ActivityState::queued);
}

}  // namespace
}  // namespace vask::data::store::workflow_store::workflow_test
