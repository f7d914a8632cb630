#include "turns/pipeline/autonomous_loop_stage.hpp"

#include <utility>

#include "foundation/record.hpp"
#include "turns/answers/content_model_receipts.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;

template <class T>
std::expected<T, ChatTurnError> take_slot(Slot<T>& slot, std::string_view fault,
                                          std::string_view turn_id) {
  auto guard = lock_slot(slot, fault, turn_id);
  if (!guard) return std::unexpected(std::move(guard.error()));
  return std::move(**guard);
}

template <class T>
Json receipt_list(const std::vector<T>& receipts) {
  Json list = Json::array();
  for (const auto& receipt : receipts) list.push_back(foundation::write_json_value(receipt));
  return Json{{"schemaVersion", 1}, {"receipts", std::move(list)}};
}

}  // namespace

std::expected<AutonomousStepOutcome, ChatTurnError> TurnLoopOperations::propose_step(
    std::span<const AutonomousMessage> messages, std::size_t step) {
  return propose_autonomous_step(proposal_, messages, step);
}

std::expected<AutonomousStepResult, ChatTurnError> TurnLoopOperations::execute_step(
    tool_proposals::CapabilityToolProposal proposal, std::size_t step_index) {
  return execute_autonomous_step(execution_, std::move(proposal), step_index);
}

std::expected<std::string, ChatTurnError> TurnLoopOperations::explain_failure(
    answers::AutonomousFailureOrigin origin, std::optional<ChatTurnError> failure,
    std::size_t step) {
  return explain_autonomous_failure(explanation_, origin, std::move(failure), step);
}

std::string loop_delivery_capability(std::span<const std::string> capability_ids) {
  for (const auto& id : capability_ids) {
    if (id == "deliverables.export_executive_docx" || id == "deliverables.export_financial_xlsx") {
      return id;
    }
  }
  return capability_ids.empty() ? std::string("turn.explanation") : capability_ids.front();
}

std::expected<void, ChatTurnError> seed_delivery_receipt(
    AutonomousTurnSlots& slots, std::string_view capability_id,
    const std::vector<DeliverableReductionV1>& reductions, std::string_view turn_id) {
  if (reductions.empty()) return {};
  auto receipt = DeliverableReductionReceiptV1::create(capability_id, DeliveryTierV1::reduced,
                                                       reductions, std::nullopt, std::nullopt);
  if (!receipt) {
    return std::unexpected(
        ChatTurnError::make("turn_delivery_receipt_invalid", "persistence", turn_id,
                            receipt.error()));
  }
  auto slot = lock_slot(slots.delivery_receipt, "delivery receipt slot is available", turn_id);
  if (!slot) return std::unexpected(std::move(slot.error()));
  **slot = std::move(*receipt);
  return {};
}

std::expected<AutonomousLoopStageOutcome, ChatTurnError> run_autonomous_loop_stage(
    AutonomousTurnSlots& slots, ActiveTurnControl& control, AutonomousLoopObserver& observer,
    AutonomousLoopOperations& operations, std::string_view original_request,
    std::string_view turn_id, std::optional<Json>& planning_receipt) {
  std::vector<AutonomousMessage> seed{{AutonomousMessageRole::user, std::string(original_request)}};
  auto loop = run_autonomous_tool_loop_with_recovery(std::move(seed), control,
                                                     kAutonomousStepLimit, observer, operations);
  if (!loop) return std::unexpected(loop_failure_turn_error(std::move(loop.error()), turn_id));

  auto receipts = take_slot(slots.model_receipts, "model receipt set is available", turn_id);
  if (!receipts) return std::unexpected(std::move(receipts.error()));
  Json execution = Json::object();
  if (loop->synthesis_pending) {
    execution["intermediateModelSteps"] = Json(std::move(*receipts));
    execution["synthesisPending"] = true;
  } else {
    if (receipts->empty()) {
      return std::unexpected(ChatTurnError::make(
          "turn_autonomous_receipt_missing", "tool_loop", turn_id,
          "the autonomous loop completed without a content-model receipt"));
    }
    Json last = std::move(receipts->back());
    receipts->pop_back();
    execution["intermediateModelSteps"] = Json(std::move(*receipts));
    execution["finalResponse"] = std::move(last);
  }
  execution["modelSteps"] = loop->model_steps;
  execution["toolTicks"] = loop->tool_ticks;
  answers::merge_planning_receipt(planning_receipt, "atomicExecution", std::move(execution));

  if (const auto reconstructions = slots.collections.reconstruction_receipts();
      !reconstructions.empty()) {
    answers::merge_planning_receipt(planning_receipt, "structuralNormalizationReceipts",
                                    receipt_list(reconstructions));
  }
  auto transport = take_slot(slots.transport_normalization_receipts,
                             "transport normalization receipt set is available", turn_id);
  if (!transport) return std::unexpected(std::move(transport.error()));
  if (!transport->empty()) {
    answers::merge_planning_receipt(planning_receipt, "transportEnvelopeNormalizationReceipts",
                                    receipt_list(*transport));
  }

  AutonomousLoopStageOutcome outcome;
  auto delivery = take_slot(slots.delivery_receipt, "delivery receipt slot is available", turn_id);
  if (!delivery) return std::unexpected(std::move(delivery.error()));
  outcome.delivery_receipt = std::move(*delivery);
  if (outcome.delivery_receipt) {
    answers::merge_planning_receipt(planning_receipt, "deliveryContract",
                                    foundation::write_json_value(*outcome.delivery_receipt));
  }
  auto records = take_slot(slots.execution_records, "execution record list is available", turn_id);
  if (!records) return std::unexpected(std::move(records.error()));
  outcome.execution_records = std::move(*records);
  auto results =
      take_slot(slots.ephemeral_tool_results, "ephemeral tool result set is available", turn_id);
  if (!results) return std::unexpected(std::move(results.error()));
  outcome.ephemeral_tool_results = std::move(*results);

  if (loop->synthesis_pending) {
    for (std::size_t i = 1; i < loop->messages.size(); ++i) {
      if (loop->messages[i].role == AutonomousMessageRole::user) {
        outcome.mid_flight_corrections.push_back(std::move(loop->messages[i].content));
      }
    }
  } else {
    outcome.final_answer = std::move(loop->final_response);
    // A broken suggestions lock only loses the suggestions.
    auto suggestions = slots.answer_suggestions.lock();
    outcome.follow_up_suggestions =
        suggestions ? std::move(**suggestions) : std::vector<std::string>();
  }

  auto mapping = take_slot(slots.accepted_research_mapping,
                           "accepted research mapping is available", turn_id);
  if (!mapping) return std::unexpected(std::move(mapping.error()));
  outcome.accepted_research_mapping = std::move(*mapping);
  auto selection = take_slot(slots.accepted_presented_selection,
                             "accepted presented selection is available", turn_id);
  if (!selection) return std::unexpected(std::move(selection.error()));
  outcome.presented_selection = std::move(*selection);
  auto evidence = take_slot(slots.response_shape_evidence,
                            "response shape evidence is available", turn_id);
  if (!evidence) return std::unexpected(std::move(evidence.error()));
  outcome.response_shape_evidence = std::move(*evidence);
  auto shape_text =
      take_slot(slots.response_shape_text, "response shape text is available", turn_id);
  if (!shape_text) return std::unexpected(std::move(shape_text.error()));
  outcome.response_shape_text = std::move(*shape_text);
  return outcome;
}

}  // namespace vask::turns::pipeline
