#include "execution/required_capability_availability.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace vask::execution {
namespace {

using routing::CapabilityAvailabilityState;
using State = CapabilityAvailabilityState;

const routing::CapabilityExecutionBinding* first_binding(const routing::TurnPlan& plan,
                                                         std::string_view capability_id) {
  for (const routing::CapabilityExecutionBinding& binding : plan.execution_bindings) {
    if (binding.capability_id == capability_id) return &binding;
  }
  return nullptr;
}

State resource_resolver_state(const routing::CapabilityDescriptor* descriptor,
                              const routing::CapabilityExecutionBinding* binding) {
  if (descriptor == nullptr || binding == nullptr) return State::unknown;
  return binding->resource_resolver_id == descriptor->resource_resolver_id ? State::ready
                                                                           : State::unavailable;
}

State native_executor_state(const direct::DirectExecution& registry,
                            const routing::CapabilityDescriptor* descriptor,
                            const routing::CapabilityExecutionBinding* binding) {
  if (descriptor == nullptr || binding == nullptr) return State::unknown;
  const bool ready =
      binding->native_executor_id == descriptor->native_executor_id &&
      registry.runtime_binding_ready(descriptor->capability_id, binding->native_executor_id);
  return ready ? State::ready : State::unavailable;
}

// Only the platform's privacy permissions ("macos." names) are asked of the permission state.
State permission_state(const routing::CapabilityDescriptor* descriptor,
                       const std::map<std::string, bool>& granted_permissions) {
  if (descriptor == nullptr) return State::unknown;
  bool any = false;
  for (const std::string& permission : descriptor->required_platform_permissions) {
    if (permission.size() < 6 || !permission.starts_with("macos.")) continue;
    any = true;
    const auto found = granted_permissions.find(permission);
    if (found == granted_permissions.end() || !found->second) return State::unavailable;
  }
  return any ? State::ready : State::not_required;
}

bool needs_network(std::string_view capability_id, const routing::CapabilityDescriptor* descriptor,
                   const routing::TurnPlan& plan) {
  if (plan.content_model_target == routing::ContentModelTarget::configured_cloud) return true;
  if (capability_id == "web.public.retrieve" || capability_id == "web.public.research") return true;
  if (descriptor == nullptr) return false;
  return std::ranges::any_of(
      descriptor->required_platform_permissions, [](const std::string& permission) {
        return (permission.size() >= 8 && permission.starts_with("network.")) ||
               permission == "remote_channel_setup" || permission == "connector_account_setup";
      });
}

}  // namespace

foundation::Result<routing::CapabilityAvailabilitySnapshot> build_required_capability_availability(
    const direct::DirectExecution& registry, const routing::TurnPlan& plan,
    const routing::TurnSnapshot& snapshot, std::uint64_t observed_at_unix_ms,
    const std::map<std::string, bool>& granted_permissions) {
  const routing::CapabilityManifest& manifest = registry.manifest();
  auto manifest_digest = manifest.digest();
  if (!manifest_digest) return std::unexpected(std::move(manifest_digest.error()));

  const bool provider_available = std::ranges::any_of(
      plan.provider_availability, [](const auto& entry) { return entry.second; });

  routing::CapabilityAvailabilitySnapshot out;
  out.schema_version = 1;
  out.manifest_digest = std::move(*manifest_digest);
  out.observed_at_unix_ms = observed_at_unix_ms;
  out.valid_for_ms = kAvailabilityValidForMs;
  for (const std::string& capability_id : plan.required_capability_ids) {
    const routing::CapabilityDescriptor* descriptor = manifest.get(capability_id);
    const routing::CapabilityExecutionBinding* binding = first_binding(plan, capability_id);

    const State provider =
        plan.content_model_target == routing::ContentModelTarget::configured_cloud
            ? (provider_available ? State::ready : State::unavailable)
            : State::not_required;
    State network = State::not_required;
    State policy = State::not_required;
    if (needs_network(capability_id, descriptor, plan)) {
      if (plan.network_policy == routing::TurnNetworkPolicy::unavailable) {
        network = State::unavailable;
      } else {
        network = snapshot.network_available ? State::ready : State::unavailable;
        policy = plan.network_policy == routing::TurnNetworkPolicy::blocked_air_gap
                     ? State::unavailable
                     : State::ready;
      }
    }
    out.records.insert_or_assign(
        capability_id,
        manifest.availability_record(capability_id, resource_resolver_state(descriptor, binding),
                                     native_executor_state(registry, descriptor, binding),
                                     permission_state(descriptor, granted_permissions), provider,
                                     network, policy));
  }
  return out;
}

}  // namespace vask::execution
