#include "turns/runtime/turn_closing.hpp"

#include <string>
#include <utility>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record_enum.hpp"
#include "turns/answers/failure_disposition.hpp"
#include "turns/answers/structural_reductions.hpp"
#include "turns/runtime/tagged_tool_path.hpp"

namespace vask::turns::runtime {
namespace {

using launch::ActivityLogger;
using launch::ActivityLogLevel;

constexpr std::string_view kComponent = "turns.runtime";

foundation::Json binding_digest(const std::optional<explicit_tags::ExplicitTagBindingV1>& binding) {
  if (!binding) return nullptr;
  std::string text;
  try {
    text = foundation::write_compact_json(foundation::write_json_value(*binding));
  } catch (...) {
    text.clear();
  }
  return foundation::sha256_hex(text);
}

DeliverableReductionReceiptV1 terminal_receipt(const ChatTurnError& error) {
  const auto& effects = error.completed_effects;
  if (effects && !effects->effects.empty()) {
    return *DeliverableReductionReceiptV1::create(effects->effects.front().capability_id,
                                                  DeliveryTierV1::salvaged, {}, std::nullopt,
                                                  error.code);
  }
  if (answers::content_model_disposition_for_failure(error) ==
      answers::ContentModelDisposition::usable) {
    return *DeliverableReductionReceiptV1::create("turn.explanation",
                                                  DeliveryTierV1::explained_stop, {},
                                                  std::nullopt, error.code);
  }
  return *DeliverableReductionReceiptV1::create("turn.explanation", DeliveryTierV1::static_fallback,
                                                {}, std::nullopt, std::nullopt);
}

}  // namespace

std::uint64_t elapsed_ms_since(std::chrono::steady_clock::time_point started) {
  const auto elapsed = std::chrono::steady_clock::now() - started;
  if (elapsed.count() <= 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

ChatTurnError attach_turn_collections(ChatTurnError error, const TurnCollections& collections) {
  return std::move(error)
      .with_completed_effects(collections.completed_effects())
      .with_structural_reductions(
          answers::structural_reductions_from_receipts(collections.reconstruction_receipts()));
}

ChatTurnError close_turn_failure(ChatTurnError error, const TurnCollections& collections,
                                 const std::shared_ptr<launch::ActivityLogger>& logger) {
  error = attach_turn_collections(std::move(error), collections);
  if (!error.delivery_receipt) error = std::move(error).with_delivery_receipt(terminal_receipt(error));
  foundation::Json fields = foundation::Json::object();
  fields["causeCode"] = error.code;
  fields["deliveryTier"] = static_cast<int>(error.delivery_receipt->delivery_tier) + 1;
  fields["completedEffectCount"] =
      error.completed_effects ? error.completed_effects->effects.size() : 0;
  ActivityLogger::record_best_effort(logger, ActivityLogLevel::info, kComponent,
                                     "turn.delivery_terminal_closed", fields);
  return error;
}

void record_turn_started(const std::shared_ptr<launch::ActivityLogger>& logger,
                         const SubmitChatTurnRequest& request) {
  foundation::Json fields = foundation::Json::object();
  fields["turnDigest"] = foundation::sha256_hex(request.turn_id);
  fields["sessionDigest"] = foundation::sha256_hex(request.session_id);
  fields["explicitTagBindingDigest"] = binding_digest(request.explicit_tag_binding);
  ActivityLogger::record_best_effort(logger, ActivityLogLevel::info, kComponent, "turn.started",
                                     fields);
}

void record_turn_ended(const std::shared_ptr<launch::ActivityLogger>& logger,
                       const SubmitChatTurnRequest& request,
                       const std::expected<ChatTurnResult, ChatTurnError>& outcome,
                       std::chrono::steady_clock::time_point started) {
  const std::optional<std::string_view> terminal_code =
      outcome ? std::nullopt : std::optional<std::string_view>(outcome.error().code);
  TaggedToolPathHarnessV1::record(logger, request.explicit_tag_binding.has_value(),
                                  request.turn_id, TaggedToolPathStageV1::cleanup,
                                  outcome ? "passed" : "failed", elapsed_ms_since(started), 0,
                                  terminal_code, std::nullopt);
  foundation::Json fields = foundation::Json::object();
  if (outcome) {
    const ChatTurnResult& result = *outcome;
    fields["turnDigest"] = foundation::sha256_hex(result.turn_id);
    fields["status"] = result.status == ChatTurnStatus::clarification_required
                           ? "clarification_required"
                           : "completed";
    fields["route"] = std::string(foundation::enum_text(result.decision.reasoning_route));
    fields["mode"] = std::string(foundation::enum_text(result.decision.mode));
    fields["routingReceiptId"] = result.routing_receipt.receipt_id;
    fields["nativeReceiptCount"] = result.native_receipts.size();
    fields["explicitTagBindingDigest"] = binding_digest(result.explicit_tag_binding);
    fields["replayed"] = result.replayed;
    ActivityLogger::record_best_effort(logger, ActivityLogLevel::info, kComponent,
                                       "turn.completed", fields);
    return;
  }
  const ChatTurnError& error = outcome.error();
  fields["turnDigest"] =
      error.turn_id ? foundation::Json(foundation::sha256_hex(*error.turn_id)) : nullptr;
  fields["code"] = error.code;
  fields["stage"] = error.stage;
  ActivityLogger::record_best_effort(logger, ActivityLogLevel::error, kComponent, "turn.failed",
                                     fields);
}

}  // namespace vask::turns::runtime
