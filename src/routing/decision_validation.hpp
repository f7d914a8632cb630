// Validation of a turn decision against its turn snapshot, and the decision digest. Validation is
// structural and fail-closed: every goal and proposed capability is tied to byte ranges of the
// user's own prompt, routes and modes must agree, and lists, strings and codes are bounded.
// Failures carry the code "turn_decision_invalid" and a fixed English message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "routing/contracts.hpp"

namespace vask::routing {

inline constexpr std::string_view kTurnDecisionInvalid = "turn_decision_invalid";

// The span rules for one list against the prompt's bytes: at most 8 spans, each non-empty,
// within the prompt, on character boundaries, ascending without overlap.
foundation::Status validate_spans(std::string_view prompt, const std::vector<SourceSpan>& spans);

// Each code is 1 to 80 bytes of a-z, 0-9, '.', '_', ':' and '-', and none occurs twice.
foundation::Status validate_observation_codes(const std::vector<std::string>& codes);

// Checks the decision against the snapshot (which is validated first) and returns the first
// broken rule. Neither argument is changed.
foundation::Status validate_turn_decision(const TurnSnapshot& snapshot,
                                          const TurnDecision& decision);

// SHA-256 of turn_decision_text as 64 lower-case hex digits.
foundation::Result<std::string> turn_decision_digest(const TurnDecision& decision);

}  // namespace vask::routing
