// The journaled writes that create and change a project: creation with its empty scratchpad,
// the update of name, description and data policy, archiving and restoring, and the standing
// instructions. Each checks its input before the write lock and returns the project as it stands
// after the write (a replay returns the project as the first commit left it).
#pragma once

#include <expected>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/project_records.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store {

inline constexpr std::size_t kProjectNameMaxChars = 120;
inline constexpr std::size_t kProjectDescriptionMaxChars = 4000;
inline constexpr std::size_t kProjectInstructionsMaxChars = 32000;

using ProjectMutation = std::expected<MutationResult<ProjectRecord>, NativeDataError>;

// "project.create": a project with the id generated from the operation id and its scratchpad at
// revision 0. Errors: the operation id's, "data_invalid_field" for name (1 to 120 characters)
// and description (at most 4000), the journal's.
ProjectMutation create_project(const DataStore& store, CreateProjectRequest request);

// "project.update": replaces name, description and policy. "data_not_found" for "project".
ProjectMutation update_project(const DataStore& store, UpdateProjectRequest request);

// "project.archive": archived sets the archive time to now (replacing an earlier one), false
// clears it; both move updated_at_ms. "data_not_found" for "project".
ProjectMutation archive_project(const DataStore& store, ArchiveProjectRequest request);

// "project.instructions.set": at most 32000 characters, trimmed; blanks clear them.
ProjectMutation set_project_instructions(const DataStore& store,
                                         SetProjectInstructionsRequest request);

}  // namespace vask::data::store
