// Well-formed routing inputs that the routing tests change one field at a time.
#pragma once

#include <string>

#include "foundation/digest.hpp"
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

}  // namespace vask::routing::testing
