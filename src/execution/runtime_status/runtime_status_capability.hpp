// The capability "system.runtime_status": reports the model status of the session it is asked
// about, exactly as the caller resolved it, through a verified receipt. Workflow steps use it
// without a session status.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/direct/direct_execution.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "routing/turn_plan.hpp"

namespace vask::execution::runtime_status {

inline constexpr std::string_view kRuntimeStatusCapabilityId = "system.runtime_status";
inline constexpr std::string_view kInspectRuntimeStatusOperation = "inspect_runtime_status";

// The models a chat session may use and what answered its latest response.
struct RuntimeModelStatus {
  std::string routing_mode;  // "automatic", "on_device" or "cloud"
  std::string local_model_id;
  std::string local_model_display_name;
  std::optional<std::string> cloud_provider_id;
  std::optional<std::string> cloud_model_id;
  std::optional<std::string> cloud_model_display_name;
  std::optional<std::string> latest_response_route;
  std::optional<std::string> latest_response_provider_id;
  std::optional<std::string> latest_response_model_id;
  std::optional<std::string> latest_response_model_display_name;
  std::optional<std::string> latest_response_network_policy;
  // A JSON object from provider id to whether that provider could serve the response.
  foundation::Json latest_response_provider_availability = foundation::Json::object();
  std::vector<routing::CapabilityExecutionBinding> latest_response_execution_bindings;
  std::optional<std::string> latest_response_capability_availability_digest;
  std::optional<bool> latest_response_capability_preflight_passed;

  friend bool operator==(const RuntimeModelStatus&, const RuntimeModelStatus&) = default;

  // Written with every key, absent values as null; read with unknown keys refused.
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RuntimeModelStatus;
    return closed_record(
        "RuntimeModelStatus", required(&T::routing_mode, "routingMode"),
        required(&T::local_model_id, "localModelId"),
        required(&T::local_model_display_name, "localModelDisplayName"),
        optional(&T::cloud_provider_id, "cloudProviderId"),
        optional(&T::cloud_model_id, "cloudModelId"),
        optional(&T::cloud_model_display_name, "cloudModelDisplayName"),
        optional(&T::latest_response_route, "latestResponseRoute"),
        optional(&T::latest_response_provider_id, "latestResponseProviderId"),
        optional(&T::latest_response_model_id, "latestResponseModelId"),
        optional(&T::latest_response_model_display_name, "latestResponseModelDisplayName"),
        optional(&T::latest_response_network_policy, "latestResponseNetworkPolicy"),
        required(&T::latest_response_provider_availability, "latestResponseProviderAvailability"),
        required(&T::latest_response_execution_bindings, "latestResponseExecutionBindings"),
        optional(&T::latest_response_capability_availability_digest,
                 "latestResponseCapabilityAvailabilityDigest"),
        optional(&T::latest_response_capability_preflight_passed,
                 "latestResponseCapabilityPreflightPassed"));
  }
};

// The request of "system.runtime_status" for one session.
struct RuntimeStatusArguments {
  RuntimeModelStatus session_model_status;

  friend bool operator==(const RuntimeStatusArguments&, const RuntimeStatusArguments&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RuntimeStatusArguments;
    return closed_record("RuntimeStatusArguments",
                         required(&T::session_model_status, "sessionModelStatus"));
  }
};

// The resolved arguments for a session: operation kInspectRuntimeStatusOperation, value the JSON
// form of `request`. Not validated here (the registry validates every call).
arguments::ResolvedExecutionArguments runtime_session_status_arguments(
    const RuntimeStatusArguments& request);

// The effect of a status read: local, reads the runtime's status only, mutates nothing; bound to
// the three given values and the digest of `arguments`. Errors: the digest's.
arguments::ArgumentsResult<effects::EffectDescriptorV0> runtime_session_status_effect(
    const arguments::ResolvedExecutionArguments& arguments, std::string origin_turn_id,
    std::string proposed_action_id, std::string idempotency_key);

// The resolved arguments without a session: the value is an empty object.
arguments::ResolvedExecutionArguments runtime_status_arguments();

// runtime_session_status_effect over runtime_status_arguments(); its digest cannot fail.
effects::EffectDescriptorV0 runtime_status_effect(std::string origin_turn_id,
                                                  std::string proposed_action_id,
                                                  std::string idempotency_key);

// Registers "system.runtime_status" with executor "system.runtime_status.native.v1" and verifier
// "system.runtime_status.postcondition.v1". The executor reports the arguments' value unchanged
// ({"sessionModelStatus": ...} or {}) and refuses any other value; the verifier passes exactly
// when the result equals the arguments' value. Errors: the registry's refusal.
direct::DirectStatus register_runtime_status(direct::DirectExecution& registry);

}  // namespace vask::execution::runtime_status
