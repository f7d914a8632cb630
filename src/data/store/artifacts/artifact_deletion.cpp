#include "data/store/artifacts/artifact_deletion.hpp"

#include <string>
#include <utility>

#include "data/store/artifacts/artifact_index.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/mutation_replay.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/journal/staged_deletion.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/clock.hpp"
#include "launch/activity_logger.hpp"

namespace vask::data::store::artifact_store {

namespace {

constexpr std::string_view kEntity = "artifact";
constexpr std::string_view kStagingEntity = "recoverable_artifact_deletion";

struct Ids {
  std::string operation_id;
  std::string artifact_id;
  foundation::Json request;
};

std::expected<Ids, NativeDataError> checked_ids(const DeleteArtifactRequest& request) {
  auto operation = validate_operation_id(request.operation_id);
  if (!operation) return std::unexpected(std::move(operation.error()));
  auto artifact = validate_entity_id(request.artifact_id, "artifact_", kEntity, "artifactId");
  if (!artifact) return std::unexpected(std::move(artifact.error()));
  foundation::Json value = {{"artifactId", *artifact}};
  return Ids{std::move(*operation), std::move(*artifact), std::move(value)};
}

SqlResult<RecoverableArtifactDeletionRecord> recoverable_row(const Statement& row) {
  auto artifact = artifact_row(row);
  if (!artifact) return std::unexpected(std::move(artifact.error()));
  auto times = read_columns<std::int64_t, std::int64_t>(row, 11);
  if (!times) return std::unexpected(std::move(times.error()));
  const auto [deleted_at, purge_after] = *times;
  return RecoverableArtifactDeletionRecord{std::move(*artifact), deleted_at, purge_after};
}

}  // namespace

std::expected<MutationResult<RecoverableArtifactDeletionRecord>, NativeDataError>
stage_artifact_deletion(const DataStore& store, DeleteArtifactRequest request) {
  auto ids = checked_ids(request);
  if (!ids) return std::unexpected(std::move(ids.error()));
  return mutate_existing<RecoverableArtifactDeletionRecord>(
      store, ids->operation_id, "artifact.delete.stage", kEntity, ids->artifact_id, ids->request,
      [&](const MutationContext& context)
          -> std::expected<RecoverableArtifactDeletionRecord, NativeDataError> {
        auto artifact = select_artifact(context.connection, ids->artifact_id);
        if (!artifact) return std::unexpected(std::move(artifact.error()));
        auto purge_after = insert_staged_deletion(
            context.connection, "recoverable_artifact_deletions", "artifact_id", ids->artifact_id,
            ids->operation_id, context.now_ms, kArtifactUndoWindowMs, kEntity);
        if (!purge_after) return std::unexpected(std::move(purge_after.error()));
        return RecoverableArtifactDeletionRecord{std::move(*artifact), context.now_ms,
                                                 *purge_after};
      });
}

std::expected<MutationResult<ArtifactRecord>, NativeDataError> undo_artifact_deletion(
    const DataStore& store, DeleteArtifactRequest request) {
  auto ids = checked_ids(request);
  if (!ids) return std::unexpected(std::move(ids.error()));
  return mutate_existing<ArtifactRecord>(
      store, ids->operation_id, "artifact.delete.undo", kEntity, ids->artifact_id, ids->request,
      [&](const MutationContext& context) -> std::expected<ArtifactRecord, NativeDataError> {
        auto removed =
            remove_staged_deletion(context.connection, "recoverable_artifact_deletions",
                                   "artifact_id", ids->artifact_id, kStagingEntity);
        if (!removed) return std::unexpected(std::move(removed.error()));
        return select_artifact(context.connection, ids->artifact_id);
      });
}

std::expected<MutationResult<ArtifactDeletionRecord>, NativeDataError> commit_artifact_deletion(
    const DataStore& store, DeleteArtifactRequest request) {
  auto ids = checked_ids(request);
  if (!ids) return std::unexpected(std::move(ids.error()));
  return mutate_existing<ArtifactDeletionRecord>(
      store, ids->operation_id, "artifact.delete.commit", kEntity, ids->artifact_id, ids->request,
      [&](const MutationContext& context)
          -> std::expected<ArtifactDeletionRecord, NativeDataError> {
        auto removed = execute_counted(context.connection,
                           "DELETE FROM artifacts WHERE artifact_id=?1 AND EXISTS(SELECT 1 FROM "
                           "recoverable_artifact_deletions WHERE artifact_id=?1)",
                           ids->artifact_id);
        if (!removed) return std::unexpected(std::move(removed.error()));
        if (*removed != 1) return std::unexpected(NativeDataError::not_found(kStagingEntity));
        return ArtifactDeletionRecord{1, ids->artifact_id, true, context.now_ms};
      });
}

std::expected<std::vector<RecoverableArtifactDeletionRecord>, NativeDataError>
list_recoverable_artifact_deletions(const DataStore& store) {
  return with_connection(
      store,
      [](Connection& connection)
          -> std::expected<std::vector<RecoverableArtifactDeletionRecord>, NativeDataError> {
        const std::string sql =
            "SELECT " + std::string(kQualifiedArtifactColumns) +
            ",d.deleted_at_ms,d.purge_after_ms FROM recoverable_artifact_deletions d JOIN "
            "artifacts a ON a.artifact_id=d.artifact_id ORDER BY d.deleted_at_ms,d.artifact_id";
        SqlResult<Statement> statement = connection.prepare(sql);
        if (!statement) return std::unexpected(statement.error().storage());
        return collect_rows(*statement, recoverable_row);
      });
}

std::expected<void, NativeDataError> reconcile_expired_artifact_deletions(const DataStore& store) {
  auto staged = list_recoverable_artifact_deletions(store);
  if (!staged) return std::unexpected(std::move(staged.error()));
  const std::int64_t now_ms = foundation::unix_time_ms_i64();
  for (const RecoverableArtifactDeletionRecord& entry : *staged) {
    if (entry.purge_after_ms > now_ms) continue;
    const std::string& artifact_id = entry.artifact.artifact_id;
    auto staged_operation = with_connection(
        store, [&](Connection& connection) -> std::expected<std::string, NativeDataError> {
          auto value = query_single_row(
              connection,
              "SELECT staged_operation_id FROM recoverable_artifact_deletions WHERE artifact_id=?1",
              [](const Statement& row) { return row.column_text(0); }, artifact_id);
          if (!value) return std::unexpected(value.error().storage());
          return std::move(*value);
        });
    std::expected<MutationResult<ArtifactDeletionRecord>, NativeDataError> committed =
        staged_operation
            ? commit_artifact_deletion(
                  store, DeleteArtifactRequest{recovery_commit_operation_id(
                                                   kEntity, artifact_id, *staged_operation),
                                               artifact_id})
            : std::unexpected(std::move(staged_operation.error()));
    if (!committed) record_commit_pending(store, kEntity, committed.error());
  }
  return {};
}

}  // namespace vask::data::store::artifact_store
