// Taking a workflow out of use: archiving (or restoring) it, and its two-step deletion. Staging
// hides the workflow from the workflow list for an undo window of 10 seconds and changes nothing
// else; undo removes the staging; commit deletes the workflow with its routines, runs, contexts,
// graphs and definitions (journal rows stay). Every opening of the store commits the stagings
// whose window has passed. The four writes are journaled under the caller's operation id.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/workflow_records.hpp"
#include "data/workflow_store/workflow_store.hpp"
#include "workflow/contracts/run_records.hpp"

namespace vask::data::store::workflow_store {

inline constexpr std::int64_t WORKFLOW_DELETION_UNDO_WINDOW_MS = 10000;
inline constexpr std::string_view kWorkflowExpiryOperationPrefix = "workflow-expiry:";

// Sets the workflow "archived", or "ready" when `archived` is false, whatever its state.
// Errors: the id checks ("data_invalid_operation_id", "data_invalid_field"), "data_not_found"
// for "workflow", and the journal's own ("data_operation_conflict" among them).
std::expected<MutationResult<data::WorkflowRecord>, NativeDataError> archive_workflow(
    const WorkflowStore& store, std::string_view operation_id, std::string_view workflow_id,
    bool archived);

// Stages the deletion: purge time now + 10000 ms. "data_not_found" for "workflow";
// "data_conflict" when it is already staged.
std::expected<MutationResult<workflow::contracts::RecoverableWorkflowDeletionRecord>,
              NativeDataError>
stage_workflow_deletion(const WorkflowStore& store, std::string_view operation_id,
                        std::string_view workflow_id);

// Removes the staging, also after its window; "data_not_found" for
// "recoverable_workflow_deletion" when there is none.
std::expected<MutationResult<data::WorkflowRecord>, NativeDataError> undo_workflow_deletion(
    const WorkflowStore& store, std::string_view operation_id, std::string_view workflow_id);

// Deletes a staged workflow for good; its value is the workflow id. "data_not_found" for
// "recoverable_workflow_deletion" when it is not staged (nothing is deleted).
std::expected<MutationResult<std::string>, NativeDataError> commit_workflow_deletion(
    const WorkflowStore& store, std::string_view operation_id, std::string_view workflow_id);

// The staged deletions, oldest staging first, ties by workflow id, expired ones included.
std::expected<std::vector<workflow::contracts::RecoverableWorkflowDeletionRecord>,
              NativeDataError>
list_recoverable_workflow_deletions(const WorkflowStore& store);

// Commits, in workflow id order, every staging whose purge time has come, each under
// "workflow-expiry:" + SHA-256 of its staging operation id. A commit that fails is recorded as
// "recoverable_deletion.commit_pending" (entityKind "workflow") and stays staged for the next
// opening; the pass goes on. Fails only when the stagings cannot be read.
std::expected<void, NativeDataError> reconcile_expired_workflow_deletions(
    const WorkflowStore& store);

}  // namespace vask::data::store::workflow_store
