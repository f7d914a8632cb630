// The helpers every workflow store operation shares: the write guard and the write transaction,
// the step-run record, the row mappers of workflows, step runs and runs, the single-row reads of
// a workflow and a run, the projection of a saved graph onto its workflows row, and the check
// that what is about to be written reads back through the reader that will load it.
// A row that does not map fails its whole read with "data_storage_failed" containing "workflow
// row is corrupt" (a version out of range: the corrupt-version text); rows are never skipped.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/native_data_error.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/sql/connection.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"
#include "data/workflow_records.hpp"
#include "data/workflow_store/workflow_store.hpp"
#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"
#include "scheduling/schedule_records.hpp"
#include "workflow/contracts/compiled_workflow_graph.hpp"
#include "workflow/contracts/proposal_records.hpp"
#include "workflow/contracts/run_records.hpp"
#include "workflow/routines/routine_records.hpp"

namespace vask::data::store::workflow_store {

// One step run as the run store lists it. The effect and argument digests and the step times are
// not part of it.
struct WorkflowStepRecord {
  std::string instance_id;
  std::string step_id;
  std::uint64_t ordinal = 0;
  std::string goal_id;
  std::string capability_id;
  std::vector<std::string> depends_on;
  workflow::contracts::WorkflowStepState state = workflow::contracts::WorkflowStepState::pending;
  std::optional<execution::effects::EffectDescriptorV0> effect;
  std::optional<execution::arguments::ResolvedExecutionArguments> arguments;
  std::optional<workflow::contracts::WorkflowPauseReason> pause_reason;
  std::vector<std::string> missing_fields;
  std::optional<execution::receipts::NativeReceipt> receipt;
  std::optional<std::string> receipt_digest;
  std::optional<std::string> error_code;
};

inline constexpr std::string_view kWorkflowRowCorrupt = "workflow row is corrupt";

// The column lists the mappers below read, in their order.
inline constexpr std::string_view kWorkflowColumns =
    "workflow_id,project_id,name,description,version,state,graph_digest,last_run_at_ms,"
    "created_at_ms,updated_at_ms";
inline constexpr std::string_view kStepColumns =
    "instance_id,step_id,ordinal,goal_id,capability_id,depends_on_json,state,effect_json,"
    "arguments_json,pause_reason,missing_fields_json,receipt_json,receipt_digest,error_code";
inline constexpr std::string_view kInstanceColumns =
    "instance_id,workflow_id,workflow_version,origin_turn_id,decision_digest,"
    "capability_manifest_version,run_key,state,current_step_id,output_json,pause_reason,"
    "error_code,created_at_ms,updated_at_ms,completed_at_ms";
// The schedule query: a schedule joined with its routine and that routine's workflow, without
// its WHERE or ORDER BY (schedule_query adds them); schedule_row maps its rows (recent runs left
// empty).
inline constexpr std::string_view kScheduleQuery =
    "SELECT s.schedule_id,s.routine_id,r.workflow_id,r.workflow_version,w.name,w.project_id,"
    "s.source_expression,s.normalized_expression,s.schedule_kind,s.timezone,"
    "r.watchdog_condition_json,r.watchdog_state_json,r.active,r.next_run_at_ms,"
    "r.pause_reason_code,s.created_at_ms,MAX(s.updated_at_ms,r.updated_at_ms) FROM schedules s "
    "JOIN workflow_routines r ON r.routine_id=s.routine_id JOIN workflows w ON "
    "w.workflow_id=r.workflow_id ";
inline constexpr std::string_view kRoutineColumns =
    "routine_id,workflow_id,workflow_version,schedule_json,missed_run_policy,missed_run_cap,"
    "required_connection_ids_json,controlled_destination_ids_json,watchdog_condition_json,"
    "watchdog_state_json,active,next_run_at_ms,pause_reason_code,created_at_ms,updated_at_ms";

// Takes the store's write lock and opens a connection for `body(Connection&)`, which returns a
// std::expected<_, NativeDataError>. A broken lock is "data_store_busy" ("data store write lock
// is unavailable"); a failed connection its own error. No transaction is begun.
template <class Body>
std::invoke_result_t<Body&, Connection&> with_write_guard(const WorkflowStore& store,
                                                          Body&& body) {
  using Result = std::invoke_result_t<Body&, Connection&>;
  return with_write_locked_connection(store.data(), body, [](const AccessFailure& failure) {
    if (failure.reason == AccessFailureReason::write_lock_broken) {
      return Result(std::unexpected(
          NativeDataError::make(kDataStoreBusy, kWriteLockUnavailableDiagnostic)));
    }
    return Result(std::unexpected(failure.error));
  });
}

// with_write_guard with the body inside one transaction: committed when the body succeeds, rolled
// back when it fails (its error returned unchanged). A failed begin or commit is
// "data_storage_failed".
template <class Body>
std::invoke_result_t<Body&, Connection&> in_write_transaction(const WorkflowStore& store,
                                                              Body&& body) {
  using Result = std::invoke_result_t<Body&, Connection&>;
  return with_write_guard(store, [&](Connection& connection) -> Result {
    SqlResult<Transaction> transaction = Transaction::begin(connection);
    if (!transaction) return std::unexpected(transaction.error().storage());
    Result result = body(connection);
    if (!result) return result;
    if (SqlStatus committed = transaction->commit(); !committed) {
      return std::unexpected(committed.error().storage());
    }
    return result;
  });
}

// The conversion error of a row that does not map: "workflow row is corrupt".
SqlError invalid_sql();

SqlResult<data::WorkflowRecord> workflow_row(const Statement& row);
SqlResult<WorkflowStepRecord> workflow_step_row(const Statement& row);
SqlResult<workflow::contracts::WorkflowInstanceRecord> workflow_instance_row(const Statement& row);
SqlResult<workflow::contracts::RoutineRecord> workflow_routine_row(const Statement& row);
SqlResult<scheduling::contracts::ScheduleRecord> schedule_row(const Statement& row);
std::string schedule_query(std::string_view tail);

// The run of `instance_id`, replayed false, or none. Failures: "data_storage_failed".
std::expected<std::optional<workflow::contracts::WorkflowInstanceRecord>, NativeDataError>
load_instance_row(Connection& connection, std::string_view instance_id);

// The workflows row of `workflow_id`: "data_not_found" for "workflow" when there is none, else
// "data_storage_failed" on any failure.
std::expected<data::WorkflowRecord, NativeDataError> select_workflow_record(
    Connection& connection, std::string_view workflow_id);

// Keeps the workflows row in step with the newest saved graph: inserts it ("ready", no project)
// or advances it when the graph's version is greater. Then "workflow_projection_conflict" when
// the stored version equals the graph's under another digest, "workflow_projection_missing" when
// it is lower. Requires: a transaction the caller rolls back on error.
std::expected<void, NativeDataError> ensure_workflow_projection(
    Connection& connection, const workflow::contracts::CompiledWorkflowGraph& graph,
    std::string_view graph_digest, std::int64_t now_ms);

// The workflow id of `graph` when it names itself without surrounding white space (the rows are
// keyed by it and the stored JSON carries it); else "data_invalid_field" for "workflow",
// "workflowId" from validate_entity_id, or "identifier must not carry surrounding white space".
std::expected<std::string, NativeDataError> exact_workflow_id(std::string_view workflow_id);

// A graph's stored text and digest, after checking that the strict reader reads the text back as
// the same graph; otherwise "workflow_graph_invalid" with the reader's text.
struct EncodedGraph {
  std::string text;
  std::string digest;
};
std::expected<EncodedGraph, NativeDataError> encode_graph(
    const workflow::contracts::CompiledWorkflowGraph& graph);

// The compact JSON text of a value for its `_json` column, once the reader that loads the column
// has read it back; otherwise "data_storage_failed" with the reader's text.
std::expected<std::string, NativeDataError> encode(const routing::TurnSnapshot& snapshot);
std::expected<std::string, NativeDataError> encode(const routing::TurnExecutionContext& context);
std::expected<std::string, NativeDataError> encode(
    const workflow::contracts::WorkflowAuthoringDefinition& definition);
std::expected<std::string, NativeDataError> encode(
    const execution::effects::EffectDescriptorV0& effect);
std::expected<std::string, NativeDataError> encode(
    const execution::arguments::ResolvedExecutionArguments& arguments);
std::expected<std::string, NativeDataError> encode(
    const execution::receipts::NativeReceipt& receipt);
std::expected<std::string, NativeDataError> encode(const std::vector<std::string>& texts);
// A run's output: any JSON value.
std::expected<std::string, NativeDataError> encode_output(const foundation::Json& output);

// Whether the snapshot and execution context were taken in the turn the graph was compiled in,
// under its capability manifest.
bool context_belongs(const workflow::contracts::CompiledWorkflowGraph& graph,
                     const routing::TurnSnapshot& snapshot,
                     const routing::TurnExecutionContext& context);

// SHA-256 of the snapshot text, ":" and the envelope text, as stored.
std::string context_digest(std::string_view snapshot_json, std::string_view envelope_json);

// The stored texts of a version's execution context and their digest.
struct EncodedContext {
  std::string snapshot_json;
  std::string envelope_json;
  std::string digest;
};
std::expected<EncodedContext, NativeDataError> encode_context(
    const routing::TurnSnapshot& snapshot, const routing::TurnExecutionContext& context);

// Inserts a version's graph or context row. A failed insert is map_constraint("workflow", ...)
// when `map_constraints`, else "data_storage_failed".
std::expected<void, NativeDataError> insert_graph_row(
    Connection& connection, const workflow::contracts::CompiledWorkflowGraph& graph,
    const EncodedGraph& encoded, std::int64_t now_ms, bool map_constraints);
std::expected<void, NativeDataError> insert_context_row(Connection& connection,
                                                        std::string_view workflow_id,
                                                        std::uint32_t version,
                                                        const EncodedContext& encoded,
                                                        std::int64_t now_ms, bool map_constraints);

}  // namespace vask::data::store::workflow_store
