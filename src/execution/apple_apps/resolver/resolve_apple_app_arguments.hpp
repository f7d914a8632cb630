// The single entry through which every call of the 21 Apple-app capabilities is resolved before
// it runs: the caller's capability id and JSON arguments become the request, which is checked,
// bounded and bound exactly (never rewritten), then the resolved execution arguments that the
// runtime executes and the effect descriptor that declares what the call touches. Pure
// computation: no file, program or application is consulted (the context's root was checked
// when the context was built).
//
// Thread safety: shares nothing; any number of calls may run at once.
#pragma once

#include <string_view>

#include "execution/apple_apps/contracts/effect_context.hpp"
#include "execution/apple_apps/resolver/apple_app_request.hpp"
#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "foundation/json.hpp"

namespace vask::execution::apple_apps::resolver {

// What the execution framework runs for one Apple-app call.
struct ResolvedAppleAppCall {
  arguments::ResolvedExecutionArguments arguments;  // "value" is the resolved record's object
  effects::EffectDescriptorV0 effect;

  friend bool operator==(const ResolvedAppleAppCall&, const ResolvedAppleAppCall&) = default;
};

// Resolves `arguments` for `capability_id` (exact, case-sensitive) within `context`.
// Errors, the first failing check winning: CapabilityMismatch for arguments that are not an
// object, an unknown capability id, a member given to "apple.music.read" or "apple.music.pause",
// or arguments the request reader refuses (its reason is dropped); then resolve_apple_app()'s.
contracts::AppleAppsResult<ResolvedAppleAppCall> resolve_apple_app_arguments(
    contracts::AppleAppsEffectContext context, std::string_view capability_id,
    foundation::Json arguments);

// Builds the pair from an already read request. Errors: normalize()'s; ResolvedArguments when
// the framework refuses the resolved arguments (only an enormous recipient list can exceed its
// size limit); QualificationRootRequired for a send whose context has no root; Effect when the
// descriptor does not validate.
contracts::AppleAppsResult<ResolvedAppleAppCall> resolve_apple_app(
    contracts::AppleAppsEffectContext context, AppleAppRequest request);

}  // namespace vask::execution::apple_apps::resolver
