#include "data/workflow_store/recovery_stage.hpp"

#include "data/store/conversation/conversation_activity.hpp"

namespace vask::data::store::workflow_store {

std::expected<WorkflowRecoveryCounts, NativeDataError> run_recovery_stage(
    const WorkflowStore& store) {
  auto workflows = recover_workflows_after_restart(store);
  if (!workflows) return workflows;
  foundation::Json fields = foundation::Json::object();
  fields["resetReservedSteps"] = workflows->reset_reserved_steps;
  fields["quarantinedRunningSteps"] = workflows->quarantined_running_steps;
  auto activities = run_activity_recovery_stage(store.data(), fields);
  if (!activities) return std::unexpected(std::move(activities.error()));
  return workflows;
}

}  // namespace vask::data::store::workflow_store
