// What the three web capabilities share: their ids, the four public search origins an effect
// names as destinations, the canonical resource that binds a provider plan's digest into an
// effect, and the frame of their descriptors.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "execution/direct/native_executor.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"

namespace vask::execution::web::runtime {

inline constexpr std::string_view kPublicResearchCapabilityId = "web.public.research";
inline constexpr std::string_view kPublicRetrievalCapabilityId = "web.public.retrieve";
inline constexpr std::string_view kVisibleBrowserCapabilityId = "browser.visible.navigate";

inline constexpr std::string_view kProviderPolicyResourceType = "public_search_provider_policy";
inline constexpr std::string_view kProviderPolicyIdentifier = "duckduckgo_then_brave_v1";
inline constexpr std::string_view kPublicWebDataClass = "public_web_data";

// The primary provider's main, HTML-search and lite-search origins, then the fallback's search
// origin, each a `public_https_origin` destination.
std::vector<effects::EffectDestination> public_search_destinations();

// {public_search_provider_policy, duckduckgo_then_brave_v1, `digest`}.
effects::CanonicalResource provider_policy_resource(std::string_view digest);

// The digest of the first provider policy resource of `resources`; none when there is no such
// resource or the first one carries no digest.
std::optional<std::string_view> effect_provider_plan_digest(
    std::span<const effects::CanonicalResource> resources);

// A descriptor with the ids "<capability>.native.v1", ".resolver.v1", ".postcondition.v1",
// ".receipt.v1", the given strategy and localization keys, and the effect metadata inputs the
// web capabilities share. Schemas are left for the caller.
routing::CapabilityDescriptor web_descriptor_frame(std::string_view capability_id,
                                                   std::string_view router_description,
                                                   std::string_view idempotency_strategy,
                                                   std::vector<std::string> localization_keys);

// An object schema with only `type` "object" and `required` listing `keys`.
foundation::Json required_keys_schema(std::span<const std::string_view> keys);

// A failure whose outcome is known not to have happened.
direct::NativeExecutionFailure failure(std::string code, std::string message);

}  // namespace vask::execution::web::runtime
