// The UI commands of model supply: the local models (list, add and replace from the native file
// picker, rename, set default, reverify, dependencies, remove), the cloud connections list, the
// downloads of the pinned assistant files, and the setup journey (its state and the agreement).
//
// Every command runs its work on the blocking pool and answers errors as NativeDataError values.
// Commands that change the models send kLocalModelsUpdatedEvent with the new list to every window
// and record the models' readiness in the setup-journey store.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "desktop/command_table.hpp"
#include "foundation/error.hpp"

namespace vask::model_supply {

inline constexpr std::string_view kLocalModelsUpdatedEvent = "vask://local-models-updated";

// The names of the commands register_model_commands adds.
std::vector<std::string> model_command_names();

// Registers the commands; they take the managed data::store::DataStore ("store"),
// startup::StartupStore ("startup"), ModelSupply ("models") and, for the pickers,
// desktop::NativeDialogs ("dialogs"). Errors: "command_exists".
foundation::Status register_model_commands(desktop::CommandTable& table);

}  // namespace vask::model_supply
