// The request the automation program reads for one Apple-app operation: one compact JSON object
// {"request": <the resolved record>, "mailRoot", "sendmailPath", "notesRoot", "picturesRoot"}; a
// step of a staged note creation adds "notesStep" (and "noteId").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/runtime/scripts/automation_options.hpp"
#include "execution/apple_apps/runtime/scripts/script_runner.hpp"

namespace vask::execution::apple_apps::scripts {

// The request text. Fails only for a reminder create whose due value is not a local ISO time
// ("apple_date_invalid", flag false); nothing has run then.
ScriptResult<std::string> script(const contracts::ResolvedAppleAppArguments& request,
                                 const AppleAutomationOptions& options);

// The request text of one step of a staged note creation ("enumerate", "create" or "readBack",
// which names the note `note_id`).
std::string notes_step_script(const contracts::ResolvedAppleAppArguments& request,
                              std::string_view step, std::optional<std::string_view> note_id,
                              const AppleAutomationOptions& options);

}  // namespace vask::execution::apple_apps::scripts
