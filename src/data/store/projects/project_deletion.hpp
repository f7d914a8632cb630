// A project's deletion in two steps: staging hides the project from the list and can be undone;
// committing, allowed at any time, deletes the project row (its documents, chunks, scratchpad,
// artifact links and memories go with it; its chats, workflows and artifacts stay, detached) and
// then removes its private document folder. The opening's pass commits expired stagings and
// removes folders of projects that no longer exist.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/project_records.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store {

inline constexpr std::int64_t kProjectUndoWindowMs = 10'000;

// "project.delete.stage": purge time = now + 10 s; the project row is left as it is.
// "data_not_found" for "project"; "data_conflict" when already staged.
std::expected<MutationResult<RecoverableProjectDeletionRecord>, NativeDataError>
stage_project_deletion(const DataStore& store, DeleteProjectRequest request);

// "project.delete.undo": removes the staging, whatever its purge time, and returns the project.
// "data_not_found" for "recoverable_project_deletion" when not staged.
std::expected<MutationResult<ProjectRecord>, NativeDataError> undo_project_deletion(
    const DataStore& store, DeleteProjectRequest request);

// "project.delete.commit": deletes a staged project and checks that nothing still names it, then
// (also on a replay) removes its document folder without following links.
// Errors: "data_not_found" for "recoverable_project_deletion"; "data_postcondition_failed";
// "project_document_cleanup_failed" with the database deletion committed (a repeat retries).
std::expected<MutationResult<std::string>, NativeDataError> commit_project_deletion(
    const DataStore& store, DeleteProjectRequest request);

// The staged deletions, oldest staging first, ties by project id; expired ones included.
std::expected<std::vector<RecoverableProjectDeletionRecord>, NativeDataError>
list_recoverable_project_deletions(const DataStore& store);

// Removes every entry of the project-documents folder that names no project row, links removed
// and never followed. Returns how many entries could not be removed.
std::expected<std::size_t, NativeDataError> remove_orphan_project_document_folders(
    const DataStore& store);

}  // namespace vask::data::store
