// The descriptor of a native capability as the families of the direct registry declare it: one
// place for the conventions they share.
#pragma once

#include <string_view>

#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"

namespace vask::execution::direct {

// A descriptor for `capability_id` run by `executor_id`: the resolver, verifier and receipt
// renderer ids are the capability id followed by ".resolver.v1", ".postcondition.v1" and
// ".receipt.v1"; the strategy is "resolved_arguments_effect_digest_exactly_once"; the keys are
// "capabilities.<id>.complete" and "capabilities.common.failed"; the effect is bound to the
// capability, turn, proposed action and idempotency key; the model sees `output_schema`.
// No platform permission is required. Not validated here (registration validates).
routing::CapabilityDescriptor native_capability_descriptor(std::string_view capability_id,
                                                           std::string_view executor_id,
                                                           std::string_view router_description,
                                                           foundation::Json input_schema,
                                                           foundation::Json output_schema);

}  // namespace vask::execution::direct
