#include "execution/effects/proposal_effect_context.hpp"

#include <utility>

#include "foundation/unicode_text.hpp"

namespace vask::execution::effects {

std::optional<ProposalEffectContext> ProposalEffectContext::checked(
    std::string origin_turn_id, std::string proposed_action_id, std::string idempotency_key,
    std::optional<std::size_t> max_bytes) {
  for (const std::string* field : {&origin_turn_id, &proposed_action_id, &idempotency_key}) {
    if (foundation::trim_white_space(*field).empty() ||
        (max_bytes && field->size() > *max_bytes) || foundation::has_control_character(*field)) {
      return std::nullopt;
    }
  }
  ProposalEffectContext context;
  context.origin_turn_id_ = std::move(origin_turn_id);
  context.proposed_action_id_ = std::move(proposed_action_id);
  context.idempotency_key_ = std::move(idempotency_key);
  return context;
}

}  // namespace vask::execution::effects
