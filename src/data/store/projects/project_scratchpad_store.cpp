#include "data/store/projects/project_scratchpad_store.hpp"

#include <utility>

#include "data/store/journal/accessors.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {
namespace {

SqlResult<ProjectScratchpadRecord> scratchpad_row(const Statement& row) {
  auto columns =
      read_columns<std::string, std::string, std::uint64_t, std::int64_t, std::int64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto& [project_id, markdown, revision, created_at, updated_at] = *columns;
  return ProjectScratchpadRecord{std::move(project_id), std::move(markdown), revision, created_at,
                                 updated_at};
}

}  // namespace

std::expected<std::optional<ProjectScratchpadRecord>, NativeDataError> get_project_scratchpad(
    const DataStore& store, std::string_view project_id) {
  return with_connection(
      store,
      [&](Connection& connection)
          -> std::expected<std::optional<ProjectScratchpadRecord>, NativeDataError> {
        auto row = query_single_row(connection,
                                    "SELECT project_id, markdown, revision, created_at_ms, "
                                    "updated_at_ms FROM project_scratchpads WHERE project_id = ?1",
                                    scratchpad_row, project_id);
        if (row) return std::optional(std::move(*row));
        if (row.error().kind == SqlErrorKind::no_row) return std::nullopt;
        return std::unexpected(row.error().storage());
      });
}

}  // namespace vask::data::store
