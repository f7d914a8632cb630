#include "data/store/artifacts/artifact_index.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/file_digest.hpp"

namespace vask::data::store::artifact_store {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEntity = "artifact";

const std::string kSelectOne =
    "SELECT " + std::string(kArtifactColumns) + " FROM artifacts WHERE artifact_id=?1";

constexpr std::string_view kVerified = "verified";

}  // namespace

SqlResult<ArtifactRecord> artifact_row(const Statement& row) {
  auto length = read_column<std::int64_t>(row, 6);
  if (!length) return std::unexpected(std::move(length.error()));
  if (*length < 0) return std::unexpected(sql_decode_error(NativeDataError::corrupt(kEntity, "byteLength")));
  auto head = read_columns<std::string, std::optional<std::string>, std::optional<std::string>,
                           std::string, std::string, std::string>(row, 0);
  if (!head) return std::unexpected(std::move(head.error()));
  auto tail = read_columns<std::string, std::string, std::int64_t, std::int64_t>(row, 7);
  if (!tail) return std::unexpected(std::move(tail.error()));
  ArtifactRecord record;
  std::tie(record.artifact_id, record.project_id, record.session_id, record.kind,
           record.display_name, record.canonical_path) = std::move(*head);
  record.byte_length = static_cast<std::uint64_t>(*length);
  std::tie(record.sha256, record.verification_state, record.created_at_ms,
           record.verified_at_ms) = std::move(*tail);
  return record;
}

std::expected<ArtifactRecord, NativeDataError> select_artifact(Connection& connection,
                                                               std::string_view artifact_id) {
  auto record = query_single_row(connection, kSelectOne, artifact_row, artifact_id);
  if (record) return std::move(*record);
  if (record.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(NativeDataError::not_found(kEntity));
  }
  return std::unexpected(record.error().storage());
}

std::string verify_indexed_artifact(const ArtifactRecord& record) {
  const fs::path path(record.canonical_path);
  struct stat metadata {};
  if (::lstat(path.c_str(), &metadata) != 0) return errno == ENOENT ? "missing" : "changed";
  if (!S_ISREG(metadata.st_mode)) return "changed";
  if (static_cast<std::uint64_t>(metadata.st_size) != record.byte_length) return "changed";
  std::error_code error;
  const fs::path resolved = fs::canonical(path, error);
  if (error || resolved != path) return "changed";
  if (static_cast<std::uint64_t>(metadata.st_size) > kProductIndexByteBound) return "changed";
  foundation::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return "changed";
  auto digest = foundation::sha256_reader_bounded(std::move(file), kProductIndexByteBound);
  if (!digest || !*digest) return "changed";
  return foundation::lower_hex(**digest) == record.sha256 ? std::string(kVerified) : "changed";
}

std::expected<std::vector<ArtifactRecord>, NativeDataError> refresh_artifact_records(
    const DataStore& store, std::vector<ArtifactRecord> records) {
  using Refreshed = std::expected<std::vector<ArtifactRecord>, NativeDataError>;
  if (records.empty()) return records;
  const std::int64_t now_ms = foundation::unix_time_ms_i64();
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> Refreshed {
        auto transaction = Transaction::begin(connection);
        if (!transaction) return std::unexpected(transaction.error().storage());
        auto update = connection.prepare(
            "UPDATE artifacts SET verification_state=?2,verified_at_ms=?3 WHERE artifact_id=?1");
        if (!update) return std::unexpected(update.error().storage());
        for (ArtifactRecord& record : records) {
          std::string state = verify_indexed_artifact(record);
          if (state == record.verification_state) continue;
          SqlStatus done = update->reset();
          if (done) done = update->bind_all(record.artifact_id, state, now_ms);
          if (done) done = update->execute();
          if (!done) return std::unexpected(done.error().storage());
          record.verification_state = std::move(state);
          record.verified_at_ms = now_ms;
        }
        if (auto committed = transaction->commit(); !committed) {
          return std::unexpected(committed.error().storage());
        }
        return std::move(records);
      },
      [](const AccessFailure& failure) -> Refreshed { return std::unexpected(failure.error); });
}

