// Saving the profile and carrying its default cloud model over to the setup journey, when the
// user already has a verified connection to that provider.
#pragma once

#include <expected>
#include <string_view>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/profile_records.hpp"
#include "data/store/data_store.hpp"
#include "startup/startup_store.hpp"

namespace vask::data::commands {

inline constexpr std::string_view kStartupStateUpdateFailed = "startup_state_update_failed";

// Saves `request` (data::store::save_profile_settings) and reads the profile back. When it names a
// default provider and model, the provider has a verified cloud model connection, resolves in the
// effective catalog and offers the model, the pair becomes the setup journey's connected cloud
// choice. It never creates a connection and never clears the choice.
// Returns the save's MutationResult. Errors: those of the save, the read-back, the connection
// listing and the provider lookup; kStartupStateUpdateFailed with the startup error's message when
// the choice cannot be recorded. After the save every error leaves the profile saved.
std::expected<MutationResult<ProfileSettings>, NativeDataError> save_profile_settings_and_sync(
    const store::DataStore& store, const startup::StartupStore& startup,
    const SaveProfileSettingsRequest& request);

}  // namespace vask::data::commands
