// The loop's failure explanation: when the autonomous loop cannot finish, the answer model is
// asked, under "vask.delivery_failure_explanation.v1", for a user-facing account of what completed
// and what did not, built only from verified effects, verified tool results and bounded failure
// data. When the model must not or cannot be asked, or its account fails its checks, the turn
// fails with a static-fallback delivery receipt instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "turns/answers/failure_explanation.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/autonomous_step_context.hpp"

namespace vask::turns::pipeline {

// Built once per turn and lent to every call; the inputs outlive the loop.
struct FailureExplanationContext {
  AutonomousTurnInputs& inputs;
  std::string delivery_capability_id;  // of the delivery receipts built here
  std::string attempt_prefix;
};

// The explanation text as rendered, or the turn error to report. `failure` must be present
// exactly for the origins model and tool. Errors: the failure itself (when the model may not be
// asked), the explanation call's own error, "turn_failure_explanation_invalid" and
// "turn_failure_explanation_evidence_invalid" at "synthesis", each with a static-fallback delivery
// receipt; "turn_delivery_receipt_invalid" and "turn_failure_explanation_contract_invalid" at
// "persistence", without one.
std::expected<std::string, ChatTurnError> explain_autonomous_failure(
    FailureExplanationContext& context, answers::AutonomousFailureOrigin origin,
    std::optional<ChatTurnError> failure, std::size_t step);

}  // namespace vask::turns::pipeline
