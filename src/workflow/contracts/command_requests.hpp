// What the workflow commands read from their "request" argument. Every request is closed:
// unknown, repeated or missing members and wrong kinds are refused; text members are taken
// verbatim for the command to judge. The positional form is an array of the members in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "workflow/contracts/proposal_records.hpp"
#include "workflow/routines/routine_records.hpp"

namespace vask::workflow::contracts {

// The members create and update share after their own.
struct WorkflowDefinitionRequestFields {
  std::optional<std::string> project_id;
  std::string name;
  std::string description;  // absent reads as empty; null is refused
  std::vector<WorkflowAuthoringStep> steps;

  friend bool operator==(const WorkflowDefinitionRequestFields&,
                         const WorkflowDefinitionRequestFields&) = default;

  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = WorkflowDefinitionRequestFields;
    return field_group(optional(&T::project_id, "projectId"), required(&T::name, "name"),
                       defaulted(&T::description, "description"), required(&T::steps, "steps"));
  }
};

struct CreateWorkflowRequest : WorkflowDefinitionRequestFields {
  std::string operation_id;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record("CreateWorkflowRequest",
                         required(&CreateWorkflowRequest::operation_id, "operationId"),
                         WorkflowDefinitionRequestFields::json_fields());
  }
};

struct UpdateWorkflowRequest : WorkflowDefinitionRequestFields {
  std::string operation_id;
  std::string workflow_id;
  std::uint32_t expected_version = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = UpdateWorkflowRequest;
    return closed_record("UpdateWorkflowRequest", required(&T::operation_id, "operationId"),
                         required(&T::workflow_id, "workflowId"),
                         required(&T::expected_version, "expectedVersion"),
                         WorkflowDefinitionRequestFields::json_fields());
  }
};

struct DeleteWorkflowRequest {
  std::string operation_id;
  std::string workflow_id;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DeleteWorkflowRequest;
    return closed_record("DeleteWorkflowRequest", required(&T::operation_id, "operationId"),
                         required(&T::workflow_id, "workflowId"));
  }
};

struct ArchiveWorkflowRequest {
  std::string operation_id;
  std::string workflow_id;
  bool archived = false;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ArchiveWorkflowRequest;
    return closed_record("ArchiveWorkflowRequest", required(&T::operation_id, "operationId"),
                         required(&T::workflow_id, "workflowId"),
                         required(&T::archived, "archived"));
  }
};

// One workflow version named by an operation: the version to copy or the compiled one to run.
struct WorkflowVersionRequestFields {
  std::string operation_id;
  std::string workflow_id;
  std::uint32_t workflow_version = 0;

  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = WorkflowVersionRequestFields;
    return field_group(required(&T::operation_id, "operationId"),
                       required(&T::workflow_id, "workflowId"),
                       required(&T::workflow_version, "workflowVersion"));
  }
};

struct DuplicateWorkflowRequest : WorkflowVersionRequestFields {
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record("DuplicateWorkflowRequest", WorkflowVersionRequestFields::json_fields());
  }
};

struct RunWorkflowRequest : WorkflowVersionRequestFields {
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record("RunWorkflowRequest", WorkflowVersionRequestFields::json_fields());
  }
};

// "arguments" is required; null is a value.
struct ResumeWorkflowRequest {
  std::string instance_id;
  std::string step_id;
  foundation::Json arguments;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResumeWorkflowRequest;
    return closed_record("ResumeWorkflowRequest", required(&T::instance_id, "instanceId"),
                         required(&T::step_id, "stepId"), required(&T::arguments, "arguments"));
  }
};

struct SetWorkflowRoutineActiveRequest {
  std::string routine_id;
  bool active = false;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SetWorkflowRoutineActiveRequest;
    return closed_record("SetWorkflowRoutineActiveRequest",
                         required(&T::routine_id, "routineId"), required(&T::active, "active"));
  }
};

struct CreateWorkflowRoutineRequest : WorkflowVersionRequestFields {
  RoutineSchedule schedule;
  std::optional<WatchdogCondition> watchdog_condition;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CreateWorkflowRoutineRequest;
    return closed_record("CreateWorkflowRoutineRequest",
                         WorkflowVersionRequestFields::json_fields(),
                         required(&T::schedule, "schedule"),
                         optional(&T::watchdog_condition, "watchdogCondition"));
  }
};

}  // namespace vask::workflow::contracts
