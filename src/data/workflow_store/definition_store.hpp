// The definition side of a workflow: per version its compiled graph, the turn context it was
// compiled in and, for authored workflows, the authoring definition, each stored once with a
// digest that every read checks again; and the workflows row that lists it. A version bound to a
// graph, context or definition is never bound to another.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/workflow_records.hpp"
#include "data/workflow_store/workflow_store.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"
#include "workflow/contracts/compiled_workflow_graph.hpp"
#include "workflow/contracts/proposal_records.hpp"
#include "workflow/contracts/run_records.hpp"

namespace vask::data::store::workflow_store {

// Stores `graph` for its version (a repeat with the same digest writes no graph row) and projects
// it onto the workflows row. Errors: "data_invalid_field" (workflow id), "workflow_graph_invalid"
// (the graph does not read back), "workflow_definition_conflict" ("workflow version is already
// bound to another graph digest"), the projection's errors, "data_store_busy",
// "data_storage_failed". A failure leaves nothing behind.
std::expected<void, NativeDataError> save_compiled_workflow(
    const WorkflowStore& store, const workflow::contracts::CompiledWorkflowGraph& graph);

// The stored graph of a version, or none. "workflow_graph_corrupt" when its digest no longer
// matches; "data_corrupt" ("workflow_graph", "graph") when it does not decode.
std::expected<std::optional<workflow::contracts::CompiledWorkflowGraph>, NativeDataError>
load_compiled_workflow(const WorkflowStore& store, std::string_view workflow_id,
                       std::uint32_t workflow_version);

// Binds snapshot and execution context to the graph's version; a repeat with the same digest
// writes nothing. Errors: "workflow_context_mismatch" (turn or manifest differ),
// "workflow_context_conflict", "data_store_busy", "data_storage_failed".
std::expected<void, NativeDataError> save_workflow_execution_context(
    const WorkflowStore& store, const workflow::contracts::CompiledWorkflowGraph& graph,
    const routing::TurnSnapshot& snapshot, const routing::TurnExecutionContext& context);

struct WorkflowExecutionContextPair {
  routing::TurnSnapshot snapshot;
  routing::TurnExecutionContext context;
};

// The stored context of a version. A missing row is "data_storage_failed"; a digest that no
// longer matches "workflow_context_corrupt"; text that does not decode "data_corrupt".
std::expected<WorkflowExecutionContextPair, NativeDataError> load_workflow_execution_context(
    const WorkflowStore& store, std::string_view workflow_id, std::uint32_t workflow_version);

// The authoring definition of a version, or none. "workflow_authoring_definition_corrupt" when
// its digest or identity does not match; "data_invalid_field" for a bad workflow id.
std::expected<std::optional<workflow::contracts::WorkflowAuthoringDefinition>, NativeDataError>
load_workflow_authoring_definition(const WorkflowStore& store, std::string_view workflow_id,
                                   std::uint32_t workflow_version);

struct AuthoredWorkflowSave {
  std::string_view operation_id;
  std::string_view operation;  // "workflow.create", "workflow.update" or "workflow.duplicate"
  std::optional<std::string_view> project_id;
  std::optional<std::uint32_t> expected_version;
  const workflow::contracts::CompiledWorkflowGraph& graph;
  const routing::TurnSnapshot& snapshot;
  const routing::TurnExecutionContext& context;
  const workflow::contracts::WorkflowAuthoringDefinition& definition;
};

// Saves graph, context, definition and the workflows row of an authored workflow in one journaled
// write; the same operation id with the same inputs replays. Errors: the id checks,
// "workflow_context_mismatch", "workflow_graph_invalid", "workflow_version_conflict",
// "data_not_found" ("workflow" or "project"), "data_conflict" (the version already has rows),
// and the journal's own.
std::expected<MutationResult<data::WorkflowRecord>, NativeDataError> persist_authored_workflow(
    const WorkflowStore& store, const AuthoredWorkflowSave& save);

// The run `instance_id`, or none.
std::expected<std::optional<workflow::contracts::WorkflowInstanceRecord>, NativeDataError>
load_workflow_instance(const WorkflowStore& store, std::string_view instance_id);

// The workflows without a staged deletion, archived ones only when asked, of one project when
// given; most recently updated first, ties by id.
std::expected<std::vector<data::WorkflowRecord>, NativeDataError>
list_workflows_including_archived(const WorkflowStore& store, bool include_archived,
                                  std::optional<std::string_view> project_id);

}  // namespace vask::data::store::workflow_store
