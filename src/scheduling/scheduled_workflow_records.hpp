// What creating a scheduled workflow hands to the workflow store (the prepared plan) and what the
// store journals and answers (the result): the workflow, its definition, its schedule, the digest
// of the request and the evidence that the saved rows match the plan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/workflow_records.hpp"
#include "execution/postconditions/scheduled_workflow_evidence.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"
#include "scheduling/schedule_records.hpp"
#include "workflow/contracts/compiled_workflow_graph.hpp"
#include "workflow/contracts/proposal_records.hpp"
#include "workflow/routines/routine_records.hpp"

namespace vask::scheduling::contracts {

// A schedule expression as parsed: the text as the user wrote it (trimmed), its normalized form,
// the routine schedule it runs on and its kind.
struct ParsedSchedule {
  std::string source_expression;
  std::string normalized_expression;
  workflow::contracts::RoutineSchedule schedule;
  ScheduleKind kind = ScheduleKind::cron;
};

// The accepted creation of a scheduled workflow, ready for the store.
struct PreparedScheduledWorkflow {
  std::string operation_id;
  foundation::Json request;  // the request's value form: the input of the request digest
  workflow::contracts::CompiledWorkflowGraph graph;
  routing::TurnSnapshot snapshot;
  routing::TurnExecutionContext context;
  workflow::contracts::WorkflowAuthoringDefinition definition;
  std::vector<std::string> controlled_destination_ids;
  ParsedSchedule schedule;
  std::string timezone;
  bool active = true;
  std::optional<workflow::contracts::WatchdogCondition> watchdog_condition;
};

// The committed value of a scheduled-workflow creation, as the journal keeps it. Read leniently.
struct CreateScheduledWorkflowResult {
  data::WorkflowRecord workflow;
  workflow::contracts::WorkflowAuthoringDefinition workflow_definition;
  ScheduleRecord schedule;
  std::string operation_digest;
  execution::postconditions::ScheduledWorkflowPersistedState persisted_state;
  execution::postconditions::ScheduledWorkflowPostconditionEvidence verification;

  friend bool operator==(const CreateScheduledWorkflowResult&,
                         const CreateScheduledWorkflowResult&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CreateScheduledWorkflowResult;
    return open_record("CreateScheduledWorkflowResult", required(&T::workflow, "workflow"),
                       required(&T::workflow_definition, "workflowDefinition"),
                       required(&T::schedule, "schedule"),
                       required(&T::operation_digest, "operationDigest"),
                       required(&T::persisted_state, "persistedState"),
                       required(&T::verification, "verification"));
  }
};

}  // namespace vask::scheduling::contracts
