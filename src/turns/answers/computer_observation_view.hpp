// The bounded view of a computer-use observation from which the content model picks the element
// to act on: only visible, enabled, non-secure elements that support an accepted action, at most
// kMaxEligibleComputerElements of them, or the turn is refused. Nothing is cut to fit.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "computer_use/computer_observation.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::answers {

inline constexpr std::size_t kMaxEligibleComputerElements = 96;

// Errors (stage "tool_proposal", with `turn_id`): "turn_computer_target_unavailable" when no
// element is eligible, "turn_computer_observation_too_broad" when more than 96 are.
std::expected<foundation::Json, ChatTurnError> bounded_computer_observation(
    const computer_use::ComputerObservation& observation,
    std::span<const std::string> accepted_capability_ids, const std::string& turn_id);

}  // namespace vask::turns::answers
