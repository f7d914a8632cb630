// The loop's step execution: one proposed tool call is admitted (explicit-tag order, goal
// binding), resolved into a native request, run once, folded into the turn's shared state
// (verified effects, Office delivery receipt, completed capabilities, results the failure
// explanation may cite) and returned as the bounded tool-role message the model reads next.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "execution/receipts/native_receipt.hpp"
#include "routing/execution_context.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/autonomous_loop.hpp"
#include "turns/pipeline/autonomous_step_context.hpp"
#include "turns/pipeline/proposal_execution.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::pipeline {

// Resolution, execution and effect recording of one call; the turn binds its own runtime.
class AutonomousStepExecutionPorts {
 public:
  virtual ~AutonomousStepExecutionPorts() = default;
  virtual tool_proposals::ToolProposalResult<tool_proposals::ResolvedToolProposal> resolve(
      tool_proposals::CapabilityToolProposal proposal, std::uint64_t proposal_number,
      const std::string& goal_id) = 0;
  virtual std::expected<ExecutedToolProposal, ChatTurnError> execute(
      tool_proposals::ResolvedToolProposal resolved) = 0;
  // Records a successful receipt's verified effect in the turn's completed effects.
  virtual std::expected<void, ChatTurnError> record_verified_effects(
      const execution::receipts::NativeReceipt& receipt) = 0;
};

struct AutonomousStepExecutionInputs {
  AutonomousTurnInputs& turn;
  AutonomousStepExecutionPorts& ports;
  const routing::TurnExecutionContext& execution;
  std::vector<std::string> required_capability_ids = {};  // of the turn's plan
  std::optional<std::vector<std::string>> explicit_tag_sequence = std::nullopt;
  bool diagnose_bound = false;  // the user tagged the turn for diagnosis
  std::uint64_t explicit_tag_position = 0;  // grows by one per call
  std::uint64_t first_proposal_number = 0;  // numbers after the turn's earlier native calls
};

inline constexpr std::size_t kToolMessageByteBound = 16384;

// Errors: "turn_explicit_tag_execution_order_invalid" at "tool_proposal"; the refusals and
// resolution failures through the tool proposal codes; the execution's;
// "turn_delivery_receipt_invalid" at "persistence"; the effect recording's; for public research,
// those of admit_public_research and bind_public_research_evidence.
std::expected<AutonomousStepResult, ChatTurnError> execute_autonomous_step(
    AutonomousStepExecutionInputs& inputs, tool_proposals::CapabilityToolProposal proposal,
    std::size_t step_index);

}  // namespace vask::turns::pipeline
