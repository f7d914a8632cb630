#include "workflow/contracts/run_records.hpp"

namespace vask::workflow::contracts {

WorkflowRunSummary WorkflowRunSummary::of(const WorkflowInstanceRecord& instance) {
  return WorkflowRunSummary{instance.instance_id,   instance.workflow_id,
                            instance.workflow_version, instance.status,
                            instance.current_step_id, instance.created_at_ms,
                            instance.updated_at_ms,   instance.completed_at_ms,
                            instance.replayed};
}

}  // namespace vask::workflow::contracts
