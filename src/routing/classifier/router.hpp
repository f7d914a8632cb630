// The micro-router: decides once per chat turn whether the on-device or a configured cloud model
// answers. Short-cuts decide first (air-gap mode, a local-only turn, no local model, a cloud
// continuation the runtime requested, no usable cloud); only when both targets are usable does
// the on-device classifier run, on an engine started at that moment (and started again when the
// previous one stopped). The router then builds, validates and digests the turn decision and
// returns it with a receipt binding it to the snapshot, the capability manifest and the router
// model.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "foundation/error.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "routing/routed_turn.hpp"
#include "routing/router_engine.hpp"

namespace vask::routing {

// Error codes of routing; a classifier engine's own error passes through with its code.
inline constexpr std::string_view kRouterCapabilityManifestInvalid =
    "router_capability_manifest_invalid";
inline constexpr std::string_view kRouterDecisionInvalid = "router_decision_invalid";
inline constexpr std::string_view kRouterSnapshotInvalid = "router_snapshot_invalid";
inline constexpr std::string_view kRouterOutputMalformed = "router_output_malformed";
inline constexpr std::string_view kRouterLocalTargetUnavailable = "router_local_target_unavailable";
inline constexpr std::string_view kRouterCloudTargetUnavailable = "router_cloud_target_unavailable";

inline constexpr std::string_view kExplicitTagRouterName = "VASK-Explicit-Tag-Router";
inline constexpr std::string_view kAirGapFallbackReason = "router_air_gap_mode_active";
inline constexpr std::string_view kPromptTruncatedReason = "router_prompt_truncated";

// Trims Unicode white space; then exactly "local" or "cloud". Anything else:
// router_output_malformed.
foundation::Result<RoutingTarget> parse_routing_target(std::string_view output);

// Starts a classifier engine; called only when a routing needs the classifier.
using RouterEngineStarter =
    std::function<foundation::Result<std::unique_ptr<RouterInferenceEngine>>()>;

class MicroRouter {
 public:
  // `router_model_manifest_digest` is written into every decision and receipt of route().
  MicroRouter(RouterEngineStarter start_engine, std::string router_model_manifest_digest);

  // Routes one turn. Requires: not called concurrently (the caller holds the router's lock).
  // Blocks for at most the engine's start-up and inference watchdogs when the classifier runs.
  foundation::Result<RoutedTurn> route(const TurnSnapshot& snapshot,
                                       const CapabilityManifest& manifest);

  // Routes a turn whose capabilities the user named with explicit tags, without the classifier:
  // every tagged id must be model-selectable; the target follows the short-cuts, defaulting to
  // the device. The receipt names the explicit-tag router.
  static foundation::Result<RoutedTurn> route_resolved_explicit_tags(
      const TurnSnapshot& snapshot, const CapabilityManifest& manifest,
      const std::set<std::string>& tagged_capability_ids);

  // Re-derives a routed turn for its already fixed target: a new decision and digests, the
  // receipt's identity, timing and worker fields carried over.
  static foundation::Result<RoutedTurn> bind_model_plan_without_worker(
      RoutedTurn routed, const TurnSnapshot& snapshot, const CapabilityManifest& manifest);

  // Whether an engine is held (started and not yet found stopped).
  bool has_engine() const { return engine_ != nullptr; }

 private:
  foundation::Result<RouterInferenceEngine*> running_engine();

  RouterEngineStarter start_engine_;
  std::string router_model_manifest_digest_;
  std::unique_ptr<RouterInferenceEngine> engine_;
};

}  // namespace vask::routing
