// The explicit tags a user addressed a turn to, checked before the turn is routed, so that a stale
// or tampered binding ends the turn before any model or capability runs.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "explicit_tags/explicit_tags.hpp"
#include "explicit_tags/resolved_explicit_tags.hpp"
#include "routing/capability_manifest.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/selection/session_tag_registry.hpp"

namespace vask::turns::pipeline {

inline constexpr std::string_view kExplicitTagRefusal =
    "the selected Mod tag is unavailable or its binding changed";

// Resolves `binding` against `registry`, the session's tag registry over `manifest`. Registry
// tags made against the session's digest are checked as made against the built-in one, through
// validate_explicit_tag_binding over `manifest` and the current air-gap state. A mod tag needs
// version 1, the session's digest and no registry tags ("turn_explicit_tag_binding_invalid");
// mod tasks cannot be verified in this build, so it is then "mod_tag_unavailable". Every error has
// stage "explicit_tag_validation", no turn id and kExplicitTagRefusal as its message; the
// validator's refusals carry its codes.
std::expected<explicit_tags::ResolvedExplicitTags, ChatTurnError> resolve_explicit_tag_binding(
    const selection::ExplicitTagRegistryV1& registry, const routing::CapabilityManifest& manifest,
    const explicit_tags::ExplicitTagBindingV1& binding);

// The capabilities the tags stand for among `available`: for a mod's tag the available ids it
// grants, in `available`'s order; for registry tags the first available candidate of the source
// tag ("search", "contact"), then of the action tag, each in the registry's order.
std::vector<std::string> tag_capability_list(const explicit_tags::ResolvedExplicitTags& tags,
                                             std::span<const std::string> available);

// The capability a tagged turn starts with: for a mod's tag the first available id it grants;
// for registry tags the first available candidate of the source tag, else of the action tag.
std::optional<std::string> primary_tag_capability(const explicit_tags::ResolvedExplicitTags& tags,
                                                  std::span<const std::string> available);

}  // namespace vask::turns::pipeline
