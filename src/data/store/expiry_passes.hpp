// The passes that commit staged deletions whose undo window has passed, run by every opening of
// the store after the schema check. Each owner of a staged-deletion table (chats and projects,
// workflows, artifacts) offers its pass as a value; the opener puts the passes in the options it
// opens the store with (StoreOptions). A stage without a pass is skipped.
#pragma once

#include <expected>
#include <functional>

#include "data/native_data_error.hpp"

namespace vask::data::store {

class DataStore;

using ExpiryPass = std::function<std::expected<void, NativeDataError>(const DataStore&)>;

// One pass per stage, in the order the opening runs them.
struct ExpiryPasses {
  ExpiryPass chats_and_projects;
  ExpiryPass workflows;
  ExpiryPass artifacts;
};

// Runs the given passes in stage order on `store`; the first error ends the run and is returned.
std::expected<void, NativeDataError> run_expiry_passes(const ExpiryPasses& passes,
                                                       const DataStore& store);

}  // namespace vask::data::store
