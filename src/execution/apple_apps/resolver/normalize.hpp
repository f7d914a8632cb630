// Normalisation of an Apple-app request: every count bounded, every text checked by the text
// rule (never rewritten), the mail, e-mail, due-time and lookup-field rules applied, and each
// write bound exactly to its values. The first failing check, in the order of the fields, ends it.
#pragma once

#include "execution/apple_apps/contracts/effect_context.hpp"
#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/resolver/apple_app_request.hpp"

namespace vask::execution::apple_apps::resolver {

// The resolved record of `request`. A count is checked before the other fields of its request.
// Errors: InvalidLimit; InvalidRequest "text", "email", "to" or "due_local_iso";
// CapabilityMismatch for a contact lookup's field list.
contracts::AppleAppsResult<contracts::ResolvedAppleAppArguments> normalize(
    AppleAppRequest request);

}  // namespace vask::execution::apple_apps::resolver
