// The start-up recovery of interrupted work, run once per process before any run can start:
// interrupted workflow runs first, then the routine leases no live owner holds, then the chat
// turns a restart cut short, recorded as one "workflow.recovered" event.
#pragma once

#include <cstdint>
#include <expected>

#include "data/native_data_error.hpp"
#include "data/workflow_store/run_store.hpp"
#include "data/workflow_store/workflow_store.hpp"

namespace vask::data::store::workflow_store {

struct RecoveryStageCounts {
  WorkflowRecoveryCounts workflows;
  std::uint64_t recovered_routine_leases = 0;
};

// recover_workflows_after_restart, recover_expired_routine_leases at the store clock's now, then
// the turn-activity recovery, which logs "workflow.recovered" with recoveryRequiredActivities,
// resetReservedSteps, quarantinedRunningSteps and recoveredRoutineLeases. The lease recovery
// comes before the activities' (the two touch separate tables) so that its count joins their
// event. The first error ends the stage.
std::expected<RecoveryStageCounts, NativeDataError> run_recovery_stage(const WorkflowStore& store);

}  // namespace vask::data::store::workflow_store
