#include "data/workflow_store/schedule_store.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/workflow_store/definition_store.hpp"
#include "data/workflow_store/routine_store.hpp"
#include "data/workflow_store/workflow_fixture.hpp"

namespace vask::data::store::workflow_store::workflow_test {
namespace {

using scheduling::contracts::ScheduleKind;
constexpr std::int64_t kEveryMinute = 60'000;

struct ScheduleStoreTest : WorkflowStoreTest {
  void SetUp() override {
    WorkflowStoreTest::SetUp();
    ASSERT_TRUE(save_compiled_workflow(*store, graph));
  }

  void routine(const std::string& routine_id, contracts::RoutineSchedule schedule) {
    CreateRoutineSpec spec;
    spec.routine_id = routine_id;
    spec.workflow_id = kWorkflowId;
    spec.schedule = std::move(schedule);
    ASSERT_TRUE(create_workflow_routine(*store, spec, {snapshot_for(graph), context_for(graph)}));
  }

  // A routine due at 0 every minute with schedule `schedule_id`.
  void bound(const std::string& schedule_id, const std::string& routine_id,
             std::int64_t first_run = 0) {
    routine(routine_id, contracts::FixedIntervalSchedule{first_run, kEveryMinute});
    auto created = create_schedule_binding(*store, schedule_id, routine_id, "every 1 minute",
                                           "every 1 minute", ScheduleKind::interval);
    ASSERT_TRUE(created) << created.error().text();
  }

  // Claims and finishes the routine's due slot at `now_ms`.
  void run_once(const std::string& routine_id, std::int64_t now_ms) {
    auto claim = claim_due_routine(*store, routine_id, now_ms, kEveryMinute);
    ASSERT_TRUE(claim && *claim);
    ASSERT_TRUE(finish_routine_occurrence(*store, **claim,
                                          contracts::WorkflowInstanceStatus::completed, now_ms));
  }

  std::string count(const std::string& table) {
    return scalar("SELECT CAST(count(*) AS TEXT) FROM " + table);
  }

  const contracts::CompiledWorkflowGraph graph = effect_graph(1);
};

TEST_F(ScheduleStoreTest, ABindingRepeatsAsItWasAndRefusesAnotherDefinition) {
  bound("schedule_a", "routine_a");
  auto again = create_schedule_binding(*store, "schedule_a", "routine_a", "every 1 minute",
                                       "every 1 minute", ScheduleKind::interval);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->timezone, "local");
  EXPECT_EQ(again->workflow_name, graph.name);
  EXPECT_EQ(create_schedule_binding(*store, "schedule_a", "routine_a", "every 1 minute",
                                    "every 1 minute", ScheduleKind::cron)
                .error()
                .code,
            "schedule_conflict");
  EXPECT_EQ(create_schedule_binding(*store, "schedule_b", "routine_a", "every 1 minute",
                                    "every 1 minute", ScheduleKind::interval)
                .error()
                .code,
            "data_storage_failed");
  EXPECT_EQ(count("schedules"), "1");
}

TEST_F(ScheduleStoreTest, IdsAndExpressionsAreCheckedBeforeTheStore) {
  struct Case {
    std::string schedule_id;
    std::string routine_id;
    std::string expression;
    const char* code;
  };
  const Case cases[] = {
      {"schedule_" + std::string(152, 'x'), "routine_a", "x", "schedule_id_invalid"},
      {"schedule_a b", "routine_a", "x", "schedule_id_invalid"},
      {"schedule_a/b", "routine_a", "x", "schedule_id_invalid"},
      {"schedule_a", "routine", "x", "schedule_routine_invalid"},
      {"schedule_a", "routine_a", std::string(257, 'x'), "schedule_expression_invalid"},
      {"schedule_a", "routine_a", "   ", "schedule_expression_invalid"},
      {"schedule_a", "routine_a", "every\t1 minute", "schedule_expression_invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto refused = create_schedule_binding(*store, c.schedule_id, c.routine_id, c.expression,
                                           "every 1 minute", ScheduleKind::interval);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, c.code);
  }
  EXPECT_TRUE(validate_expression(std::string(256, 'x')));
  EXPECT_TRUE(validate_schedule_id("schedule_"));
}

