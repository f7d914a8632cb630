#include "data/store/projects/project_scratchpad_store.hpp"

#include <optional>
#include <utility>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/projects/project_scratchpad_markdown.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {
namespace {

constexpr std::string_view kEntity = "project_scratchpad";

using Record = std::expected<ProjectScratchpadRecord, NativeDataError>;

SqlResult<ProjectScratchpadRecord> scratchpad_row(const Statement& row) {
  auto columns =
      read_columns<std::string, std::string, std::uint64_t, std::int64_t, std::int64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto& [project_id, markdown, revision, created_at, updated_at] = *columns;
  return ProjectScratchpadRecord{std::move(project_id), std::move(markdown), revision, created_at,
                                 updated_at};
}

struct CheckedWrite {
  std::string operation_id;
  std::string project_id;
  std::optional<std::string> section;
  std::string content;
};

std::expected<CheckedWrite, NativeDataError> checked_write(std::string_view operation_id,
                                                           std::string_view project_id,
                                                           const std::optional<std::string>& section,
                                                           std::string_view content) {
  auto operation = validate_operation_id(operation_id);
  if (!operation) return std::unexpected(std::move(operation.error()));
  auto project = validate_entity_id(project_id, "project_", "project", "projectId");
  if (!project) return std::unexpected(std::move(project.error()));
  std::optional<std::string> title;
  if (section) {
    auto valid = projects::validate_scratchpad_section(*section);
    if (!valid) return std::unexpected(std::move(valid.error()));
    title = std::move(*valid);
  }
  auto normalized = projects::normalize_scratchpad_content(content);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  return CheckedWrite{std::move(*operation), std::move(*project), std::move(title),
                      std::move(*normalized)};
}

// Journals `operation`, computing the new Markdown from the current one with `rewrite`.
template <class Rewrite>
ScratchpadMutation write_scratchpad(const DataStore& store, const CheckedWrite& write,
                                    std::string_view operation, Rewrite rewrite) {
  foundation::Json request = {{"projectId", write.project_id},
                              {"section", nullptr},
                              {"content", write.content}};
  if (write.section) request["section"] = *write.section;
  return mutate_existing<ProjectScratchpadRecord>(
      store, write.operation_id, operation, kEntity, write.project_id, request,
      [&](const MutationContext& context) -> Record {
        Connection& connection = context.connection;
        auto current = select_project_scratchpad(connection, write.project_id);
        if (!current) return std::unexpected(std::move(current.error()));
        std::expected<std::string, NativeDataError> markdown = rewrite(current->markdown);
        if (!markdown) return std::unexpected(std::move(markdown.error()));
        auto updated = update_one(connection,
                                  "UPDATE project_scratchpads SET markdown=?2,revision=revision+1,"
                                  "updated_at_ms=?3 WHERE project_id=?1",
                                  kEntity, write.project_id, *markdown, context.now_ms);
        if (!updated) return std::unexpected(std::move(updated.error()));
        auto touched =
            update_one(connection, "UPDATE projects SET updated_at_ms=?2 WHERE project_id=?1",
                       "project", write.project_id, context.now_ms);
        if (!touched) return std::unexpected(std::move(touched.error()));
        return select_project_scratchpad(connection, write.project_id);
      });
}

}  // namespace

std::expected<ProjectScratchpadRecord, NativeDataError> select_project_scratchpad(
    Connection& connection, std::string_view project_id) {
  auto row = query_single_row(connection,
                              "SELECT project_id,markdown,revision,created_at_ms,updated_at_ms "
                              "FROM project_scratchpads WHERE project_id=?1",
                              scratchpad_row, project_id);
  if (row) return std::move(*row);
  if (row.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(NativeDataError::not_found(kEntity));
  }
  return std::unexpected(row.error().storage());
}

std::expected<ProjectScratchpadRecord, NativeDataError> get_project_scratchpad(
    const DataStore& store, std::string_view project_id) {
  auto id = validate_entity_id(project_id, "project_", "project", "projectId");
  if (!id) return std::unexpected(std::move(id.error()));
  return with_connection(store, [&](Connection& connection) {
    return select_project_scratchpad(connection, *id);
  });
}

ScratchpadMutation append_project_scratchpad(const DataStore& store,
                                             AppendProjectScratchpadRequest request) {
  auto write = checked_write(request.operation_id, request.project_id, request.section,
                             request.content);
  if (!write) return std::unexpected(std::move(write.error()));
  if (write->content.empty()) {
    return std::unexpected(NativeDataError::field(kDataInvalidField, kEntity, "content",
                                                  "scratchpad append content cannot be empty"));
  }
  return write_scratchpad(store, *write, "project.scratchpad.append",
                          [&](const std::string& markdown) {
                            return projects::append_markdown_section(markdown, *write->section,
                                                                     write->content);
                          });
}

ScratchpadMutation update_project_scratchpad(const DataStore& store,
                                             UpdateProjectScratchpadRequest request) {
  auto write = checked_write(request.operation_id, request.project_id, request.section,
                             request.content);
  if (!write) return std::unexpected(std::move(write.error()));
  return write_scratchpad(
      store, *write, "project.scratchpad.update",
      [&](const std::string& markdown) -> std::expected<std::string, NativeDataError> {
        if (!write->section) return write->content;
        return projects::replace_markdown_section(markdown, *write->section, write->content);
      });
}

}  // namespace vask::data::store
