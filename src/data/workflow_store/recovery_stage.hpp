// The start-up recovery of interrupted work, run once per process before any run can start:
// interrupted workflow runs first, then the chat turns a restart cut short, recorded as one
// "workflow.recovered" event.
#pragma once

#include <expected>

#include "data/native_data_error.hpp"
#include "data/workflow_store/run_store.hpp"
#include "data/workflow_store/workflow_store.hpp"

namespace vask::data::store::workflow_store {

// recover_workflows_after_restart, then the turn-activity recovery, which logs
// "workflow.recovered" with recoveryRequiredActivities, resetReservedSteps and
// quarantinedRunningSteps. The first error ends the stage.
std::expected<WorkflowRecoveryCounts, NativeDataError> run_recovery_stage(
    const WorkflowStore& store);

}  // namespace vask::data::store::workflow_store
