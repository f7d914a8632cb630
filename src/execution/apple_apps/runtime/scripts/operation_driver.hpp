// One resolved Apple-app request to its JSON result or a coded failure: the request goes to the
// automation program, its answer is parsed by operation, and failures are attributed (the mail
// draft's sentences) and flagged (a write whose program may have reached the store has an
// unknown outcome).
//
// Thread safety: keeps no state; calls may run at once, each blocking its thread up to the limit.
#pragma once

#include <chrono>
#include <cstdint>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/runtime/scripts/automation_options.hpp"
#include "execution/apple_apps/runtime/scripts/script_runner.hpp"
#include "foundation/json.hpp"

namespace vask::execution::apple_apps::scripts {

// Runs the request through the program at `options` within `limit`; a note creation runs the
// staged protocol (notes_creation.hpp), each step within `limit`; a notification goes to the
// desktop's notification service (notification_delivery.hpp), with its own limit. Results start
// with "backend": "applescript" and "verified": true; a write's carries "binding",
// "nativeIdentifierSha256" and "nativeOutcome". Failures besides the runner's:
// "apple_result_exceeded_bound", "apple_postcondition_not_verified",
// "apple_mail_automation_error" (mail draft).
ScriptResult<foundation::Json> execute_with_timeout(
    const contracts::ResolvedAppleAppArguments& request, std::chrono::nanoseconds limit,
    const AppleAutomationOptions& options);

// Rewrites a mail draft's failure into the sentence a user reads (`limit_seconds` names a time
// out); every other operation's failure is returned unchanged.
NativeExecutionFailure attribute_apple_app_failure(
    const contracts::ResolvedAppleAppArguments& request, NativeExecutionFailure failure,
    std::uint64_t limit_seconds);

}  // namespace vask::execution::apple_apps::scripts
