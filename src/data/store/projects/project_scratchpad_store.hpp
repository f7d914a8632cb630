// Reading and writing a project's working scratchpad. Both writes are journaled, apply to the
// scratchpad as it stands when they run (no expected revision), raise its revision by one and
// move the project's update time.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/project_records.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/connection.hpp"

namespace vask::data::store {

// What the scratchpad capability appends: `content` under the level-two section `section`.
struct AppendProjectScratchpadRequest {
  std::string operation_id;
  std::string project_id;
  std::string section;
  std::string content;
};

using ScratchpadMutation = std::expected<MutationResult<ProjectScratchpadRecord>, NativeDataError>;

// The scratchpad of `project_id` (bound unchanged) on the caller's connection.
// "data_not_found" for "project_scratchpad"; "data_storage_failed".
std::expected<ProjectScratchpadRecord, NativeDataError> select_project_scratchpad(
    Connection& connection, std::string_view project_id);

// Validates the id ("project_" prefix, field "projectId") and reads the scratchpad. Takes no lock.
std::expected<ProjectScratchpadRecord, NativeDataError> get_project_scratchpad(
    const DataStore& store, std::string_view project_id);

// "project.scratchpad.append". Empty content is refused ("scratchpad append content cannot be
// empty"); the section and content rules are those of project_scratchpad_markdown.hpp.
ScratchpadMutation append_project_scratchpad(const DataStore& store,
                                             AppendProjectScratchpadRequest request);

// "project.scratchpad.update": without a section the content replaces the whole text (empty
// clears it); with one, that section's body is replaced (empty leaves its heading alone).
ScratchpadMutation update_project_scratchpad(const DataStore& store,
                                             UpdateProjectScratchpadRequest request);

}  // namespace vask::data::store
