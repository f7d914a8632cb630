#include "data/workflow_store/recovery_stage.hpp"

#include "data/store/conversation/conversation_activity.hpp"
#include "data/workflow_store/routine_store.hpp"

namespace vask::data::store::workflow_store {

std::expected<RecoveryStageCounts, NativeDataError> run_recovery_stage(const WorkflowStore& store) {
  RecoveryStageCounts counts;
  auto workflows = recover_workflows_after_restart(store);
  if (!workflows) return std::unexpected(std::move(workflows.error()));
  counts.workflows = *workflows;
  auto leases = recover_expired_routine_leases(store, store.now_ms());
  if (!leases) return std::unexpected(std::move(leases.error()));
  counts.recovered_routine_leases = *leases;
  foundation::Json fields = foundation::Json::object();
  fields["resetReservedSteps"] = counts.workflows.reset_reserved_steps;
  fields["quarantinedRunningSteps"] = counts.workflows.quarantined_running_steps;
  fields["recoveredRoutineLeases"] = counts.recovered_routine_leases;
  auto activities = run_activity_recovery_stage(store.data(), fields);
  if (!activities) return std::unexpected(std::move(activities.error()));
  return counts;
}

}  // namespace vask::data::store::workflow_store
