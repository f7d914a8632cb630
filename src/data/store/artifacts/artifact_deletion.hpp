// An artifact entry's deletion in two steps: staging hides it from listings and clearing and can
// be undone; committing, allowed at any time, removes the entry with its links and inspection.
// The file on disk is never touched. The opening's pass commits expired stagings.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/project_records.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store::artifact_store {

inline constexpr std::int64_t kArtifactUndoWindowMs = 10'000;

// "artifact.delete.stage": purge time = now + 10 s. "data_not_found" for "artifact";
// "data_conflict" when already staged.
std::expected<MutationResult<RecoverableArtifactDeletionRecord>, NativeDataError>
stage_artifact_deletion(const DataStore& store, DeleteArtifactRequest request);

// "artifact.delete.undo": the entry as stored. "data_not_found" for
// "recoverable_artifact_deletion" when not staged.
std::expected<MutationResult<ArtifactRecord>, NativeDataError> undo_artifact_deletion(
    const DataStore& store, DeleteArtifactRequest request);

// "artifact.delete.commit": removes a staged entry. "data_not_found" for
// "recoverable_artifact_deletion" when not staged.
std::expected<MutationResult<ArtifactDeletionRecord>, NativeDataError> commit_artifact_deletion(
    const DataStore& store, DeleteArtifactRequest request);

// The staged deletions, oldest first, ties by artifact id; no file is checked.
std::expected<std::vector<RecoverableArtifactDeletionRecord>, NativeDataError>
list_recoverable_artifact_deletions(const DataStore& store);

// Commits every staged deletion whose purge time has come, under the operation id derived from
// its staging. A commit that fails records "recoverable_deletion.commit_pending" (entity kind and
// code only), stays staged for the next opening, and the pass goes on. Errors: only the listing's.
std::expected<void, NativeDataError> reconcile_expired_artifact_deletions(const DataStore& store);

}  // namespace vask::data::store::artifact_store
