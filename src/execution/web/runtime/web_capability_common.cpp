#include "execution/web/runtime/web_capability_common.hpp"

#include <array>
#include <utility>

namespace vask::execution::web::runtime {

namespace {

constexpr auto kPublicSearchOrigins =
    std::to_array<std::string_view>({"https://duckduckgo.com", "https://html.duckduckgo.com",
                                     "https://lite.duckduckgo.com", "https://search.brave.com"});

}  // namespace

std::vector<effects::EffectDestination> public_search_destinations() {
  std::vector<effects::EffectDestination> destinations;
  for (const std::string_view origin : kPublicSearchOrigins) {
    destinations.push_back({"public_https_origin", std::string(origin)});
  }
  return destinations;
}

effects::CanonicalResource provider_policy_resource(std::string_view digest) {
  return {std::string(kProviderPolicyResourceType), std::string(kProviderPolicyIdentifier),
          std::string(digest)};
}

std::optional<std::string_view> effect_provider_plan_digest(
    std::span<const effects::CanonicalResource> resources) {
  for (const effects::CanonicalResource& resource : resources) {
    if (resource.resource_type != kProviderPolicyResourceType ||
        resource.canonical_identifier != kProviderPolicyIdentifier) {
      continue;
    }
    if (!resource.content_digest) return std::nullopt;
    return std::string_view(*resource.content_digest);
  }
  return std::nullopt;
}

routing::CapabilityDescriptor web_descriptor_frame(std::string_view capability_id,
                                                   std::string_view router_description,
                                                   std::string_view idempotency_strategy,
                                                   std::vector<std::string> localization_keys) {
  const std::string id(capability_id);
  routing::CapabilityDescriptor d;
  d.schema_version = 1;
  d.capability_id = id;
  d.router_description = std::string(router_description);
  d.native_executor_id = id + ".native.v1";
  d.resource_resolver_id = id + ".resolver.v1";
  d.postcondition_verifier_id = id + ".postcondition.v1";
  d.idempotency_strategy = std::string(idempotency_strategy);
  d.receipt_renderer_id = id + ".receipt.v1";
  d.localization_keys = std::move(localization_keys);
  d.effect_metadata_inputs = {"operation", "destinations", "origin_turn_id",
                              "resolved_argument_digest"};
  return d;
}

foundation::Json required_keys_schema(std::span<const std::string_view> keys) {
  foundation::Json required = foundation::Json::array();
  for (const std::string_view key : keys) required.push_back(std::string(key));
  foundation::Json schema = foundation::Json::object();
  schema["type"] = "object";
  schema["required"] = std::move(required);
  return schema;
}

direct::NativeExecutionFailure failure(std::string code, std::string message) {
  return {std::move(code), std::move(message), false};
}

}  // namespace vask::execution::web::runtime
