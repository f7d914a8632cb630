// Workflow runs: one workflow_instances row and one workflow_step_runs row per step of the graph
// it runs, moved through their states only by updates guarded on the exact state they leave, so
// that an effect is never reserved twice, a receipt binds only to the effect that was running and
// a restart never repeats an effect whose outcome was not recorded. The run's progress is mirrored
// onto its workflows row. Every write holds the store's write lock and runs in one transaction:
// a refused or failed call leaves nothing behind. Reads take no lock.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/native_data_error.hpp"
#include "data/workflow_store/workflow_rows.hpp"
#include "data/workflow_store/workflow_store.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/json.hpp"
#include "workflow/contracts/compiled_workflow_graph.hpp"
#include "workflow/contracts/run_records.hpp"

namespace vask::data::store::workflow_store {

// "workflow_instance_" and the first 32 hex digits of SHA-256("<workflow id>:<version>:<run
// key>"): the same workflow, version and run key always name the same run.
std::string workflow_instance_id(std::string_view workflow_id, std::uint32_t workflow_version,
                                 std::string_view run_key);

// Creates the run of a saved graph under `run_key`. The graph must equal the saved one:
// "workflow_definition_missing" when none is saved, "workflow_definition_conflict" when it
// differs. Then as create_materialized_workflow_instance.
std::expected<workflow::contracts::WorkflowInstanceRecord, NativeDataError>
create_workflow_instance(const WorkflowStore& store,
                         const workflow::contracts::CompiledWorkflowGraph& graph,
                         std::string_view run_key);

// Creates the run of a saved workflow run again in a new turn: `rebound` is the saved graph with
// only its turn binding changed (validate_occurrence_rebind). Errors: "data_not_found"
// ("workflow_graph") when none is saved, "workflow_definition_conflict", then as
// create_materialized_workflow_instance.
std::expected<workflow::contracts::WorkflowInstanceRecord, NativeDataError>
create_rebound_workflow_instance(const WorkflowStore& store,
                                 const workflow::contracts::CompiledWorkflowGraph& rebound,
                                 std::string_view run_key);

// Creates the run and its step runs (effect and deferred steps pending, pause steps paused). A run
// that already exists is returned unchanged with replayed true. Errors: "workflow_field_invalid"
// (run key: 1 to 200 of ASCII letters, digits and "-./:_"), "data_storage_failed",
// "workflow_postcondition_failed" when the run does not read back.
std::expected<workflow::contracts::WorkflowInstanceRecord, NativeDataError>
create_materialized_workflow_instance(const WorkflowStore& store,
                                      const workflow::contracts::CompiledWorkflowGraph& graph,
                                      std::string_view run_key);

struct StepReserved {};
struct StepAlreadyVerified {
  execution::receipts::NativeReceipt receipt;
};
struct StepAlreadyClaimed {};
using WorkflowStepReservation = std::variant<StepReserved, StepAlreadyVerified, StepAlreadyClaimed>;

// Reserves a pending step whose dependencies are verified and sets its run running at that step.
// A step reserved, running or recovery_required is StepAlreadyClaimed; a verified one carries its
// receipt. Errors: "workflow_effect_conflict" (digest null or other, checked first),
// "workflow_step_not_runnable" (paused, failed), "workflow_dependency_unverified",
// "workflow_state_conflict" ("workflow instance is not runnable") when the run is no longer
// pending or running, "data_corrupt" ("workflow_step"), "data_storage_failed" (no such step).
std::expected<WorkflowStepReservation, NativeDataError> reserve_workflow_step(
    const WorkflowStore& store, std::string_view instance_id, std::string_view step_id,
    std::string_view effect_digest);

// Moves a reserved step to running and its workflows row to "running", together.
// Errors: "workflow_state_conflict" (the step is not reserved), "workflow_projection_missing".
std::expected<void, NativeDataError> mark_workflow_step_running(const WorkflowStore& store,
                                                                std::string_view instance_id,
                                                                std::string_view step_id);

// Verifies a running step with `receipt`. The receipt must carry `receipt_binding_digest` and the
// step the effect digest; otherwise "workflow_receipt_conflict" and nothing changes.
std::expected<void, NativeDataError> complete_workflow_step(
    const WorkflowStore& store, std::string_view instance_id, std::string_view step_id,
    std::string_view effect_digest, std::string_view receipt_binding_digest,
    const execution::receipts::NativeReceipt& receipt);

// Fails a reserved or running step, its run and its workflows row ("failed", also when the step
// needs recovery). Errors: "workflow_field_invalid" (error code: 1 to 160 of ASCII letters,
// digits and "-./:_"), "workflow_state_conflict" ("workflow step state transition was rejected")
// when the step is in another state.
std::expected<void, NativeDataError> fail_workflow_step(
    const WorkflowStore& store, std::string_view instance_id, std::string_view step_id,
    bool needs_recovery, std::string_view error_code,
    const std::optional<execution::receipts::NativeReceipt>& receipt);

// Pauses a pending or running run at `step_id`; "workflow_state_conflict" otherwise.
std::expected<void, NativeDataError> pause_workflow_instance(
    const WorkflowStore& store, std::string_view instance_id, std::string_view step_id,
    workflow::contracts::WorkflowPauseReason reason);

// Binds the effect and arguments of a pending, unbound deferred step, once;
// "workflow_binding_conflict" otherwise.
std::expected<void, NativeDataError> bind_pending_workflow_step(
    const WorkflowStore& store, std::string_view instance_id, std::string_view step_id,
    const execution::effects::EffectDescriptorV0& effect,
    const execution::arguments::ResolvedExecutionArguments& arguments);

// Pauses a pending, unbound deferred step and its run for native configuration;
// "workflow_pause_conflict" otherwise.
std::expected<void, NativeDataError> pause_pending_workflow_step_for_configuration(
    const WorkflowStore& store, std::string_view instance_id, std::string_view step_id);

// Returns a paused step to pending with its effect and arguments, and its run;
// "workflow_pause_conflict" when the step is not paused.
std::expected<void, NativeDataError> resolve_workflow_pause(
    const WorkflowStore& store, std::string_view instance_id, std::string_view step_id,
    const execution::effects::EffectDescriptorV0& effect,
    const execution::arguments::ResolvedExecutionArguments& arguments);

// Completes a run whose every step is verified ("workflow_postcondition_failed" otherwise), with
// its output, and its workflows row.
std::expected<void, NativeDataError> complete_workflow_instance(const WorkflowStore& store,
                                                                std::string_view instance_id,
                                                                const foundation::Json& output);

// The step runs of a run in ordinal order (empty when it has none).
std::expected<std::vector<WorkflowStepRecord>, NativeDataError> list_workflow_steps(
    const WorkflowStore& store, std::string_view instance_id);

// The runs of one workflow, or of all, most recently updated first, ties by id.
std::expected<std::vector<workflow::contracts::WorkflowInstanceRecord>, NativeDataError>
list_workflow_instances(const WorkflowStore& store, std::optional<std::string_view> workflow_id);

struct WorkflowRecoveryCounts {
  std::uint64_t reset_reserved_steps = 0;
  std::uint64_t quarantined_running_steps = 0;
};

// Once per process, before any run starts: reserved steps return to pending; running steps and
// their runs become recovery_required ("workflow_outcome_ambiguous"); other running runs return
// to pending without a current step. Workflows rows are left alone.
std::expected<WorkflowRecoveryCounts, NativeDataError> recover_workflows_after_restart(
    const WorkflowStore& store);

}  // namespace vask::data::store::workflow_store
