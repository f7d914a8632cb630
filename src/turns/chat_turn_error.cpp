#include "turns/chat_turn_error.hpp"

#include <algorithm>
#include <utility>

namespace vask::turns {

ChatTurnError ChatTurnError::make(std::string_view code, std::string_view stage,
                                  std::optional<std::string_view> turn_id,
                                  std::string_view message) {
  ChatTurnError error;
  error.code = std::string(code);
  error.stage = std::string(stage);
  error.category = classify_turn_failure(code, stage);
  error.title_key = std::string(failure_localization_key(error.category));
  error.remediation_key = error.title_key;
  error.correlation_id = failure_correlation_id(code, stage, turn_id, message);
  error.retry_safe = failure_retry_safe(error.category);
  error.user_action_required = failure_user_action_required(error.category);
  if (turn_id) error.turn_id = std::string(*turn_id);
  error.diagnostic = std::string(message);
  return error;
}

ChatTurnError ChatTurnError::with_completed_effects(const CompletedEffectSetV1& effects) && {
  if (effects.effects.empty()) return std::move(*this);
  if (!completed_effects) completed_effects = CompletedEffectSetV1{};
  completed_effects->schema_version =
      std::max(completed_effects->schema_version, effects.schema_version);
  for (const CompletedEffectV1& effect : effects.effects) {
    const bool held = std::ranges::any_of(completed_effects->effects, [&](const auto& kept) {
      return kept.receipt_id == effect.receipt_id;
    });
    if (!held) completed_effects->effects.push_back(effect);
  }
  retry_safe = false;
  return std::move(*this);
}

ChatTurnError ChatTurnError::with_structural_reductions(
    const std::vector<StructuralReductionV1>& reductions) && {
  for (const StructuralReductionV1& reduction : reductions) {
    const bool held = std::ranges::any_of(structural_reductions, [&](const auto& kept) {
      return kept.receipt_sha256 == reduction.receipt_sha256 && kept.kind == reduction.kind;
    });
    if (!held) structural_reductions.push_back(reduction);
  }
  return std::move(*this);
}

ChatTurnError ChatTurnError::with_delivery_receipt(DeliverableReductionReceiptV1 receipt) && {
  delivery_receipt = std::move(receipt);
  return std::move(*this);
}

foundation::Json to_json_value(const ChatTurnError& error) {
  return foundation::write_json_value(error);
}

}  // namespace vask::turns
