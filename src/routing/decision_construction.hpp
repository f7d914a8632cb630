// The turn decision the router writes once the target is chosen: built deterministically from the
// target and from labels that trusted native code placed in the snapshot (quick-action
// selections, the folder picker, indexed attachments, the content model's work plan). No model
// writes it.
#pragma once

#include <optional>
#include <string_view>

#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "routing/routed_turn.hpp"

namespace vask::routing {

inline constexpr std::string_view kMicroRouterName = "VASK-Qwen3-0.6B-Production-MicroRouter-Q8_0";

// The public web capability ("web.public.retrieve" or "web.public.research") that the on-device
// content model's work plan selected: the first matching label, as a view into it; or nothing.
std::optional<std::string_view> snapshot_model_selected_public_capability(
    const TurnSnapshot& snapshot);

// The decision for `target`: one goal "g1" over the whole prompt, the proposals the trusted
// labels allow (in a fixed group order, repeats across groups kept), mode "tool" when any, and
// fresh information exactly when a public capability is given. Cannot fail; the caller validates.
TurnDecision decision_for_target(const TurnSnapshot& snapshot, RoutingTarget target,
                                 std::optional<std::string_view> public_capability,
                                 std::string_view router_manifest_digest,
                                 const CapabilityManifest& manifest);

}  // namespace vask::routing
