#include "data/store/projects/project_queries.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "data/enumerations.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kEntity = "project";

// The stored columns and the four counts, each over every row of the other table.
constexpr std::string_view kProjectColumns =
    "SELECT p.project_id,p.name,p.description,p.data_policy,p.instructions,p.archived_at_ms,"
    "p.created_at_ms,p.updated_at_ms,"
    "(SELECT count(*) FROM chat_sessions c WHERE c.project_id=p.project_id),"
    "(SELECT count(*) FROM workflows w WHERE w.project_id=p.project_id),"
    "(SELECT count(*) FROM project_documents d WHERE d.project_id=p.project_id),"
    "(SELECT count(*) FROM artifacts a WHERE a.project_id=p.project_id) FROM projects p ";

const std::string kSelectOne = std::string(kProjectColumns) + "WHERE p.project_id=?1";

const std::string kSelectList =
    std::string(kProjectColumns) +
    "WHERE (?1=1 OR p.archived_at_ms IS NULL) AND NOT EXISTS(SELECT 1 FROM "
    "recoverable_project_deletions r WHERE r.project_id=p.project_id) "
    "ORDER BY p.updated_at_ms DESC,p.project_id";

}  // namespace

SqlResult<ProjectRecord> project_row(const Statement& row) {
  auto columns = read_columns<std::string, std::string, std::string, std::string, std::string,
                              std::optional<std::int64_t>, std::int64_t, std::int64_t,
                              std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  ProjectRecord record;
  std::string policy;
  std::tie(record.project_id, record.name, record.description, policy, record.instructions,
           record.archived_at_ms, record.created_at_ms, record.updated_at_ms,
           record.conversation_count, record.workflow_count, record.document_count,
           record.artifact_count) = std::move(*columns);
  auto parsed = parse_project_data_policy(policy);
  if (!parsed) return std::unexpected(sql_decode_error(parsed.error()));
  record.data_policy = *parsed;
  return record;
}

std::expected<ProjectRecord, NativeDataError> select_project(Connection& connection,
                                                             std::string_view project_id) {
  auto record = query_single_row(connection, kSelectOne, project_row, project_id);
  if (record) return std::move(*record);
  if (record.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(NativeDataError::not_found(kEntity));
  }
  return std::unexpected(record.error().storage());
}

std::expected<ProjectRecord, NativeDataError> get_project(const DataStore& store,
                                                          std::string_view project_id) {
  auto id = validate_entity_id(project_id, "project_", kEntity, "projectId");
  if (!id) return std::unexpected(std::move(id.error()));
  return with_connection(store,
                         [&](Connection& connection) { return select_project(connection, *id); });
}

std::expected<std::vector<ProjectRecord>, NativeDataError> list_projects(const DataStore& store,
                                                                         bool include_archived) {
  return with_connection(
      store,
      [&](Connection& connection) -> std::expected<std::vector<ProjectRecord>, NativeDataError> {
        SqlResult<Statement> statement = connection.prepare(kSelectList);
        if (!statement) return std::unexpected(statement.error().storage());
        if (SqlStatus bound = statement->bind_all(std::int64_t{include_archived ? 1 : 0});
            !bound) {
          return std::unexpected(bound.error().storage());
        }
        return collect_rows(*statement, project_row);
      });
}

}  // namespace vask::data::store
