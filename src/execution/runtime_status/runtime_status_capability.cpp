#include "execution/runtime_status/runtime_status_capability.hpp"

#include <memory>
#include <utility>

#include "execution/effects/local_effect.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_semantics.hpp"

namespace vask::execution::runtime_status {
namespace {

using foundation::Json;

constexpr std::string_view kExecutorId = "system.runtime_status.native.v1";
constexpr std::string_view kVerifierId = "system.runtime_status.postcondition.v1";
constexpr std::string_view kSessionStatusKey = "sessionModelStatus";

// The accepted argument values: {} or exactly {"sessionModelStatus": <RuntimeModelStatus>}.
bool is_status_request(const Json& value) {
  if (!value.is_object()) return false;
  if (value.empty()) return true;
  return foundation::read_json_value<RuntimeStatusArguments>(value).has_value();
}

Json object_schema(Json properties) {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  schema["additionalProperties"] = false;
  return schema;
}

// Both the arguments and the result: an optional session status object.
Json status_schema() {
  Json status = Json::object();
  status["type"] = "object";
  Json properties = Json::object();
  properties[std::string(kSessionStatusKey)] = std::move(status);
  return object_schema(std::move(properties));
}

routing::CapabilityDescriptor runtime_status_descriptor() {
  routing::CapabilityDescriptor d;
  d.capability_id = std::string(kRuntimeStatusCapabilityId);
  d.router_description =
      "Report which on-device and cloud models this chat uses and which one answered last.";
  d.input_schema = status_schema();
  d.output_schema = status_schema();
  d.downstream_model_schema = status_schema();
  d.native_executor_id = std::string(kExecutorId);
  d.resource_resolver_id = "system.runtime_status.resolver.v1";
  d.postcondition_verifier_id = std::string(kVerifierId);
  d.idempotency_strategy = "resolved_arguments_effect_digest_exactly_once";
  d.receipt_renderer_id = "system.runtime_status.receipt.v1";
  d.localization_keys = {"capabilities.system.runtime_status.complete",
                         "capabilities.common.failed"};
  d.effect_metadata_inputs = {"capability_id", "origin_turn_id", "proposed_action_id",
                              "idempotency_key"};
  return d;
}

class RuntimeStatusExecutor final : public direct::NativeExecutor {
 public:
  std::string executor_id() const override { return std::string(kExecutorId); }

  std::expected<Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0&,
      const arguments::ResolvedExecutionArguments& arguments) const override {
    if (!is_status_request(arguments.value)) {
      return std::unexpected(direct::NativeExecutionFailure{
          "runtime_status_arguments_invalid", "the runtime status request is malformed", false});
    }
    return arguments.value;
  }
};

class RuntimeStatusVerifier final : public postconditions::PostconditionVerifier {
 public:
  std::string_view verifier_id() const override { return kVerifierId; }

  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0&, const arguments::ResolvedExecutionArguments& arguments,
      const Json& native_result) const override {
    Json observed = Json::object();
    observed["reportedStatusSha256"] = foundation::digest_json(native_result);
    const bool verified = foundation::json_equal(native_result, arguments.value);
    return postconditions::PostconditionEvidence{std::string(kVerifierId), verified,
                                                 std::move(observed)};
  }
};

}  // namespace

arguments::ResolvedExecutionArguments runtime_session_status_arguments(
    const RuntimeStatusArguments& request) {
  arguments::ResolvedExecutionArguments resolved;
  resolved.capability_id = std::string(kRuntimeStatusCapabilityId);
  resolved.operation = std::string(kInspectRuntimeStatusOperation);
  resolved.value = foundation::write_json_value(request);
  return resolved;
}

arguments::ArgumentsResult<effects::EffectDescriptorV0> runtime_session_status_effect(
    const arguments::ResolvedExecutionArguments& arguments, std::string origin_turn_id,
    std::string proposed_action_id, std::string idempotency_key) {
  auto digest = arguments.digest();
  if (!digest) return std::unexpected(digest.error());

  return effects::local_no_mutation_effect(
      std::string(kRuntimeStatusCapabilityId), std::string(kInspectRuntimeStatusOperation),
      "runtime_status", std::move(*digest), std::move(origin_turn_id),
      std::move(proposed_action_id), std::move(idempotency_key));
}

arguments::ResolvedExecutionArguments runtime_status_arguments() {
  arguments::ResolvedExecutionArguments resolved;
  resolved.capability_id = std::string(kRuntimeStatusCapabilityId);
  resolved.operation = std::string(kInspectRuntimeStatusOperation);
  resolved.value = Json::object();
  return resolved;
}

effects::EffectDescriptorV0 runtime_status_effect(std::string origin_turn_id,
                                                  std::string proposed_action_id,
                                                  std::string idempotency_key) {
  // The fixed arguments are valid, so their digest exists.
  return *runtime_session_status_effect(runtime_status_arguments(), std::move(origin_turn_id),
                                        std::move(proposed_action_id), std::move(idempotency_key));
}

direct::DirectStatus register_runtime_status(direct::DirectExecution& registry) {
  return registry.register_capability(runtime_status_descriptor(),
                                      std::make_shared<RuntimeStatusExecutor>(),
                                      std::make_shared<RuntimeStatusVerifier>());
}

}  // namespace vask::execution::runtime_status
