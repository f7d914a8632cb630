// A scheduled workflow saved as one journaled write: the workflow row, its graph, authoring
// definition and execution context, the routine that runs it (run_once, cap 1) and the schedule
// that names the routine, all in one transaction under one operation id. The rows are checked
// against the accepted plan before the commit, and a first commit is reopened on a fresh
// connection and checked again. A repeated operation id with the same request replays the journal
// entry (checked against its value digest); the rows are not compared again, since the routine
// moves on once it runs.
#pragma once

#include <expected>
#include <string_view>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/workflow_store/workflow_store.hpp"
#include "scheduling/scheduled_workflow_records.hpp"

namespace vask::data::store::workflow_store {

// Errors: the operation id, workflow id ("data_invalid_field", also for surrounding white space)
// and project id checks, "schedule_timezone_invalid", "workflow_context_mismatch" (graph,
// context and definition do not belong together), validate_routine's, "workflow_graph_invalid",
// "workflow_routine_invalid" (a cron schedule without a future run), "data_operation_conflict",
// "data_not_found" ("project"), "data_conflict" (rows that already exist),
// "scheduled_workflow_postcondition_failed" (after the commit: the rows stay), and the journal's.
// Nothing is written unless the call commits.
std::expected<MutationResult<scheduling::contracts::CreateScheduledWorkflowResult>,
              NativeDataError>
persist_scheduled_workflow_inner(const WorkflowStore& store,
                                 const scheduling::contracts::PreparedScheduledWorkflow& prepared);

// Reopens a committed creation on a connection of its own: the journal entry must hold `result`
// under its digest, and the rows must still match its persisted state and evidence. Errors:
// "data_not_found" ("scheduled_workflow_receipt"), "scheduled_workflow_postcondition_failed".
std::expected<void, NativeDataError> verify_reopened_scheduled_workflow(
    const WorkflowStore& store, std::string_view operation_id,
    const MutationResult<scheduling::contracts::CreateScheduledWorkflowResult>& result);

}  // namespace vask::data::store::workflow_store
