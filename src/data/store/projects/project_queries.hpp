// Reading projects: one project row into a ProjectRecord with its four counts (chats, workflows,
// documents, artifacts; archived ones included, never stored), one project by id and the
// project list of the workspace. The reads take no lock.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"
#include "data/project_records.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/connection.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"

namespace vask::data::store {

// Maps a row of the eight project columns followed by the four counts. A data policy other than
// the two names, or a negative count, is the database layer's conversion error.
SqlResult<ProjectRecord> project_row(const Statement& row);

// The project `project_id` (bound unchanged) on the caller's connection, staged and archived ones
// included. "data_not_found" for "project"; "data_storage_failed" for any other failure.
std::expected<ProjectRecord, NativeDataError> select_project(Connection& connection,
                                                             std::string_view project_id);

// Validates the id ("project_" prefix, field "projectId", trimmed) and reads it on a connection
// of its own.
std::expected<ProjectRecord, NativeDataError> get_project(const DataStore& store,
                                                          std::string_view project_id);

// Every project not staged for deletion, archived ones only when `include_archived`, newest
// update first, ties by id. One unreadable row fails the whole list ("data_storage_failed").
std::expected<std::vector<ProjectRecord>, NativeDataError> list_projects(const DataStore& store,
                                                                         bool include_archived);

}  // namespace vask::data::store
