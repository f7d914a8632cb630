#include "data/store/projects/project_mutations.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/projects/project_queries.hpp"
#include "foundation/record_enum.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kEntity = "project";

using ProjectValue = std::expected<ProjectRecord, NativeDataError>;

struct CheckedText {
  std::string name;
  std::string description;
};

std::expected<CheckedText, NativeDataError> checked_text(std::string_view name,
                                                         std::string_view description) {
  auto checked_name = normalize_required(name, kProjectNameMaxChars, kEntity, "name");
  if (!checked_name) return std::unexpected(std::move(checked_name.error()));
  auto checked_description =
      normalize_text(description, kProjectDescriptionMaxChars, kEntity, "description");
  if (!checked_description) return std::unexpected(std::move(checked_description.error()));
  return CheckedText{std::move(*checked_name), std::move(*checked_description)};
}

std::string policy_text(ProjectDataPolicy policy) {
  return std::string(foundation::enum_text(policy));
}

// Runs an update of one project row under the journal and answers the project as it now stands.
template <class... Params>
ProjectMutation update_and_read(const DataStore& store, const std::string& operation_id,
                                std::string_view operation, const std::string& project_id,
                                const foundation::Json& request, std::string_view sql,
                                const Params&... params) {
  return mutate_existing<ProjectRecord>(
      store, operation_id, operation, kEntity, project_id, request,
      [&](const MutationContext& context) -> ProjectValue {
        auto updated =
            update_one(context.connection, sql, kEntity, project_id, params..., context.now_ms);
        if (!updated) return std::unexpected(std::move(updated.error()));
        return select_project(context.connection, project_id);
      });
}

struct Ids {
  std::string operation_id;
  std::string project_id;
};

std::expected<Ids, NativeDataError> checked_ids(std::string_view operation_id,
                                                std::string_view project_id) {
  auto operation = validate_operation_id(operation_id);
  if (!operation) return std::unexpected(std::move(operation.error()));
  auto project = validate_entity_id(project_id, "project_", kEntity, "projectId");
  if (!project) return std::unexpected(std::move(project.error()));
  return Ids{std::move(*operation), std::move(*project)};
}

}  // namespace

ProjectMutation create_project(const DataStore& store, CreateProjectRequest request) {
  auto operation_id = validate_operation_id(request.operation_id);
  if (!operation_id) return std::unexpected(std::move(operation_id.error()));
  auto text = checked_text(request.name, request.description);
  if (!text) return std::unexpected(std::move(text.error()));
  const std::string policy = policy_text(request.data_policy);
  const foundation::Json value = {
      {"name", text->name}, {"description", text->description}, {"dataPolicy", policy}};
  return mutate<ProjectRecord>(
      store, *operation_id, "project.create", kEntity, value,
      [&](const MutationContext& context) -> ProjectValue {
        const std::string project_id(context.entity_id);
        SqlResult<Statement> insert = context.connection.prepare(
            "INSERT INTO projects(project_id,name,description,data_policy,created_at_ms,"
            "updated_at_ms) VALUES(?1,?2,?3,?4,?5,?5)");
        if (!insert) return std::unexpected(insert.error().storage());
        SqlStatus done =
            insert->bind_all(project_id, text->name, text->description, policy, context.now_ms);
        if (done) done = insert->execute();
        if (!done) return std::unexpected(done.error().storage());
        SqlResult<Statement> scratchpad = context.connection.prepare(
            "INSERT INTO project_scratchpads(project_id,markdown,revision,created_at_ms,"
            "updated_at_ms) VALUES(?1,'',0,?2,?2)");
        if (!scratchpad) return std::unexpected(scratchpad.error().storage());
        done = scratchpad->bind_all(project_id, context.now_ms);
        if (done) done = scratchpad->execute();
        if (!done) return std::unexpected(done.error().storage());
        return select_project(context.connection, project_id);
      });
}

ProjectMutation update_project(const DataStore& store, UpdateProjectRequest request) {
  auto ids = checked_ids(request.operation_id, request.project_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  auto text = checked_text(request.name, request.description);
  if (!text) return std::unexpected(std::move(text.error()));
  const std::string policy = policy_text(request.data_policy);
  const foundation::Json value = {{"projectId", ids->project_id},
                                  {"name", text->name},
                                  {"description", text->description},
                                  {"dataPolicy", policy}};
  return update_and_read(store, ids->operation_id, "project.update", ids->project_id, value,
                         "UPDATE projects SET name=?2,description=?3,data_policy=?4,"
                         "updated_at_ms=?5 WHERE project_id=?1",
                         text->name, text->description, policy);
}

ProjectMutation archive_project(const DataStore& store, ArchiveProjectRequest request) {
  auto ids = checked_ids(request.operation_id, request.project_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  const foundation::Json value = {{"projectId", ids->project_id}, {"archived", request.archived}};
  return update_and_read(store, ids->operation_id, "project.archive", ids->project_id, value,
                         "UPDATE projects SET archived_at_ms=CASE WHEN ?2=1 THEN ?3 ELSE NULL "
                         "END,updated_at_ms=?3 WHERE project_id=?1",
                         std::int64_t{request.archived ? 1 : 0});
}

ProjectMutation set_project_instructions(const DataStore& store,
                                         SetProjectInstructionsRequest request) {
  auto ids = checked_ids(request.operation_id, request.project_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  auto instructions =
      normalize_text(request.instructions, kProjectInstructionsMaxChars, kEntity, "instructions");
  if (!instructions) return std::unexpected(std::move(instructions.error()));
  const foundation::Json value = {{"projectId", ids->project_id},
                                  {"instructions", *instructions}};
  return update_and_read(store, ids->operation_id, "project.instructions.set", ids->project_id,
                         value,
                         "UPDATE projects SET instructions=?2,updated_at_ms=?3 WHERE project_id=?1",
                         *instructions);
}

}  // namespace vask::data::store
