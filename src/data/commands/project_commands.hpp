// The project and artifact commands of the main window: list, create, edit, archive and delete
// projects (staged with a 10 s undo), their instructions, documents and scratchpad; list
// artifacts, delete them (staged) and clear stale ones. Each is one project-store call in the
// data command frame; every check and every error is the store's.
#pragma once

#include <array>
#include <string_view>

#include "desktop/command_table.hpp"
#include "foundation/error.hpp"

namespace vask::data::commands {

inline constexpr std::array<std::string_view, 13> kProjectCommandNames = {
    "list_projects",           "create_project",
    "update_project",          "archive_project",
    "set_project_instructions", "stage_project_deletion",
    "undo_project_deletion",   "commit_project_deletion",
    "list_recoverable_project_deletions", "list_project_documents",
    "get_project_scratchpad",  "update_project_scratchpad",
    "search_project_documents"};

inline constexpr std::array<std::string_view, 6> kArtifactCommandNames = {
    "list_artifacts",          "stage_artifact_deletion",
    "undo_artifact_deletion",  "commit_artifact_deletion",
    "list_recoverable_artifact_deletions", "clear_stale_artifacts"};

// Adds the commands of kProjectCommandNames and kArtifactCommandNames, each taking the managed
// DataStore ("store"): list_projects (`includeArchived`, optional flag, absent as false),
// list_project_documents and get_project_scratchpad (`projectId`, text passed as read),
// list_artifacts (`projectId`, `sessionId`, optional texts), the two staged-deletion lists (no
// argument), the writes, each with `request`: MutationResults, and search_project_documents
// (`request` {projectId, query}: a ProjectDocumentSearchResult; a job that does not complete is
// "project_document_search_worker_failed").
// Errors: the table's "command_exists".
foundation::Status register_project_commands(desktop::CommandTable& commands);

}  // namespace vask::data::commands
