#include "data/store/projects/project_deletion.hpp"

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/journal/staged_deletion.hpp"
#include "data/store/projects/project_documents.hpp"
#include "data/store/projects/project_queries.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEntity = "project";
constexpr std::string_view kStagingEntity = "recoverable_project_deletion";

struct Ids {
  std::string operation_id;
  std::string project_id;
  foundation::Json request;
};

std::expected<Ids, NativeDataError> checked_ids(const DeleteProjectRequest& request) {
  auto operation = validate_operation_id(request.operation_id);
  if (!operation) return std::unexpected(std::move(operation.error()));
  auto project = validate_entity_id(request.project_id, "project_", kEntity, "projectId");
  if (!project) return std::unexpected(std::move(project.error()));
  foundation::Json value = {{"projectId", *project}};
  return Ids{std::move(*operation), std::move(*project), std::move(value)};
}

template <class... Params>
std::expected<std::int64_t, NativeDataError> count(Connection& connection, std::string_view sql,
                                                   const Params&... params) {
  auto value = query_single_row(
      connection, sql, [](const Statement& row) { return row.column_i64(0); }, params...);
  if (!value) return std::unexpected(value.error().storage());
  return *value;
}

std::expected<std::string, NativeDataError> commit_body(Connection& connection,
                                                        const std::string& project_id) {
  auto staged = count(connection,
                      "SELECT EXISTS(SELECT 1 FROM recoverable_project_deletions "
                      "WHERE project_id=?1)",
                      project_id);
  if (!staged) return std::unexpected(std::move(staged.error()));
  if (*staged != 1) return std::unexpected(NativeDataError::not_found(kStagingEntity));
  auto deleted = execute_counted(connection, "DELETE FROM projects WHERE project_id=?1", project_id);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  if (*deleted != 1) {
    return std::unexpected(
        NativeDataError::make(kDataPostconditionFailed, "project was not permanently deleted"));
  }
  auto remaining = count(
      connection,
      "SELECT (SELECT count(*) FROM chat_sessions WHERE project_id=?1)"
      "+(SELECT count(*) FROM workflows WHERE project_id=?1)"
      "+(SELECT count(*) FROM artifacts WHERE project_id=?1)"
      "+(SELECT count(*) FROM project_documents WHERE project_id=?1)"
      "+(SELECT count(*) FROM project_scratchpads WHERE project_id=?1)"
      "+(SELECT count(*) FROM project_artifacts WHERE project_id=?1)",
      project_id);
  if (!remaining) return std::unexpected(std::move(remaining.error()));
  if (*remaining != 0) {
    return std::unexpected(NativeDataError::make(kDataPostconditionFailed,
                                                 "project work was not detached after deletion"));
  }
  return project_id;
}

// Whether something (a link included, not followed) is at `path`.
bool present(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && status.type() != fs::file_type::not_found;
}

// Removes `folder` and what it holds; remove_all unlinks links without following them.
std::expected<void, NativeDataError> remove_folder(const fs::path& folder) {
  if (!present(folder)) return {};
  std::error_code error;
  fs::remove_all(folder, error);
  if (error) {
    return std::unexpected(
        NativeDataError::make("project_document_cleanup_failed", error.message()));
  }
  if (present(folder)) {
    return std::unexpected(NativeDataError::make(
        kDataPostconditionFailed, "the private project document directory was not removed"));
  }
  return {};
}

SqlResult<std::tuple<std::string, std::int64_t, std::int64_t>> staged_row(const Statement& row) {
  return read_columns<std::string, std::int64_t, std::int64_t>(row);
}

}  // namespace

std::expected<MutationResult<RecoverableProjectDeletionRecord>, NativeDataError>
stage_project_deletion(const DataStore& store, DeleteProjectRequest request) {
  auto ids = checked_ids(request);
  if (!ids) return std::unexpected(std::move(ids.error()));
  return mutate_existing<RecoverableProjectDeletionRecord>(
      store, ids->operation_id, "project.delete.stage", kEntity, ids->project_id, ids->request,
      [&](const MutationContext& context)
          -> std::expected<RecoverableProjectDeletionRecord, NativeDataError> {
        auto project = select_project(context.connection, ids->project_id);
        if (!project) return std::unexpected(std::move(project.error()));
        auto purge_after = insert_staged_deletion(
            context.connection, "recoverable_project_deletions", "project_id", ids->project_id,
            ids->operation_id, context.now_ms, kProjectUndoWindowMs, kEntity);
        if (!purge_after) return std::unexpected(std::move(purge_after.error()));
        return RecoverableProjectDeletionRecord{std::move(*project), context.now_ms,
                                                *purge_after};
      });
}

