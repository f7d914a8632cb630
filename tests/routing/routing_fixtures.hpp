// Well-formed routing inputs that the routing tests change one field at a time.
#pragma once

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"

namespace vask::routing::testing {

inline constexpr const char* kRouterDigest =
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    "aaaaaaaa";

// A valid snapshot for `prompt` with one local model, cloud permitted but none configured.
inline TurnSnapshot valid_snapshot(const std::string& prompt = "Hello there") {
  TurnSnapshot snapshot;
  snapshot.turn_id = "turn-1";
  snapshot.session_id = "session-1";
  snapshot.user_prompt = prompt;
  snapshot.recent_context = {R"({"k":1})"};
  snapshot.recent_conversation = {{RoutingConversationRole::assistant, "Hi\n"}};
  snapshot.capability_manifest_version = "v1";
  snapshot.configured_local_model_ids = {"local-a"};
  snapshot.cloud_permitted = true;
  snapshot.network_available = true;
  snapshot.provider_availability = {{"b", true}, {"a", false}};
  snapshot.source_labels = {
      {"user-prompt", "local_user_turn", "local_user", foundation::sha256_hex(prompt)}};
  return snapshot;
}

// The router's default decision for valid_snapshot(prompt): one goal over the whole prompt.
inline TurnDecision valid_decision(const std::string& prompt = "Hello there") {
  TurnDecision decision;
  decision.turn_id = "turn-1";
  decision.normalized_goals = {{"g1", "current user request", {{0, prompt.size()}}}};
  decision.router_model_id = "VASK-Qwen3-0.6B-Production-MicroRouter-Q8_0";
  decision.router_manifest_digest = kRouterDigest;
  return decision;
}

// A valid descriptor following the naming conventions of `id`.
inline CapabilityDescriptor descriptor(const std::string& id) {
  CapabilityDescriptor d;
  d.capability_id = id;
  d.router_description = "Does " + id;
  d.input_schema = foundation::Json::object({{"type", "object"}});
  d.native_executor_id = id + ".native.v1";
  d.resource_resolver_id = id + ".resolver.v1";
  d.postcondition_verifier_id = id + ".postcondition.v1";
  d.idempotency_strategy = "read_only";
  d.receipt_renderer_id = id + ".receipt.v1";
  d.localization_keys = {"capabilities." + id + ".complete"};
  d.effect_metadata_inputs = {"canonical_resources"};
  return d;
}

// A manifest "v1" with every `selectable` id registered, and every `product_only` id as such.
inline CapabilityManifest manifest_with(const std::vector<std::string>& selectable,
                                        const std::vector<std::string>& product_only = {}) {
  CapabilityManifest manifest = CapabilityManifest::create("v1").value();
  for (const std::string& id : selectable) (void)manifest.register_capability(descriptor(id));
  for (const std::string& id : product_only) (void)manifest.register_product_only(descriptor(id));
  return manifest;
}

}  // namespace vask::routing::testing
