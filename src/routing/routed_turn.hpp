// The router's result for one turn: the chosen content-model target, the turn decision, and the
// receipt that binds the decision to the snapshot, the capability manifest and the router model.
// The whole routed turn is stored as the turn's accepted routing and reloaded on replay.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/record.hpp"
#include "routing/contracts.hpp"
#include "routing/router_engine.hpp"

namespace vask::routing {

// Written "ActiveOnDevice" and "ConfiguredCloud".
enum class RoutingTarget { active_on_device, configured_cloud };

constexpr auto enum_texts(RoutingTarget) {
  using enum RoutingTarget;
  return std::to_array<foundation::EnumText<RoutingTarget>>(
      {{active_on_device, "ActiveOnDevice"}, {configured_cloud, "ConfiguredCloud"}});
}

enum class RoutingDisposition { accepted, clarification_required };

constexpr auto enum_texts(RoutingDisposition) {
  using enum RoutingDisposition;
  return std::to_array<foundation::EnumText<RoutingDisposition>>(
      {{accepted, "accepted"}, {clarification_required, "clarification_required"}});
}

struct RouterReceipt {
  std::uint16_t schema_version = 1;
  std::string receipt_id;  // "route-" and 24 lower-case hex digits
  std::string turn_id;
  std::string snapshot_digest;
  std::string decision_digest;
  std::string capability_manifest_digest;
  std::string router_model_manifest_digest;
  std::uint64_t started_at_unix_ms = 0;
  std::uint64_t finished_at_unix_ms = 0;
  std::uint8_t inference_attempts = 0;
  bool cache_hit = false;
  std::uint64_t worker_latency_ms = 0;
  std::optional<QwenExecutionBackend> worker_backend;
  // "router_air_gap_mode_active" when air-gap mode chose the device, "router_prompt_truncated"
  // when the classifier saw a cut of an over-long prompt; otherwise absent.
  std::optional<std::string> backend_fallback_reason_code;
  RoutingDisposition disposition = RoutingDisposition::accepted;
  std::optional<std::string> failure_code;
  std::string router;
  RoutingTarget target = RoutingTarget::active_on_device;
  std::uint64_t latency_ms = 0;  // equals worker_latency_ms

  friend bool operator==(const RouterReceipt&, const RouterReceipt&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RouterReceipt;
    return open_record("RouterReceipt", required(&T::schema_version, "schemaVersion"),
                       required(&T::receipt_id, "receiptId"), required(&T::turn_id, "turnId"),
                       required(&T::snapshot_digest, "snapshotDigest"),
                       required(&T::decision_digest, "decisionDigest"),
                       required(&T::capability_manifest_digest, "capabilityManifestDigest"),
                       required(&T::router_model_manifest_digest, "routerModelManifestDigest"),
                       required(&T::started_at_unix_ms, "startedAtUnixMs"),
                       required(&T::finished_at_unix_ms, "finishedAtUnixMs"),
                       required(&T::inference_attempts, "inferenceAttempts"),
                       required(&T::cache_hit, "cacheHit"),
                       required(&T::worker_latency_ms, "workerLatencyMs"),
                       optional(&T::worker_backend, "workerBackend"),
                       optional(&T::backend_fallback_reason_code, "backendFallbackReasonCode"),
                       required(&T::disposition, "disposition"),
                       optional(&T::failure_code, "failureCode"), required(&T::router, "router"),
                       required(&T::target, "target"), required(&T::latency_ms, "latencyMs"));
  }
};

struct RoutedTurn {
  RoutingTarget target = RoutingTarget::active_on_device;
  TurnDecision decision;
  RouterReceipt receipt;

  friend bool operator==(const RoutedTurn&, const RoutedTurn&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RoutedTurn;
    return open_record("RoutedTurn", required(&T::target, "target"),
                       required(&T::decision, "decision"), required(&T::receipt, "receipt"));
  }
};

}  // namespace vask::routing
