// The hand-off of a turn to the autonomous tool loop and the merge of what the loop produced back
// into the turn: its final answer or the corrections the pipeline's synthesis applies, the
// receipts it merges into the planning receipt, the delivery receipt and the evidence the answer
// checks read after the loop.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "execution/compilers/deliverable_requests/requested_office_structure.hpp"
#include "foundation/json.hpp"
#include "routing/facts/presented_selection.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/answers/response_shape.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/delivery_contract.hpp"
#include "turns/pipeline/autonomous_failure_explanation.hpp"
#include "turns/pipeline/autonomous_loop.hpp"
#include "turns/pipeline/autonomous_slots.hpp"
#include "turns/pipeline/autonomous_step_execution.hpp"
#include "turns/pipeline/autonomous_step_proposal.hpp"
#include "turns/pipeline/proposal_execution.hpp"

namespace vask::turns::pipeline {

inline constexpr std::size_t kAutonomousStepLimit = 8;

// What the turn's start hands the loop besides its plan: the structural reductions the capability
// selection made to the requested deliverable (they seed the delivery receipt) and the Office
// structure the user asked for (bound into an Office export proposal with the plan's file name).
struct AutonomousLoopSeed {
  std::vector<DeliverableReductionV1> deliverable_reductions;
  std::optional<execution::compilers::RequestedOfficeStructureV1> requested_structure;
};

// The loop's three operations over the turn's step proposal, step execution and failure
// explanation, which share the turn's slots.
class TurnLoopOperations final : public AutonomousLoopOperations {
 public:
  TurnLoopOperations(AutonomousStepProposalInputs& proposal,
                     AutonomousStepExecutionInputs& execution,
                     FailureExplanationContext& explanation)
      : proposal_(proposal), execution_(execution), explanation_(explanation) {}

  std::expected<AutonomousStepOutcome, ChatTurnError> propose_step(
      std::span<const AutonomousMessage> messages, std::size_t step) override;
  std::expected<AutonomousStepResult, ChatTurnError> execute_step(
      tool_proposals::CapabilityToolProposal proposal, std::size_t step_index) override;
  std::expected<std::string, ChatTurnError> explain_failure(
      answers::AutonomousFailureOrigin origin, std::optional<ChatTurnError> failure,
      std::size_t step) override;

 private:
  AutonomousStepProposalInputs& proposal_;
  AutonomousStepExecutionInputs& execution_;
  FailureExplanationContext& explanation_;
};

// The capability of the turn's delivery receipts: its first Office export, else its first
// capability, else "turn.explanation".
std::string loop_delivery_capability(std::span<const std::string> capability_ids);

// Puts the reduced receipt of the selection's deliverable into the slot when the selection
// carries reductions. Error: "turn_delivery_receipt_invalid" at "persistence".
std::expected<void, ChatTurnError> seed_delivery_receipt(
    AutonomousTurnSlots& slots, std::string_view capability_id,
    const std::vector<DeliverableReductionV1>& reductions, std::string_view turn_id);

// What the turn keeps of the loop.
struct AutonomousLoopStageOutcome {
  std::optional<std::string> final_answer;          // absent: the pipeline synthesises
  std::vector<std::string> mid_flight_corrections;  // when it synthesises
  std::optional<std::vector<std::string>> follow_up_suggestions;  // when the loop answered
  std::vector<ExecutedToolProposal> execution_records;
  std::vector<foundation::Json> ephemeral_tool_results;
  std::optional<DeliverableReductionReceiptV1> delivery_receipt;
  std::optional<foundation::Json> accepted_research_mapping;
  std::optional<routing::facts::TrustedPresentedSelection> presented_selection;
  std::optional<answers::ResponseShapeEvidenceV1> response_shape_evidence;
  std::optional<std::string> response_shape_text;
};

// Runs the loop from the user's request with the step limit and merges "atomicExecution",
// "structuralNormalizationReceipts", "transportEnvelopeNormalizationReceipts" and
// "deliveryContract" into `planning_receipt`. Errors: the loop's failure ("turn_cancelled",
// "turn_autonomous_final_empty" at "tool_loop", or the explanation's error);
// "turn_autonomous_receipt_missing" at "tool_loop"; a broken slot's.
std::expected<AutonomousLoopStageOutcome, ChatTurnError> run_autonomous_loop_stage(
    AutonomousTurnSlots& slots, ActiveTurnControl& control, AutonomousLoopObserver& observer,
    AutonomousLoopOperations& operations, std::string_view original_request,
    std::string_view turn_id, std::optional<foundation::Json>& planning_receipt);

}  // namespace vask::turns::pipeline
