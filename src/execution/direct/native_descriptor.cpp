#include "execution/direct/native_descriptor.hpp"

#include <string>
#include <utility>

namespace vask::execution::direct {

routing::CapabilityDescriptor native_capability_descriptor(std::string_view capability_id,
                                                           std::string_view executor_id,
                                                           std::string_view router_description,
                                                           foundation::Json input_schema,
                                                           foundation::Json output_schema) {
  const std::string id(capability_id);
  routing::CapabilityDescriptor d;
  d.capability_id = id;
  d.router_description = std::string(router_description);
  d.input_schema = std::move(input_schema);
  d.downstream_model_schema = output_schema;
  d.output_schema = std::move(output_schema);
  d.native_executor_id = std::string(executor_id);
  d.resource_resolver_id = id + ".resolver.v1";
  d.postcondition_verifier_id = id + ".postcondition.v1";
  d.idempotency_strategy = "resolved_arguments_effect_digest_exactly_once";
  d.receipt_renderer_id = id + ".receipt.v1";
  d.localization_keys = {"capabilities." + id + ".complete", "capabilities.common.failed"};
  d.effect_metadata_inputs = {"capability_id", "origin_turn_id", "proposed_action_id",
                              "idempotency_key"};
  return d;
}

}  // namespace vask::execution::direct
