#include "execution/effects/local_effect.hpp"

#include <utility>

namespace vask::execution::effects {

EffectDescriptorV0 local_no_mutation_effect(std::string capability_id, std::string operation,
                                            std::string data_class,
                                            std::string resolved_argument_digest,
                                            std::string origin_turn_id,
                                            std::string proposed_action_id,
                                            std::string idempotency_key) {
  EffectDescriptorV0 effect;
  effect.operation = std::move(operation);
  effect.capability_id = std::move(capability_id);
  effect.data_classes = {std::move(data_class)};
  effect.object_count = 1;
  effect.blast_radius = 1;
  effect.reversibility = Reversibility::no_mutation;
  effect.externality = Externality::local_only;
  effect.privilege_level = PrivilegeLevel::standard;
  effect.executable_code = false;
  effect.origin_turn_id = std::move(origin_turn_id);
  effect.proposed_action_id = std::move(proposed_action_id);
  effect.resolved_argument_digest = std::move(resolved_argument_digest);
  effect.idempotency_key = std::move(idempotency_key);
  return effect;
}

}  // namespace vask::execution::effects
