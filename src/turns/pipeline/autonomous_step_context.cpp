#include "turns/pipeline/autonomous_step_context.hpp"

#include <utility>

namespace vask::turns::pipeline {

ToolProposalAttempt turn_attempt(const AutonomousTurnInputs& inputs, std::string label,
                                 std::string contract, std::string_view instructions,
                                 context_capacity::LocalInferencePhase phase,
                                 std::uint32_t output_token_limit) {
  ToolProposalAttempt attempt;
  attempt.target = inputs.target;
  attempt.label = std::move(label);
  attempt.contract = std::move(contract);
  attempt.task = std::string(instructions);
  attempt.stage = phase;
  attempt.output_token_limit = output_token_limit;
  attempt.context_limit = inputs.context_limit;
  return attempt;
}

}  // namespace vask::turns::pipeline
