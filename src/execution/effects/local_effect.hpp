// The effect of a call that changes nothing and stays inside this application: one object, no
// resources, destinations or recipients. The in-app families (navigation, runtime status)
// declare their calls this way.
#pragma once

#include <string>

#include "execution/effects/effect_descriptor.hpp"

namespace vask::execution::effects {

// A descriptor with the single data class `data_class`, object count and blast radius 1,
// "no_mutation", "local_only", "standard" and no executable code, bound to the given digest, turn,
// proposed action and key. Not validated: the caller's values decide whether it is valid.
EffectDescriptorV0 local_no_mutation_effect(std::string capability_id, std::string operation,
                                            std::string data_class,
                                            std::string resolved_argument_digest,
                                            std::string origin_turn_id,
                                            std::string proposed_action_id,
                                            std::string idempotency_key);

}  // namespace vask::execution::effects
