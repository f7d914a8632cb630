// Installed mods' guidance for a turn's content model: the ambient instructions of the mods the
// chat's project or agent binds (one segment of at most 600 bytes), the verified domain guidance
// of a mod the turn's tags select, and the contract text whose unchanging ambient part comes first.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/mod_catalog.hpp"
#include "foundation/json.hpp"
#include "routing/contracts.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::selection {

inline constexpr std::string_view kModInstructionsSegmentId = "mod-instructions";
inline constexpr std::string_view kAmbientModInstructionsSegmentId = "ambient-mod-instructions";
inline constexpr std::size_t kAmbientModBudgetBytes = 600;

// The "mod-instructions" segment of the selected mod, or nothing when none is selected, the agent
// may not use it, it is not installed enabled and verified, it has no declarative manifest or it
// is an ambient mod. Errors: the store's, at stage "mod_context".
std::expected<std::optional<routing::ContextSegment>, ChatTurnError> selected_mod_context(
    const data::ModCatalog& catalog, std::string_view session_id,
    std::optional<std::string_view> selected_mod_id);

// The instructions of the ambient mods among `enabled_mods` that `bound_mod_ids` name, joined by
// line feeds, in mod order. Errors: "mod_ambient_budget_exceeded" when they exceed 600 bytes;
// nothing is cut. Binding commands call it with the bindings they are about to make.
std::expected<std::string, data::NativeDataError> ambient_mod_instructions(
    std::span<const std::string> bound_mod_ids,
    std::span<const data::VerifiedEnabledMod> enabled_mods);

// The "ambient-mod-instructions" segment of the mods the agent binds and, in a project, the
// project binds; nothing when they have no ambient instructions. Errors at stage "mod_context":
// the store's, and "mod_ambient_budget_exceeded".
std::expected<std::optional<routing::ContextSegment>, ChatTurnError> ambient_mod_context(
    const data::ModCatalog& catalog, std::optional<std::string_view> project_id,
    std::span<const std::string> agent_bound_mod_ids,
    std::span<const data::VerifiedEnabledMod> enabled_mods);

// The compact JSON of a contract with a non-empty "ambientModInstructions" moved to the front and
// the duplicate ambient segment taken out of its "context" list; any other such member is just
// removed. Never fails.
std::string static_prefix_contract(foundation::Json contract);

}  // namespace vask::turns::selection
