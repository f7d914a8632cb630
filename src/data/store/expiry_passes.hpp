// The passes that commit staged deletions whose undo window has passed, run by every opening of
// the store after the schema check. Each owner of a staged-deletion table (chats and projects,
// workflows, artifacts) sets its pass once at start-up, before the store is opened; a stage
// without a pass is skipped.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>

#include "data/native_data_error.hpp"

namespace vask::data::store {

class DataStore;

// The stages, in the order the opening runs them.
enum class ExpiryStage : std::uint8_t { chats_and_projects, workflows, artifacts };

using ExpiryPass = std::function<std::expected<void, NativeDataError>(const DataStore&)>;

// Sets (or, with an empty `pass`, clears) the pass of `stage` for the whole process.
// Thread-safe; a change does not affect an opening already running its passes.
void set_expiry_pass(ExpiryStage stage, ExpiryPass pass);

// Runs the set passes in stage order on `store`; the first error ends the run and is returned.
std::expected<void, NativeDataError> run_expiry_passes(const DataStore& store);

}  // namespace vask::data::store
