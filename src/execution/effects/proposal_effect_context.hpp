// The three strings an effect records of the proposal it comes from: the origin turn id, the
// proposed action id and the idempotency key, each checked once and kept untrimmed. Capability
// families wrap it in a context type of their own, with their own error code.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vask::execution::effects {

class ProposalEffectContext {
 public:
  // The context when each string is non-blank after trimming Unicode white space, free of
  // control characters and, when `max_bytes` is given, at most that long; else nothing.
  static std::optional<ProposalEffectContext> checked(std::string origin_turn_id,
                                                      std::string proposed_action_id,
                                                      std::string idempotency_key,
                                                      std::optional<std::size_t> max_bytes);

  const std::string& origin_turn_id() const { return origin_turn_id_; }
  const std::string& proposed_action_id() const { return proposed_action_id_; }
  const std::string& idempotency_key() const { return idempotency_key_; }

 private:
  std::string origin_turn_id_;
  std::string proposed_action_id_;
  std::string idempotency_key_;
};

}  // namespace vask::execution::effects
