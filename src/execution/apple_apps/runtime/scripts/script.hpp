// The request the automation program reads for one Apple-app operation: one compact JSON object
// {"request": <the resolved record>, "mailRoot": ..., "sendmailPath": ...}.
#pragma once

#include <string>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/runtime/scripts/automation_options.hpp"
#include "execution/apple_apps/runtime/scripts/script_runner.hpp"

namespace vask::execution::apple_apps::scripts {

// The request text. Fails only for a reminder create whose due value is not a local ISO time
// ("apple_date_invalid", flag false); nothing has run then.
ScriptResult<std::string> script(const contracts::ResolvedAppleAppArguments& request,
                                 const AppleAutomationOptions& options);

}  // namespace vask::execution::apple_apps::scripts
