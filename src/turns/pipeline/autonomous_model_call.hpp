// The one structured model call every step of the autonomous loop makes: a versioned contract,
// its instructions and an attempt label go to the turn's answer model (on the device or in the
// cloud), and the reply text comes back with the call's structured-output diagnostics. The turn's
// own parameters (store, route, session, thinking level, local budget) are bound by the
// implementation.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "context_capacity/turn_token_budget.hpp"
#include "foundation/json.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::pipeline {

struct ToolProposalAttemptRequest {
  std::string attempt_label;
  std::string contract_text;  // compact JSON
  std::string instructions;
  context_capacity::LocalInferencePhase phase = context_capacity::LocalInferencePhase::tool_proposal;
  std::uint32_t output_token_limit = 0;
};

struct ToolProposalAttemptReply {
  std::string text;
  foundation::Json diagnostics;  // the call's receipt, kept in the model receipt set
};

class ToolProposalAttemptCompleter {
 public:
  virtual ~ToolProposalAttemptCompleter() = default;
  // Blocks until the model answered. Errors: the completion's coded turn errors (for example
  // "turn_cloud_not_configured", "turn_air_gap_blocked", a local worker timeout).
  virtual std::expected<ToolProposalAttemptReply, ChatTurnError> complete(
      const ToolProposalAttemptRequest& request) = 0;
};

}  // namespace vask::turns::pipeline
