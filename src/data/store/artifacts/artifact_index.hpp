// The artifact index: files the assistant produced and proved, each kept with its canonical
// path, size and SHA-256. Every listing and export check reads the files again and stores the
// outcome ("verified", "missing", "changed"); clearing removes the entries that no longer
// verify. The index only reads files: it never writes, moves or deletes one.
//
// Thread safety: reads open their own connection without the write lock; the refresh and the
// clearing hold the store's write lock, and a transaction, while they check files.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/project_records.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/connection.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"

namespace vask::data::store::artifact_store {

// A file larger than this never verifies, and no receipt reporting more enters the index.
inline constexpr std::uint64_t kProductIndexByteBound = 16'777'216;

// The eleven columns of artifacts in table order, as artifact_row reads them.
inline constexpr std::string_view kArtifactColumns =
    "artifact_id,project_id,session_id,kind,display_name,canonical_path,byte_length,sha256,"
    "verification_state,created_at_ms,verified_at_ms";

// The same columns of the table aliased "a", for joins.
inline constexpr std::string_view kQualifiedArtifactColumns =
    "a.artifact_id,a.project_id,a.session_id,a.kind,a.display_name,a.canonical_path,"
    "a.byte_length,a.sha256,a.verification_state,a.created_at_ms,a.verified_at_ms";

// Maps a row of kArtifactColumns. A negative byte length is the database layer's conversion
// error naming artifact.byteLength.
SqlResult<ArtifactRecord> artifact_row(const Statement& row);

// The artifact `artifact_id` on the caller's connection, staged ones included.
// "data_not_found" for "artifact"; "data_storage_failed".
std::expected<ArtifactRecord, NativeDataError> select_artifact(Connection& connection,
                                                               std::string_view artifact_id);

// "verified", "missing" or "changed" for the file the record names; follows no link, hashes at
// most kProductIndexByteBound bytes, never fails.
std::string verify_indexed_artifact(const ArtifactRecord& record);

// Checks each file and stores each changed state with the current time; the records in input
// order with their new states. A row that is gone is skipped. "data_lock_failed";
// "data_storage_failed" with nothing stored.
std::expected<std::vector<ArtifactRecord>, NativeDataError> refresh_artifact_records(
    const DataStore& store, std::vector<ArtifactRecord> records);

// The entries not staged for deletion, of the project and/or linked to the chat when given (each
// then named with that chat), newest verification first, ties by id; refreshed before return.
std::expected<std::vector<ArtifactRecord>, NativeDataError> list_artifacts(
    const DataStore& store, const std::optional<std::string>& project_id,
    const std::optional<std::string>& session_id);

// The entry, refreshed, when its file still verifies; staged entries are found too.
// "artifact_export_source_unverified" otherwise.
std::expected<ArtifactRecord, NativeDataError> verified_artifact_for_export(
    const DataStore& store, std::string_view artifact_id);

// "artifact.clear_stale" on "artifact_index": deletes every entry not staged for deletion whose
// file does not verify now, and counts them. Stored states of the others are left alone.
std::expected<MutationResult<ClearedStaleArtifactsRecord>, NativeDataError> clear_stale_artifacts(
    const DataStore& store, ClearStaleArtifactsRequest request);

}  // namespace vask::data::store::artifact_store