std::expected<std::vector<ArtifactRecord>, NativeDataError> list_artifacts(
    const DataStore& store, const std::optional<std::string>& project_id,
    const std::optional<std::string>& session_id) {
  std::optional<std::string> project;
  std::optional<std::string> session;
  if (project_id) {
    auto checked = validate_entity_id(*project_id, "project_", kEntity, "projectId");
    if (!checked) return std::unexpected(std::move(checked.error()));
    project = std::move(*checked);
  }
  if (session_id) {
    auto checked = validate_entity_id(*session_id, "chat_", kEntity, "sessionId");
    if (!checked) return std::unexpected(std::move(checked.error()));
    session = std::move(*checked);
  }
  const std::string sql =
      "SELECT " + std::string(kQualifiedArtifactColumns) +
      " FROM artifacts a WHERE NOT EXISTS(SELECT 1 FROM recoverable_artifact_deletions r WHERE "
      "r.artifact_id=a.artifact_id) AND (?1 IS NULL OR a.project_id=?1) AND (?2 IS NULL OR "
      "EXISTS(SELECT 1 FROM chat_artifacts c WHERE c.artifact_id=a.artifact_id AND "
      "c.session_id=?2)) ORDER BY a.verified_at_ms DESC,a.artifact_id";
  auto listed = with_connection(
      store,
      [&](Connection& connection) -> std::expected<std::vector<ArtifactRecord>, NativeDataError> {
        SqlResult<Statement> statement = connection.prepare(sql);
        if (!statement) return std::unexpected(statement.error().storage());
        if (SqlStatus bound = statement->bind_all(project, session); !bound) {
          return std::unexpected(bound.error().storage());
        }
        return collect_rows(*statement, artifact_row);
      });
  if (!listed) return listed;
  if (session) {
    for (ArtifactRecord& record : *listed) record.session_id = session;
  }
  return refresh_artifact_records(store, std::move(*listed));
}

std::expected<ArtifactRecord, NativeDataError> verified_artifact_for_export(
    const DataStore& store, std::string_view artifact_id) {
  auto id = validate_entity_id(artifact_id, "artifact_", kEntity, "artifactId");
  if (!id) return std::unexpected(std::move(id.error()));
  auto record = with_connection(
      store, [&](Connection& connection) { return select_artifact(connection, *id); });
  if (!record) return std::unexpected(std::move(record.error()));
  auto refreshed = refresh_artifact_records(store, {std::move(*record)});
  if (!refreshed) return std::unexpected(std::move(refreshed.error()));
  ArtifactRecord& checked = refreshed->front();
  if (checked.verification_state != kVerified) {
    return std::unexpected(NativeDataError::make(
        "artifact_export_source_unverified",
        "the selected artifact no longer matches its verified receipt"));
  }
  return std::move(checked);
}

std::expected<MutationResult<ClearedStaleArtifactsRecord>, NativeDataError> clear_stale_artifacts(
    const DataStore& store, ClearStaleArtifactsRequest request) {
  auto operation = validate_operation_id(request.operation_id);
  if (!operation) return std::unexpected(std::move(operation.error()));
  return mutate_existing<ClearedStaleArtifactsRecord>(
      store, *operation, "artifact.clear_stale", "artifact_index", "artifact_index",
      foundation::Json::object(),
      [](const MutationContext& context)
          -> std::expected<ClearedStaleArtifactsRecord, NativeDataError> {
        Connection& connection = context.connection;
        SqlResult<Statement> statement = connection.prepare(
            "SELECT " + std::string(kArtifactColumns) +
            " FROM artifacts WHERE NOT EXISTS(SELECT 1 FROM recoverable_artifact_deletions r "
            "WHERE r.artifact_id=artifacts.artifact_id)");
        if (!statement) return std::unexpected(statement.error().storage());
        auto rows = collect_rows(*statement, artifact_row);
        if (!rows) return std::unexpected(std::move(rows.error()));
        ClearedStaleArtifactsRecord cleared;
        cleared.removed_at_ms = context.now_ms;
        auto remove = connection.prepare("DELETE FROM artifacts WHERE artifact_id=?1");
        if (!remove) return std::unexpected(remove.error().storage());
        for (const ArtifactRecord& record : *rows) {
          if (verify_indexed_artifact(record) == kVerified) continue;
          SqlStatus done = remove->reset();
          if (done) done = remove->bind_all(record.artifact_id);
          if (done) done = remove->execute();
          if (!done) return std::unexpected(done.error().storage());
          cleared.removed_count += static_cast<std::uint64_t>(connection.changes());
        }
        return cleared;
      });
}

}  // namespace vask::data::store::artifact_store
