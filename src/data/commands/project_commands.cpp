#include "data/commands/project_commands.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/commands/data_command_frame.hpp"
#include "data/store/artifacts/artifact_deletion.hpp"
#include "data/store/artifacts/artifact_index.hpp"
#include "data/store/projects/project_deletion.hpp"
#include "data/store/projects/project_document_search.hpp"
#include "data/store/projects/project_documents.hpp"
#include "data/store/projects/project_mutations.hpp"
#include "data/store/projects/project_queries.hpp"
#include "data/store/projects/project_scratchpad_store.hpp"
#include "foundation/record_scalars.hpp"

namespace vask::data::commands {
namespace {

using store::DataStore;

// A command whose one argument is the text `projectId`, passed as read.
template <class Outcome>
desktop::CommandDefinition project_id_command(std::string name,
                                              Outcome (*operation)(const DataStore&,
                                                                   std::string_view)) {
  return store_command(
      std::move(name),
      [operation](const DataStore& store, std::string project_id) {
        return operation(store, project_id);
      },
      desktop::string_argument("projectId"));
}

// Ranks the project's chunks on the blocking pool; the elapsed time counts from before loading.
desktop::CommandDefinition search_project_documents_command() {
  using execution::documents::qa::SearchProjectDocumentsRequest;
  return desktop::command("search_project_documents", desktop::Execution::asynchronous)
      .with(desktop::managed<DataStore>(kStoreState))
      .with(request_argument<SearchProjectDocumentsRequest>())
      .runs([](const desktop::Invocation& call, DataStore& store,
               SearchProjectDocumentsRequest request) -> desktop::Answer {
        return answer(run_blocking_or(
            call.app,
            [clone = store, request = std::move(request)] {
              return store::search_project_documents(clone, request.project_id, request.query,
                                                     std::chrono::steady_clock::now());
            },
            NativeDataError::make("project_document_search_worker_failed",
                                  "the local document search worker stopped unexpectedly")));
      });
}

// The two optional filters of list_artifacts, read in order.
struct ArtifactFilters {
  std::optional<std::string> project_id;
  std::optional<std::string> session_id;
};

}  // namespace

foundation::Status register_project_commands(desktop::CommandTable& commands) {
  namespace artifacts = store::artifact_store;
  std::vector<desktop::CommandDefinition> definitions;
  definitions.push_back(store_command(
      "list_projects",
      [](const DataStore& store, std::optional<bool> include_archived) {
        return store::list_projects(store, include_archived.value_or(false));
      },
      optional_flag_argument("includeArchived")));
  definitions.push_back(request_command("create_project", &store::create_project));
  definitions.push_back(request_command("update_project", &store::update_project));
  definitions.push_back(request_command("archive_project", &store::archive_project));
  definitions.push_back(
      request_command("set_project_instructions", &store::set_project_instructions));
  definitions.push_back(request_command("stage_project_deletion", &store::stage_project_deletion));
  definitions.push_back(request_command("undo_project_deletion", &store::undo_project_deletion));
  definitions.push_back(
      request_command("commit_project_deletion", &store::commit_project_deletion));
  definitions.push_back(store_command("list_recoverable_project_deletions",
                                      &store::list_recoverable_project_deletions));
  definitions.push_back(project_id_command("list_project_documents", &store::list_project_documents));
  definitions.push_back(project_id_command("get_project_scratchpad", &store::get_project_scratchpad));
  definitions.push_back(
      request_command("update_project_scratchpad", &store::update_project_scratchpad));
  definitions.push_back(search_project_documents_command());

  definitions.push_back(
      desktop::command("list_artifacts", desktop::Execution::asynchronous)
          .with(desktop::managed<DataStore>(kStoreState))
          .with(desktop::optional_argument("projectId", foundation::record_scalars::read_string))
          .with(desktop::optional_argument("sessionId", foundation::record_scalars::read_string))
          .runs([](const desktop::Invocation& call, DataStore& store,
                   std::optional<std::string> project_id,
                   std::optional<std::string> session_id) -> desktop::Answer {
            return answer(run_blocking(call.app, [clone = store,
                                                  filters = ArtifactFilters{std::move(project_id),
                                                                            std::move(session_id)}] {
              return artifacts::list_artifacts(clone, filters.project_id, filters.session_id);
            }));
          }));
  definitions.push_back(
      request_command("stage_artifact_deletion", &artifacts::stage_artifact_deletion));
  definitions.push_back(
      request_command("undo_artifact_deletion", &artifacts::undo_artifact_deletion));
  definitions.push_back(
      request_command("commit_artifact_deletion", &artifacts::commit_artifact_deletion));
  definitions.push_back(store_command("list_recoverable_artifact_deletions",
                                      &artifacts::list_recoverable_artifact_deletions));
  definitions.push_back(request_command("clear_stale_artifacts", &artifacts::clear_stale_artifacts));
  for (desktop::CommandDefinition& definition : definitions) {
    if (auto added = commands.add(std::move(definition)); !added) return added;
  }
  return {};
}

}  // namespace vask::data::commands
