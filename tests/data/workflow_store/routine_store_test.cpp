#include "data/workflow_store/routine_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "data/workflow_store/definition_store.hpp"
#include "data/workflow_store/run_store.hpp"
#include "data/workflow_store/workflow_fixture.hpp"

namespace vask::data::store::workflow_store::workflow_test {
namespace {

using Policy = contracts::RoutineMissedRunPolicy;
using Status = contracts::WorkflowInstanceStatus;
constexpr const char* kRoutineId = "routine_morning";
constexpr std::int64_t kMinute = 60'000;

// A saved one-step workflow and routines over it. The store clock stands at kStartMs, far after
// the claim times below: every write also holds with the clock before the routine's creation.
struct RoutineStoreTest : WorkflowStoreTest {
  void SetUp() override {
    WorkflowStoreTest::SetUp();
    ASSERT_TRUE(save_compiled_workflow(*store, graph));
  }

  contracts::RoutineRecord create(contracts::RoutineSchedule schedule, Policy policy = Policy::skip,
                                  std::uint8_t cap = 1) {
    CreateRoutineSpec spec;
    spec.routine_id = kRoutineId;
    spec.workflow_id = kWorkflowId;
    spec.schedule = std::move(schedule);
    spec.missed_run_policy = policy;
    spec.missed_run_cap = cap;
    auto created = create_workflow_routine(*store, spec, {snapshot_for(graph), context_for(graph)});
    EXPECT_TRUE(created) << created.error().text();
    return created.value_or(contracts::RoutineRecord{});
  }

  std::optional<ClaimedRoutineOccurrence> claim(std::int64_t now_ms,
                                                std::int64_t lease_ms = kMinute) {
    auto claimed = claim_due_routine(*store, kRoutineId, now_ms, lease_ms);
    EXPECT_TRUE(claimed) << claimed.error().text();
    return claimed.value_or(std::nullopt);
  }

  contracts::RoutineRecord routine() {
    return load_workflow_routine(*store, kRoutineId).value().value();
  }

  std::string occurrences() {
    return scalar("SELECT coalesce(group_concat(scheduled_for_ms||':'||state,','),'') FROM "
                  "(SELECT * FROM workflow_routine_occurrences ORDER BY scheduled_for_ms)");
  }

