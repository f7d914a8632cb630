#include "data/workflow_store/scheduled_workflow_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "data/workflow_store/routine_store.hpp"
#include "data/workflow_store/workflow_fixture.hpp"
#include "launch/program_sandbox.hpp"

namespace vask::data::store::workflow_store::workflow_test {
namespace {

using scheduling::contracts::PreparedScheduledWorkflow;
constexpr std::int64_t kFirstRunMs = 120'000;

PreparedScheduledWorkflow prepared_workflow(const std::string& operation_id = "op-schedule-1") {
  PreparedScheduledWorkflow prepared;
  prepared.operation_id = operation_id;
  prepared.graph = effect_graph(1);
  prepared.snapshot = snapshot_for(prepared.graph);
  prepared.context = context_for(prepared.graph);
  prepared.definition = definition_for(prepared.graph);
  prepared.schedule = {"every 1 minute", "every 1 minute",
                       contracts::FixedIntervalSchedule{kFirstRunMs, 60'000},
                       scheduling::contracts::ScheduleKind::interval};
  prepared.timezone = "Europe/Paris";
  prepared.request = foundation::Json{{"operationId", operation_id},
                                      {"scheduleExpression", "every 1 minute"},
                                      {"timezone", "Europe/Paris"},
                                      {"active", true}};
  return prepared;
}

constexpr const char* kTables[] = {"workflows",
                                   "workflow_graphs",
                                   "workflow_execution_contexts",
                                   "workflow_authoring_definitions",
                                   "workflow_routines",
                                   "schedules",
                                   "data_mutations"};

struct ScheduledWorkflowStoreTest : WorkflowStoreTest {
  // The row count of each of the seven tables, one digit each.
  std::string counts() {
    std::string text;
    for (const char* table : kTables) text += scalar(std::string("SELECT CAST(count(*) AS TEXT) FROM ") + table);
    return text;
  }
};

TEST_F(ScheduledWorkflowStoreTest, ASaveRepeatedUnderItsOperationIdReplaysAfterTheRoutineRan) {
  auto first = persist_scheduled_workflow_inner(*store, prepared_workflow());
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_FALSE(first->receipt.replayed);
  EXPECT_TRUE(first->value.verification.verified);
  EXPECT_EQ(counts(), "1111111");
  const contracts::RoutineRecord routine =
      load_workflow_routine(*store, first->value.schedule.routine_id).value().value();
  EXPECT_EQ(routine.missed_run_policy, contracts::RoutineMissedRunPolicy::run_once);
  EXPECT_EQ(routine.next_run_at_ms, kFirstRunMs);
  EXPECT_EQ(first->value.schedule.schedule_id.substr(9),
            first->value.schedule.routine_id.substr(8));
  EXPECT_EQ(first->value.schedule.timezone, "Europe/Paris");

  auto claimed = claim_due_routine(*store, routine.routine_id, kFirstRunMs, 60'000);
  ASSERT_TRUE(claimed && *claimed);
  ASSERT_TRUE(finish_routine_occurrence(*store, **claimed,
                                        contracts::WorkflowInstanceStatus::completed,
                                        kFirstRunMs));

  auto again = persist_scheduled_workflow_inner(*store, prepared_workflow());
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_TRUE(again->receipt.replayed);
  EXPECT_EQ(again->receipt.receipt_id, first->receipt.receipt_id);
  EXPECT_EQ(again->value, first->value);
  EXPECT_EQ(counts(), "1111111");

  PreparedScheduledWorkflow other = prepared_workflow();
  other.request["active"] = false;
  other.active = false;
  auto conflict = persist_scheduled_workflow_inner(*store, other);
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, "data_operation_conflict");
}

TEST_F(ScheduledWorkflowStoreTest, PartsThatDoNotBelongTogetherAreRefusedBeforeAnyWrite) {
  struct Case {
    const char* name;
    std::function<void(PreparedScheduledWorkflow&)> edit;
    const char* code;
  };
  const Case cases[] = {
      {"zone", [](auto& p) { p.timezone = "local"; }, "schedule_timezone_invalid"},
      {"turn", [](auto& p) { p.snapshot.turn_id = "turn_other"; }, "workflow_context_mismatch"},
      {"name", [](auto& p) { p.definition.name = "Other"; }, "workflow_context_mismatch"},
      {"padded project", [](auto& p) { p.definition.project_id = " project_a"; },
       "workflow_context_mismatch"},
      {"padded workflow id", [](auto& p) { p.graph.workflow_id = " workflow_alpha"; },
       "data_invalid_field"},
      {"project missing", [](auto& p) { p.definition.project_id = "project_a"; },
       "data_not_found"},
      {"cron without a future", [](auto& p) {
         p.schedule.schedule = contracts::CronSchedule{"0 0 9 * * * 2020"};
       }, "workflow_routine_invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreparedScheduledWorkflow prepared = prepared_workflow();
    c.edit(prepared);
    auto refused = persist_scheduled_workflow_inner(*store, prepared);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, c.code);
    EXPECT_EQ(counts(), "0000000");
  }
}

TEST_F(ScheduledWorkflowStoreTest, RowsChangedAfterTheCommitFailTheReopenedCheck) {
  auto first = persist_scheduled_workflow_inner(*store, prepared_workflow());
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(verify_reopened_scheduled_workflow(*store, "op-schedule-1", *first));
  execute("UPDATE schedules SET normalized_expression='every 2 minutes'");
  auto reopened = verify_reopened_scheduled_workflow(*store, "op-schedule-1", *first);
  ASSERT_FALSE(reopened);
  EXPECT_EQ(reopened.error().code, "scheduled_workflow_postcondition_failed");
  EXPECT_EQ(reopened.error().diagnostic,
            "reopened scheduled workflow state did not match the accepted plan");
}

TEST_F(ScheduledWorkflowStoreTest, AWriterKilledInsideTheSaveLeavesNoneOfItsRows) {
  // The last insert never ends, so the child stays inside its transaction until it is killed.
  execute("CREATE TRIGGER hold_schedule AFTER INSERT ON schedules BEGIN SELECT count(*) FROM "
          "(WITH RECURSIVE spin(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM spin) SELECT x FROM "
          "spin); END");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto opened = DataStore::open_with_logger(root.data_dir(), nullptr, root.keychain);
    if (!opened) ::_exit(2);
    (void)persist_scheduled_workflow_inner(WorkflowStore(*opened), prepared_workflow());
    ::_exit(3);
  }
  // The write lock taken by the child's transaction shows that it is inside the save.
  const bool inside = test_support::wait_until([&] {
    return !with_connection(*data, [](Connection& connection) -> std::expected<void, NativeDataError> {
              auto begun = connection.execute_batch("BEGIN IMMEDIATE");
              if (!begun) return std::unexpected(begun.error().storage());
              (void)connection.execute_batch("ROLLBACK");
              return {};
            }).has_value();
  }, std::chrono::seconds(60));
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(inside);
  execute("DROP TRIGGER hold_schedule");
  EXPECT_EQ(counts(), "0000000");
  EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace vask::data::store::workflow_store::workflow_test
