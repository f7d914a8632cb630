#include "turns/pipeline/autonomous_failure_explanation.hpp"

#include <utility>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "turns/answers/autonomous_final_response.hpp"
#include "turns/answers/failure_disposition.hpp"

namespace vask::turns::pipeline {
namespace {

using answers::AutonomousFailureOrigin;
using foundation::Json;
using launch::ActivityLogLevel;
using launch::ActivityLogger;

constexpr std::string_view kExplanationInstructions =
    "Explain the terminal outcome in the user's language from the verified effects and bounded "
    "failure data: what completed, what could not complete, and a useful next step. Describe the "
    "requested action in everyday words, never internal tool names, argument fields, schema "
    "errors, or terminal codes. Do not blame the user for an internal formatting failure. Return "
    "one outputSchema object. Do not propose, repeat, or execute a tool.";

// The tier's 1-based place in complete, reduced, salvaged, explained_stop, static_fallback.
std::uint64_t tier_ordinal(DeliveryTierV1 tier) { return static_cast<std::uint64_t>(tier) + 1; }

ChatTurnError failure_record(AutonomousFailureOrigin origin, std::optional<ChatTurnError> given,
                             std::size_t step, std::string_view turn_id) {
  switch (origin) {
    case AutonomousFailureOrigin::model:
    case AutonomousFailureOrigin::tool:
      return std::move(*given);
    case AutonomousFailureOrigin::empty_tool_call_batch:
      return ChatTurnError::make("turn_autonomous_tool_batch_empty", "tool_loop", turn_id,
                                 "the content model returned an empty tool-call batch");
    case AutonomousFailureOrigin::empty_final_response:
      return ChatTurnError::make("turn_autonomous_final_empty", "tool_loop", turn_id,
                                 "the content model returned an empty final response");
    case AutonomousFailureOrigin::step_limit:
      break;
  }
  return ChatTurnError::make(
      "turn_autonomous_step_limit", "tool_loop", turn_id,
      "the autonomous turn reached its " + std::to_string(step) + "-step ceiling");
}

std::expected<DeliverableReductionReceiptV1, ChatTurnError> static_fallback_receipt(
    const FailureExplanationContext& context) {
  auto receipt = DeliverableReductionReceiptV1::create(
      context.delivery_capability_id, DeliveryTierV1::static_fallback, {}, std::nullopt,
      std::nullopt);
  if (!receipt) {
    return std::unexpected(ChatTurnError::make("turn_delivery_receipt_invalid", "persistence",
                                               context.inputs.turn_id, receipt.error()));
  }
  return std::move(*receipt);
}

void record(const FailureExplanationContext& context, ActivityLogLevel level,
            std::string_view event, Json fields) {
  ActivityLogger::record_best_effort(context.inputs.logger, level, "turns.runtime", event, fields);
}

// The error with the static-fallback receipt attached.
ChatTurnError with_static_fallback(ChatTurnError error, const FailureExplanationContext& context) {
  auto receipt = static_fallback_receipt(context);
  if (!receipt) return std::move(receipt.error());
  return std::move(error).with_delivery_receipt(std::move(*receipt));
}

}  // namespace

std::expected<std::string, ChatTurnError> explain_autonomous_failure(
    FailureExplanationContext& context, AutonomousFailureOrigin origin,
    std::optional<ChatTurnError> failure, std::size_t step) {
  const std::string turn_digest = foundation::sha256_hex(context.inputs.turn_id);
  ChatTurnError cause = failure_record(origin, std::move(failure), step, context.inputs.turn_id);

  if (answers::content_model_disposition_for_failure(cause) !=
      answers::ContentModelDisposition::usable) {
    auto receipt = static_fallback_receipt(context);
    if (!receipt) return std::unexpected(std::move(receipt.error()));
    Json fields = Json::object();
    fields["turnDigest"] = turn_digest;
    fields["deliveryTier"] = tier_ordinal(DeliveryTierV1::static_fallback);
    fields["causeCode"] = cause.code;
    record(context, ActivityLogLevel::info, "turn.delivery_static_fallback", std::move(fields));
    return std::unexpected(std::move(cause).with_delivery_receipt(std::move(*receipt)));
  }

  const CompletedEffectSetV1 effects = context.inputs.slots.collections.completed_effects();
  const DeliveryTierV1 tier =
      effects.effects.empty() ? DeliveryTierV1::explained_stop : DeliveryTierV1::salvaged;
  DeliverableReductionReceiptV1 receipt;
  if (cause.delivery_receipt) {
    receipt = *cause.delivery_receipt;
  } else {
    auto created = DeliverableReductionReceiptV1::create(context.delivery_capability_id, tier, {},
                                                         std::nullopt, cause.code);
    if (!created) {
      return std::unexpected(ChatTurnError::make("turn_delivery_receipt_invalid", "persistence",
                                                 context.inputs.turn_id, created.error()));
    }
    receipt = std::move(*created);
  }

  std::vector<Json> tool_results;
  {
    auto results = lock_slot(context.inputs.slots.ephemeral_tool_results,
                             "ephemeral tool result set is available", context.inputs.turn_id);
    if (!results) return std::unexpected(std::move(results.error()));
    tool_results = **results;
  }

  const Json contract = answers::require_failure_explanation_contract(
      context.inputs.original_request, tool_results, effects, receipt, origin, cause);
  auto reply = context.inputs.model.complete_tool_proposal_attempt(turn_attempt(
      context.inputs, context.attempt_prefix + "_failure_explanation",
      foundation::write_compact_json(contract), kExplanationInstructions,
      context_capacity::LocalInferencePhase::answer_synthesis,
      context.inputs.answer_output_tokens));
  if (!reply) {
    Json fields = Json::object();
    fields["turnDigest"] = turn_digest;
    fields["deliveryTier"] = tier_ordinal(DeliveryTierV1::static_fallback);
    fields["causeCode"] = reply.error().code;
    fields["completedEffectCount"] = effects.effects.size();
    record(context, ActivityLogLevel::error, "turn.delivery_explanation_failed",
           std::move(fields));
    return std::unexpected(with_static_fallback(std::move(reply.error()), context));
  }

  const auto parsed = answers::parse_autonomous_final_response(reply->text);
  if (!parsed) {
    return std::unexpected(with_static_fallback(
        ChatTurnError::make("turn_failure_explanation_invalid", "synthesis", context.inputs.turn_id,
                            parsed.error()),
        context));
  }
  auto rendered = answers::render_failure_explanation_response(*parsed, tool_results);
  if (!rendered) {
    return std::unexpected(with_static_fallback(
        ChatTurnError::make("turn_failure_explanation_evidence_invalid", "synthesis",
                            context.inputs.turn_id, rendered.error()),
        context));
  }

  {
    auto receipts =
        lock_slot(context.inputs.slots.model_receipts, "model receipt set is available", context.inputs.turn_id);
    if (!receipts) return std::unexpected(std::move(receipts.error()));
    (*receipts)->push_back(std::move(reply->receipt));
  }
  const std::uint64_t reduction_count = receipt.reduction_count;
  {
    auto slot = lock_slot(context.inputs.slots.delivery_receipt, "delivery receipt slot is available",
                          context.inputs.turn_id);
    if (!slot) return std::unexpected(std::move(slot.error()));
    **slot = std::move(receipt);
  }
  Json fields = Json::object();
  fields["turnDigest"] = turn_digest;
  fields["deliveryTier"] = tier_ordinal(tier);
  fields["failureCode"] = cause.code;
  fields["completedEffectCount"] = effects.effects.size();
  fields["reductionCount"] = reduction_count;
  record(context, ActivityLogLevel::info, "turn.delivery_failure_explained", std::move(fields));
  return std::move(*rendered);
}

}  // namespace vask::turns::pipeline