  const contracts::CompiledWorkflowGraph graph = effect_graph(1);
};

TEST_F(RoutineStoreTest, MissedSlotPoliciesThroughClaimAndFinish) {
  // Skip, one millisecond late: no occurrence, the next grid point after the claim.
  create(contracts::FixedIntervalSchedule{1'000'000, 3'600'000});
  EXPECT_EQ(claim(1'000'001), std::nullopt);
  EXPECT_EQ(routine().next_run_at_ms, 4'600'000);
  EXPECT_EQ(occurrences(), "");
  execute("DELETE FROM workflow_routines");

  // Skip with a once schedule: the routine ends without a pause reason.
  create(contracts::OnceSchedule{1'000});
  EXPECT_EQ(claim(1'001), std::nullopt);
  EXPECT_FALSE(routine().active);
  EXPECT_EQ(routine().next_run_at_ms, std::nullopt);
  EXPECT_EQ(routine().pause_reason_code, std::nullopt);
  execute("DELETE FROM workflow_routines");

  // Run once collapses the missed points into the latest and continues on its grid.
  create(contracts::FixedIntervalSchedule{0, kMinute}, Policy::run_once);
  auto once = claim(250'000);
  ASSERT_TRUE(once);
  EXPECT_EQ(once->scheduled_for_ms, 240'000);
  ASSERT_TRUE(finish_routine_occurrence(*store, *once, Status::completed, 250'000));
  EXPECT_EQ(routine().next_run_at_ms, 300'000);
  execute("DELETE FROM workflow_routines");

  // Run each keeps the last two due points and runs the next one straight after.
  create(contracts::FixedIntervalSchedule{0, kMinute}, Policy::run_each, 2);
  auto first = claim(250'000);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->scheduled_for_ms, 180'000);
  ASSERT_TRUE(finish_routine_occurrence(*store, *first, Status::completed, 250'000));
  EXPECT_EQ(routine().next_run_at_ms, 240'000);
  auto second = claim(250'000);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->scheduled_for_ms, 240'000);
  EXPECT_EQ(occurrences(), "180000:completed,240000:claimed");
}

TEST_F(RoutineStoreTest, EightThreadsClaimingOneDueSlotMakeOneOccurrence) {
  create(contracts::FixedIntervalSchedule{0, kMinute});
  std::atomic<int> claimed = 0;
  std::atomic<int> failed = 0;
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        auto result = claim_due_routine(*store, kRoutineId, 0, kMinute);
        if (!result) ++failed;
        else if (*result) ++claimed;
      });
    }
  }
  EXPECT_EQ(claimed, 1);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(occurrences(), "0:claimed");
}

TEST_F(RoutineStoreTest, AnOccurrenceRunsThroughItsInstanceAndOnlyItsLeaseFinishesIt) {
  create(contracts::FixedIntervalSchedule{0, kMinute});
  auto occurrence = claim(0);
  ASSERT_TRUE(occurrence);
  contracts::CompiledWorkflowGraph rebound = graph;
  rebound.origin_turn_id = "turn_occurrence";
  std::get<contracts::CompiledEffectStep>(rebound.steps[0]).effect.origin_turn_id =
      "turn_occurrence";
  auto run = create_routine_workflow_instance(*store, rebound, *occurrence);
  ASSERT_TRUE(run) << run.error().text();
  EXPECT_EQ(run->run_key, occurrence->occurrence_key);

  ClaimedRoutineOccurrence stranger = *occurrence;
  stranger.lease_token = "lease_other";
  auto refused = create_routine_workflow_instance(*store, rebound, stranger);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "workflow_lease_conflict");
  EXPECT_EQ(bind_routine_occurrence_instance(*store, occurrence->occurrence_key, "lease_other",
                                             run->instance_id)
                .error()
                .code,
            "workflow_lease_conflict");
  ASSERT_TRUE(bind_routine_occurrence_instance(*store, occurrence->occurrence_key,
                                               occurrence->lease_token, run->instance_id));

  EXPECT_EQ(finish_routine_occurrence(*store, stranger, Status::completed, 1).error().code,
            "workflow_lease_conflict");
  ASSERT_TRUE(finish_routine_occurrence(*store, *occurrence, Status::failed, 1));
  EXPECT_EQ(finish_routine_occurrence(*store, *occurrence, Status::completed, 1).error().code,
            "workflow_lease_conflict");
  EXPECT_EQ(occurrences(), "0:failed");
  EXPECT_FALSE(routine().active);
  EXPECT_EQ(routine().pause_reason_code, "routine_missing_information_or_external_configuration");
  EXPECT_EQ(routine().next_run_at_ms, 0);
}

TEST_F(RoutineStoreTest, AnExpiredLeaseStopsTheRoutineInsteadOfClaimingBesideIt) {
  struct Case {
    const char* name;
    std::int64_t claim_at;
  };
  for (const Case c : {Case{"at expiry", kMinute}, Case{"an interval late", 3 * kMinute}}) {
    SCOPED_TRACE(c.name);
    execute("DELETE FROM workflow_routines");
    create(contracts::FixedIntervalSchedule{0, kMinute}, Policy::run_once);
    ASSERT_TRUE(claim(0));
    EXPECT_EQ(claim(kMinute - 1), std::nullopt);
    EXPECT_EQ(routine().pause_reason_code, std::nullopt);
    EXPECT_EQ(claim(c.claim_at), std::nullopt);
    EXPECT_FALSE(routine().active);
    EXPECT_EQ(routine().pause_reason_code, "routine_lease_expired_requires_reconciliation");
    EXPECT_EQ(occurrences(), "0:recovery_required");

    // Switched on again, the same slot is due and already has its occurrence.
    ASSERT_TRUE(set_workflow_routine_active(*store, kRoutineId, true));
    auto ambiguous = claim_due_routine(*store, kRoutineId, 1, kMinute);
    ASSERT_FALSE(ambiguous);
    EXPECT_EQ(ambiguous.error().code, "workflow_occurrence_ambiguous");
    EXPECT_FALSE(routine().active);
    EXPECT_EQ(routine().pause_reason_code, "routine_occurrence_requires_reconciliation");
  }
}

TEST_F(RoutineStoreTest, LeaseRecoveryEndsLeasesThatAreNoLongerLive) {
  create(contracts::FixedIntervalSchedule{0, kMinute});
  ASSERT_TRUE(claim(0, 300'000));
  EXPECT_EQ(recover_expired_routine_leases(*store, 0), 0u);
  EXPECT_EQ(occurrences(), "0:claimed");
  // Seen from one millisecond earlier, the lease ends 300,001 ms away: only a clock set back
  // gives that, and it counts as expired.
  EXPECT_EQ(recover_expired_routine_leases(*store, -1), 1u);
  EXPECT_EQ(occurrences(), "0:recovery_required");
  EXPECT_EQ(routine().pause_reason_code, "routine_lease_expired_requires_reconciliation");
}

TEST_F(RoutineStoreTest, SwitchingNeedsANextRunToStartAndNoLeaseToStop) {
  create(contracts::FixedIntervalSchedule{0, kMinute});
  ASSERT_TRUE(claim(0));
  EXPECT_EQ(set_workflow_routine_active(*store, kRoutineId, false).error().code,
            "workflow_routine_state_conflict");
  auto on = set_workflow_routine_active(*store, kRoutineId, true);
  ASSERT_TRUE(on);
  EXPECT_EQ(scalar("SELECT CAST(lease_token IS NOT NULL AS TEXT) FROM workflow_routines"), "1");
  execute("UPDATE workflow_routines SET next_run_at_ms=NULL,lease_token=NULL,"
          "lease_expires_at_ms=NULL");
  EXPECT_EQ(set_workflow_routine_active(*store, kRoutineId, true).error().code,
            "workflow_routine_state_conflict");
  EXPECT_EQ(set_workflow_routine_active(*store, "routine bad", true).error().code,
            "workflow_field_invalid");
  EXPECT_EQ(set_workflow_routine_active(*store, "routine_none", false).error().code,
            "workflow_routine_state_conflict");
}

TEST_F(RoutineStoreTest, CreatingAgainReturnsTheStoredRoutineOrRefusesAnotherDefinition) {
  create(contracts::FixedIntervalSchedule{0, kMinute});
  ASSERT_TRUE(set_workflow_routine_active(*store, kRoutineId, false));
  EXPECT_FALSE(create(contracts::FixedIntervalSchedule{0, kMinute}).active);

  CreateRoutineSpec other;
  other.routine_id = kRoutineId;
  other.workflow_id = kWorkflowId;
  other.schedule = contracts::FixedIntervalSchedule{0, kMinute};
  other.missed_run_cap = 2;
  auto conflict = create_workflow_routine(*store, other, {snapshot_for(graph), context_for(graph)});
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, "workflow_routine_conflict");

  other.routine_id = "routine_unsaved";
  other.workflow_version = 9;
  auto unsaved = create_workflow_routine(*store, other, {snapshot_for(graph), context_for(graph)});
  ASSERT_FALSE(unsaved);
  EXPECT_EQ(unsaved.error().code, "data_storage_failed");
  ASSERT_TRUE(list_workflow_routines(*store));
  EXPECT_EQ(list_workflow_routines(*store)->size(), 1u);
}

TEST_F(RoutineStoreTest, LeasesOutsideTheirBoundsAreRefusedBeforeAnythingIsRead) {
  for (std::int64_t lease : {999, 300'001, 0, -1}) {
    auto refused = claim_due_routine(*store, "routine_absent", 0, lease);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "workflow_lease_invalid");
  }
  EXPECT_EQ(claim_due_routine(*store, "routine_absent", 0, 1'000).error().code, "data_not_found");
}

TEST_F(RoutineStoreTest, ARoutineRowThatDoesNotMapFailsTheWholeList) {
  create(contracts::FixedIntervalSchedule{0, kMinute});
  execute("UPDATE workflow_routines SET schedule_json='{\"kind\":\"weekly\"}'");
  auto listed = list_workflow_routines(*store);
  ASSERT_FALSE(listed);
  EXPECT_NE(listed.error().text().find("workflow row is corrupt"), std::string::npos);
}

TEST_F(RoutineStoreTest, AKilledLeaseHolderIsRecoveredOnlyOnceItsLeaseRunsOut) {
  create(contracts::FixedIntervalSchedule{0, kMinute});
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    auto opened = DataStore::open_with_logger(root.data_dir(), nullptr, root.keychain);
    if (!opened) ::_exit(2);
    auto claimed = claim_due_routine(WorkflowStore(*opened), kRoutineId, 0, kMinute);
    if (!claimed || !*claimed) ::_exit(3);
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char signal_byte = 0;
  ASSERT_EQ(::read(ready[0], &signal_byte, 1), 1) << "the child did not claim";
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  EXPECT_EQ(claim(kMinute - 1), std::nullopt);
  EXPECT_EQ(recover_expired_routine_leases(*store, kMinute - 1), 0u);
  EXPECT_EQ(occurrences(), "0:claimed");
  EXPECT_EQ(recover_expired_routine_leases(*store, kMinute), 1u);
  EXPECT_EQ(occurrences(), "0:recovery_required");
  EXPECT_FALSE(routine().active);
}

}  // namespace
}  // namespace vask::data::store::workflow_store::workflow_test
