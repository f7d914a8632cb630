#include "routing/classifier/router.hpp"

#include <atomic>
#include <optional>
#include <utility>

#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"
#include "network/airgap.hpp"
#include "routing/classifier/model_manifest.hpp"
#include "routing/decision_construction.hpp"
#include "routing/decision_validation.hpp"
#include "routing/turn_snapshot.hpp"

namespace vask::routing {
namespace {

std::unexpected<foundation::Error> router_failure(std::string_view code, std::string message) {
  return foundation::fail(std::string(code), std::move(message));
}

std::unexpected<foundation::Error> snapshot_invalid(std::string_view detail) {
  return router_failure(kRouterSnapshotInvalid, "turn snapshot is invalid: " + std::string(detail));
}

std::unexpected<foundation::Error> local_unavailable() {
  return router_failure(kRouterLocalTargetUnavailable, "the active on-device model is unavailable");
}

std::unexpected<foundation::Error> cloud_unavailable() {
  return router_failure(kRouterCloudTargetUnavailable,
                        "the configured cloud provider is unavailable");
}

bool local_available(const TurnSnapshot& snapshot) {
  return !snapshot.configured_local_model_ids.empty();
}

bool cloud_available(const TurnSnapshot& snapshot) {
  return snapshot.cloud_permitted && !snapshot.configured_cloud_model_ids.empty();
}

// The runtime itself asked for the turn to continue in the cloud.
bool has_runtime_continuation(const TurnSnapshot& snapshot) {
  for (const SourceLabel& label : snapshot.source_labels) {
    if (label.principal == "native_turn_runtime" &&
        (label.source_type == "cloud_research_continuation" ||
         label.source_type == "context_budget_cloud_elevation")) {
      return true;
    }
  }
  return false;
}

std::string receipt_id(std::string_view turn_id, std::string_view snapshot_digest,
                       std::string_view decision_digest, RoutingTarget target) {
  std::string input(turn_id);
  input.push_back('\0');
  input.append(snapshot_digest);
  input.push_back('\0');
  input.append(decision_digest);
  input.push_back('\0');
  input.append(foundation::enum_text(target));
  return "route-" + foundation::sha256_hex(input).substr(0, 24);
}

// The manifest digest, or router_capability_manifest_invalid with the manifest's message.
foundation::Result<std::string> manifest_digest(const CapabilityManifest& manifest) {
  auto digest = manifest.digest();
  if (!digest) return router_failure(kRouterCapabilityManifestInvalid, digest.error().message);
  return digest;
}

// Validates and digests `decision`; router_decision_invalid with the validator's message.
foundation::Result<std::string> checked_decision_digest(const TurnSnapshot& snapshot,
                                                        const TurnDecision& decision) {
  if (auto ok = validate_turn_decision(snapshot, decision); !ok) {
    return router_failure(kRouterDecisionInvalid, ok.error().message);
  }
  auto digest = turn_decision_digest(decision);
  if (!digest) return router_failure(kRouterDecisionInvalid, digest.error().message);
  return digest;
}

}  // namespace

foundation::Result<RoutingTarget> parse_routing_target(std::string_view output) {
  const std::string_view label = foundation::trim_white_space(output);
  if (label == kLocalLabel) return RoutingTarget::active_on_device;
  if (label == kCloudLabel) return RoutingTarget::configured_cloud;
  return router_failure(kRouterOutputMalformed,
                        "the micro-router returned neither [LOCAL] nor [CLOUD]");
}

MicroRouter::MicroRouter(RouterEngineStarter start_engine, std::string router_model_manifest_digest)
    : start_engine_(std::move(start_engine)),
      router_model_manifest_digest_(std::move(router_model_manifest_digest)) {}

foundation::Result<RouterInferenceEngine*> MicroRouter::running_engine() {
  if (engine_ != nullptr) {
    const QwenWorkerPhase phase = engine_->health().phase;
    if (phase == QwenWorkerPhase::stopped || phase == QwenWorkerPhase::failed) engine_.reset();
  }
  if (engine_ == nullptr) {
    auto started = start_engine_();
    if (!started) return std::unexpected(std::move(started.error()));
    engine_ = std::move(*started);
  }
  return engine_.get();
}

foundation::Result<RoutedTurn> MicroRouter::route(const TurnSnapshot& snapshot,
                                                  const CapabilityManifest& manifest) {
  auto snapshot_digest = turn_snapshot_digest(snapshot);
  if (!snapshot_digest) return snapshot_invalid(snapshot_digest.error().message);
  auto capability_digest = manifest_digest(manifest);
  if (!capability_digest) return std::unexpected(capability_digest.error());
  const std::uint64_t started_at = foundation::unix_time_ms_u64();
  const std::optional<std::string_view> public_capability =
      snapshot_model_selected_public_capability(snapshot);
  const bool air_gap = network::airgap::AIR_GAP_MODE.load(std::memory_order_acquire);

  RoutingTarget target = RoutingTarget::active_on_device;
  std::optional<std::string> fallback_reason;
  std::optional<RouterInferenceOutput> classification;
  if (air_gap || snapshot.local_only) {
    if (!local_available(snapshot)) return local_unavailable();
    if (air_gap) fallback_reason = std::string(kAirGapFallbackReason);
  } else if (!local_available(snapshot) && cloud_available(snapshot)) {
    target = RoutingTarget::configured_cloud;
  } else if (has_runtime_continuation(snapshot)) {
    if (!cloud_available(snapshot)) return cloud_unavailable();
    target = RoutingTarget::configured_cloud;
  } else if (!cloud_available(snapshot)) {
    // No usable cloud model: the device answers whatever the classifier would say.
    if (!local_available(snapshot)) return local_unavailable();
  } else {
    auto engine = running_engine();
    if (!engine) return std::unexpected(std::move(engine.error()));
    auto output = (*engine)->infer(micro_router_request(snapshot.user_prompt));
    if (!output) return std::unexpected(std::move(output.error()));
    auto label = parse_routing_target(output->text);
    if (!label) return std::unexpected(std::move(label.error()));
    target = *label;
    if (output->prompt_truncated) fallback_reason = std::string(kPromptTruncatedReason);
    classification = std::move(*output);
  }

  TurnDecision decision = decision_for_target(snapshot, target, public_capability,
                                              router_model_manifest_digest_, manifest);
  auto decision_digest = checked_decision_digest(snapshot, decision);
  if (!decision_digest) return std::unexpected(decision_digest.error());

  RouterReceipt receipt;
  receipt.receipt_id = receipt_id(snapshot.turn_id, *snapshot_digest, *decision_digest, target);
  receipt.turn_id = snapshot.turn_id;
  receipt.snapshot_digest = std::move(*snapshot_digest);
  receipt.decision_digest = std::move(*decision_digest);
  receipt.capability_manifest_digest = std::move(*capability_digest);
  receipt.router_model_manifest_digest = router_model_manifest_digest_;
  receipt.started_at_unix_ms = started_at;
  receipt.finished_at_unix_ms = foundation::unix_time_ms_u64();
  if (classification) {
    receipt.inference_attempts = 1;
    receipt.worker_latency_ms = classification->latency_ms;
    receipt.worker_backend = engine_->health().backend;
  }
  receipt.backend_fallback_reason_code = std::move(fallback_reason);
  receipt.router = std::string(kMicroRouterName);
  receipt.target = target;
  receipt.latency_ms = receipt.worker_latency_ms;
  return RoutedTurn{target, std::move(decision), std::move(receipt)};
}

foundation::Result<RoutedTurn> MicroRouter::route_resolved_explicit_tags(
    const TurnSnapshot& snapshot, const CapabilityManifest& manifest,
    const std::set<std::string>& tagged_capability_ids) {
  for (const std::string& id : tagged_capability_ids) {
    if (!manifest.is_model_selectable(id))
      return snapshot_invalid("explicit capability is unavailable");
  }
  if (auto ok = validate_turn_snapshot(snapshot); !ok) return snapshot_invalid(ok.error().message);
  const bool air_gap = network::airgap::AIR_GAP_MODE.load(std::memory_order_acquire);

  RoutingTarget target = RoutingTarget::active_on_device;
  if (!snapshot.local_only && !air_gap && !local_available(snapshot) && cloud_available(snapshot)) {
    target = RoutingTarget::configured_cloud;
  } else if (!snapshot.local_only && !air_gap && has_runtime_continuation(snapshot)) {
    if (!cloud_available(snapshot)) return cloud_unavailable();
    target = RoutingTarget::configured_cloud;
  } else if (!local_available(snapshot)) {
    return local_unavailable();
  }

  auto router_digest = pinned_router_model_manifest().digest();
  if (!router_digest) return std::unexpected(router_digest.error());
  RoutedTurn provisional;
  provisional.target = target;
  provisional.decision =
      decision_for_target(snapshot, target, std::nullopt, *router_digest, manifest);
  provisional.receipt.turn_id = snapshot.turn_id;
  provisional.receipt.router_model_manifest_digest = std::move(*router_digest);
  provisional.receipt.started_at_unix_ms = foundation::unix_time_ms_u64();
  provisional.receipt.finished_at_unix_ms = provisional.receipt.started_at_unix_ms;
  provisional.receipt.router = std::string(kExplicitTagRouterName);
  provisional.receipt.target = target;
  return bind_model_plan_without_worker(std::move(provisional), snapshot, manifest);
}

foundation::Result<RoutedTurn> MicroRouter::bind_model_plan_without_worker(
    RoutedTurn routed, const TurnSnapshot& snapshot, const CapabilityManifest& manifest) {
  if (auto ok = validate_turn_snapshot(snapshot); !ok) return snapshot_invalid(ok.error().message);
  const RoutingTarget target = routed.target;
  if (target == RoutingTarget::configured_cloud) {
    if (snapshot.local_only || !cloud_available(snapshot)) return cloud_unavailable();
  } else if (!local_available(snapshot)) {
    return local_unavailable();
  }
  auto snapshot_digest = turn_snapshot_digest(snapshot);
  if (!snapshot_digest) return snapshot_invalid(snapshot_digest.error().message);
  auto capability_digest = manifest_digest(manifest);
  if (!capability_digest) return std::unexpected(capability_digest.error());

  TurnDecision decision =
      decision_for_target(snapshot, target, snapshot_model_selected_public_capability(snapshot),
                          routed.receipt.router_model_manifest_digest, manifest);
  auto decision_digest = checked_decision_digest(snapshot, decision);
  if (!decision_digest) return std::unexpected(decision_digest.error());

  RouterReceipt receipt = std::move(routed.receipt);
  receipt.receipt_id = receipt_id(snapshot.turn_id, *snapshot_digest, *decision_digest, target);
  receipt.snapshot_digest = std::move(*snapshot_digest);
  receipt.decision_digest = std::move(*decision_digest);
  receipt.capability_manifest_digest = std::move(*capability_digest);
  receipt.finished_at_unix_ms = foundation::unix_time_ms_u64();
  receipt.target = target;
  receipt.disposition = RoutingDisposition::accepted;
  receipt.failure_code.reset();
  return RoutedTurn{target, std::move(decision), std::move(receipt)};
}

}  // namespace vask::routing
