// Reading a project's working scratchpad.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/project_records.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store {

// The scratchpad of `project_id`, or nullopt when the project has none. Takes no lock.
// Errors: data_storage_failed.
std::expected<std::optional<ProjectScratchpadRecord>, NativeDataError> get_project_scratchpad(
    const DataStore& store, std::string_view project_id);

}  // namespace vask::data::store