TEST_F(ScheduleStoreTest, AFinishedOccurrenceIsRecordedOnce) {
  bound("schedule_a", "routine_a", 5 * kEveryMinute);
  EXPECT_EQ(record_schedule_run(*store, "routine_a", std::nullopt, "completed", "delivered", 0),
            std::nullopt);
  run_once("routine_a", 5 * kEveryMinute);
  // Reported before its slot: recorded at the slot.
  auto first = record_schedule_run(*store, "routine_a", std::nullopt, "completed", "delivered", 1);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->completed_at_ms, 5 * kEveryMinute);
  EXPECT_EQ((*first)->occurrence_key, routine_occurrence_key("routine_a", 5 * kEveryMinute));
  auto second = record_schedule_run(*store, "routine_a", std::nullopt, "failed", "failed", 9);
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(**second, **first);
  EXPECT_EQ(count("schedule_runs"), "1");
  EXPECT_EQ(record_schedule_run(*store, "routine_a", std::nullopt, "done", "delivered", 0)
                .error()
                .code,
            "schedule_run_invalid");
  EXPECT_EQ(load_schedule(*store, "schedule_a").value()->recent_runs.size(), 1u);
}

TEST_F(ScheduleStoreTest, ALeasedScheduleIsBusyAndAnIdleOneGoesWithEverythingItHolds) {
  bound("schedule_a", "routine_a");
  run_once("routine_a", 0);
  ASSERT_TRUE(record_schedule_run(*store, "routine_a", std::nullopt, "completed", "delivered", 0));
  ASSERT_TRUE(claim_due_routine(*store, "routine_a", kEveryMinute, kEveryMinute).value());
  auto busy = delete_schedule(*store, "schedule_a");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().code, "schedule_busy");
  EXPECT_EQ(count("schedules") + count("schedule_runs") + count("workflow_routine_occurrences"),
            "112");
  execute("UPDATE workflow_routines SET lease_token=NULL,lease_expires_at_ms=NULL");
  ASSERT_TRUE(delete_schedule(*store, "schedule_a"));
  for (const char* table : {"schedules", "schedule_runs", "workflow_routine_occurrences",
                            "workflow_routines"}) {
    EXPECT_EQ(count(table), "0") << table;
  }
}

TEST_F(ScheduleStoreTest, SchedulesWithANextRunComeFirstInTimeThenIdOrder) {
  bound("schedule_c", "routine_c", 2 * kEveryMinute);
  bound("schedule_b", "routine_b", kEveryMinute);
  bound("schedule_a", "routine_a", 2 * kEveryMinute);
  bound("schedule_0", "routine_0", 0);
  execute("UPDATE workflow_routines SET next_run_at_ms=NULL,active=0 WHERE routine_id='routine_0'");
  auto listed = list_schedules(*store);
  ASSERT_TRUE(listed) << listed.error().text();
  std::string order;
  for (const auto& schedule : *listed) order += schedule.schedule_id + " ";
  EXPECT_EQ(order, "schedule_b schedule_a schedule_c schedule_0 ");
}

TEST_F(ScheduleStoreTest, TheReloadedScheduleMustMatchWhatWasAccepted) {
  routine("routine_a", contracts::FixedIntervalSchedule{0, kEveryMinute});
  ASSERT_TRUE(create_schedule_binding(*store, "schedule_a", "routine_a", "every 1 minute",
                                      "every 1 minute", ScheduleKind::interval));
  SchedulePersistenceExpectation expected{"schedule_a",     "routine_a", kWorkflowId, 1,
                                          "every 1 minute", "local",     std::nullopt, true, 0};
  EXPECT_TRUE(verify_persisted_schedule(*store, expected));
  auto other_watchdog = expected;
  other_watchdog.watchdog_condition = contracts::WatchdogCondition{"price", {}, 2};
  auto active_without_run = expected;
  active_without_run.next_run_at_ms.reset();
  for (const auto& wrong : {other_watchdog, active_without_run}) {
    auto refused = verify_persisted_schedule(*store, wrong);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "schedule_postcondition_failed");
  }
}

}  // namespace
}  // namespace vask::data::store::workflow_store::workflow_test