std::expected<MutationResult<ProjectRecord>, NativeDataError> undo_project_deletion(
    const DataStore& store, DeleteProjectRequest request) {
  auto ids = checked_ids(request);
  if (!ids) return std::unexpected(std::move(ids.error()));
  return mutate_existing<ProjectRecord>(
      store, ids->operation_id, "project.delete.undo", kEntity, ids->project_id, ids->request,
      [&](const MutationContext& context) -> std::expected<ProjectRecord, NativeDataError> {
        auto removed =
            remove_staged_deletion(context.connection, "recoverable_project_deletions",
                                   "project_id", ids->project_id, kStagingEntity);
        if (!removed) return std::unexpected(std::move(removed.error()));
        return select_project(context.connection, ids->project_id);
      });
}

std::expected<MutationResult<std::string>, NativeDataError> commit_project_deletion(
    const DataStore& store, DeleteProjectRequest request) {
  auto ids = checked_ids(request);
  if (!ids) return std::unexpected(std::move(ids.error()));
  auto folder = project_document_storage_root(store, ids->project_id);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto committed = mutate_existing<std::string>(
      store, ids->operation_id, "project.delete.commit", kEntity, ids->project_id, ids->request,
      [&](const MutationContext& context) {
        return commit_body(context.connection, ids->project_id);
      });
  if (!committed) return committed;
  if (auto removed = remove_folder(*folder); !removed) {
    return std::unexpected(std::move(removed.error()));
  }
  return committed;
}

std::expected<std::vector<RecoverableProjectDeletionRecord>, NativeDataError>
list_recoverable_project_deletions(const DataStore& store) {
  return with_connection(
      store,
      [](Connection& connection)
          -> std::expected<std::vector<RecoverableProjectDeletionRecord>, NativeDataError> {
        SqlResult<Statement> statement = connection.prepare(
            "SELECT project_id,deleted_at_ms,purge_after_ms FROM recoverable_project_deletions "
            "ORDER BY deleted_at_ms,project_id");
        if (!statement) return std::unexpected(statement.error().storage());
        auto rows = collect_rows(*statement, staged_row);
        if (!rows) return std::unexpected(std::move(rows.error()));
        std::vector<RecoverableProjectDeletionRecord> records;
        for (auto& [project_id, deleted_at, purge_after] : *rows) {
          auto project = select_project(connection, project_id);
          if (!project) return std::unexpected(std::move(project.error()));
          records.push_back({std::move(*project), deleted_at, purge_after});
        }
        return records;
      });
}

std::expected<std::size_t, NativeDataError> remove_orphan_project_document_folders(
    const DataStore& store) {
  const fs::path parent = project_documents_folder(store);
  std::error_code error;
  if (fs::symlink_status(parent, error).type() != fs::file_type::directory) return 0;
  auto names = with_connection(
      store, [](Connection& connection) -> std::expected<std::set<std::string>, NativeDataError> {
        SqlResult<Statement> statement = connection.prepare("SELECT project_id FROM projects");
        if (!statement) return std::unexpected(statement.error().storage());
        auto rows = collect_rows(*statement,
                                 [](const Statement& row) { return row.column_text(0); });
        if (!rows) return std::unexpected(std::move(rows.error()));
        return std::set<std::string>(rows->begin(), rows->end());
      });
  if (!names) return std::unexpected(std::move(names.error()));
  std::size_t failures = 0;
  fs::directory_iterator entries(parent, error);
  if (error) return std::size_t{1};
  for (const fs::directory_entry& entry : entries) {
    if (names->contains(entry.path().filename().string())) continue;
    std::error_code removal;
    fs::remove_all(entry.path(), removal);
    if (removal) ++failures;
  }
  return failures;
}

}  // namespace vask::data::store
