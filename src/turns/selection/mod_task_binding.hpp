// The rules of a turn whose explicit tags name a mod: the fixed arguments of its verified task, the
// turn start built from them (a read-only task runs without a selection call), and the check that
// every tool proposal still matches the task and the package it was verified with.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "data/mod_catalog.hpp"
#include "explicit_tags/resolved_explicit_tags.hpp"
#include "foundation/json.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/selection/model_turn_start.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::selection::runtime_mods {

// {"modId", "assetPath"} for "mods.asset.read" with a target asset; {"modId", "key"} for
// "mods.state.read" and "mods.state.replace" with a state key; otherwise nothing.
std::optional<foundation::Json> fixed_arguments(const explicit_tags::ResolvedExplicitTags& tags);

// The turn start of a read-only mod task ("mods.asset.read", "mods.state.read") with its fixed
// arguments, or nothing when the turn must go through the selection call.
std::optional<ModelTurnStart> fixed_read(const explicit_tags::ResolvedExplicitTags& tags);

// A native action of the one capability with `arguments` as its first proposal's arguments;
// every other selection field empty.
ModelTurnStart turn_start(std::string_view capability_id, foundation::Json arguments);

// Succeeds for built-in tags. For a mod's tag, the package must still carry the tag record's
// digest and the proposal must name an allowed capability, the mod itself for a mod capability,
// and every fixed argument unchanged. Errors (stage "mod_binding", no turn id): the store's, and
// "mod_tag_binding_changed".
std::expected<void, ChatTurnError> verify_proposal_binding(
    const data::ModCatalog& catalog, const explicit_tags::ResolvedExplicitTags& tags,
    const tool_proposals::CapabilityToolProposal& proposal);

}  // namespace vask::turns::selection::runtime_mods
