#include "routing/classifier/router.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "network/airgap.hpp"
#include "routing/classifier/model_manifest.hpp"
#include "routing/routing_fixtures.hpp"
#include "routing/turn_snapshot.hpp"

namespace vask::routing {
namespace {

using testing::kRouterDigest;
using testing::manifest_with;
using testing::valid_snapshot;

// Answers every request with a scripted output (or error) and reports a scripted phase.
struct EngineScript {
  foundation::Result<RouterInferenceOutput> answer = RouterInferenceOutput{"local", 10, 1, 7, false};
  QwenWorkerPhase phase = QwenWorkerPhase::ready;
  int starts = 0;
  int requests = 0;
};

class ScriptedEngine final : public RouterInferenceEngine {
 public:
  explicit ScriptedEngine(EngineScript& script) : script_(script) {}
  foundation::Result<RouterInferenceOutput> infer(const RouterInferenceRequest& request) override {
    ++script_.requests;
    EXPECT_EQ(request, micro_router_request("Hello there"));
    return script_.answer;
  }
  QwenWorkerHealth health() const override {
    QwenWorkerHealth health;
    health.phase = script_.phase;
    health.backend = QwenExecutionBackend::cpu;
    return health;
  }

 private:
  EngineScript& script_;
};

MicroRouter router_for(EngineScript& script) {
  return MicroRouter(
      [&script]() -> foundation::Result<std::unique_ptr<RouterInferenceEngine>> {
        ++script.starts;
        return std::make_unique<ScriptedEngine>(script);
      },
      kRouterDigest);
}

// A snapshot where both targets are usable, so only the classifier decides.
TurnSnapshot both_available() {
  TurnSnapshot snapshot = valid_snapshot();
  snapshot.configured_cloud_model_ids = {"cloud-a"};
  return snapshot;
}

class AirGap {
 public:
  AirGap() { network::airgap::activate(); }
  ~AirGap() { network::airgap::deactivate(); }
};

const CapabilityManifest& manifest() {
  static const CapabilityManifest manifest =
      manifest_with({"files.list"}, {"deliverables.export_executive_docx"});
  return manifest;
}

TEST(MicroRouterTest, AirGapRoutesToTheDeviceWithoutAnEngine) {
  EngineScript script;
  script.answer = foundation::fail("router_model_manifest_invalid", "router model artifact is missing");
  MicroRouter router = router_for(script);
  AirGap air_gap;
  const auto routed = router.route(both_available(), manifest());
  ASSERT_TRUE(routed) << routed.error().message;
  EXPECT_EQ(routed->target, RoutingTarget::active_on_device);
  EXPECT_EQ(routed->receipt.backend_fallback_reason_code, "router_air_gap_mode_active");
  EXPECT_EQ(routed->receipt.inference_attempts, 0);
  EXPECT_FALSE(routed->receipt.worker_backend);
  EXPECT_EQ(routed->receipt.worker_latency_ms, 0U);
  EXPECT_EQ(routed->receipt.latency_ms, 0U);
  EXPECT_EQ(script.starts, 0);

  TurnSnapshot cloud_only = both_available();
  cloud_only.configured_local_model_ids.clear();
  EXPECT_EQ(router.route(cloud_only, manifest()).error().code, kRouterLocalTargetUnavailable);
}

TEST(MicroRouterTest, ShortCutsDecideWithoutTheClassifier) {
  const SourceLabel continuation{"continue", "cloud_research_continuation", "native_turn_runtime",
                                 std::nullopt};
  struct Case {
    const char* name;
    std::function<void(TurnSnapshot&)> change;
    const char* outcome;  // a target name, or an error code
  };
  const std::vector<Case> cases = {
      {"local only",
       [](TurnSnapshot& s) {
         s.local_only = true;
         s.cloud_permitted = false;
       },
       "ActiveOnDevice"},
      {"no local model, usable cloud", [](TurnSnapshot& s) { s.configured_local_model_ids.clear(); },
       "ConfiguredCloud"},
      {"runtime continuation", [&](TurnSnapshot& s) { s.source_labels.push_back(continuation); },
       "ConfiguredCloud"},
      {"runtime continuation without permitted cloud",
       [&](TurnSnapshot& s) {
         s.source_labels.push_back(continuation);
         s.cloud_permitted = false;
       },
       "router_cloud_target_unavailable"},
      {"cloud permitted but none configured",
       [](TurnSnapshot& s) { s.configured_cloud_model_ids.clear(); }, "ActiveOnDevice"},
      {"no model at all",
       [](TurnSnapshot& s) {
         s.configured_cloud_model_ids.clear();
         s.configured_local_model_ids.clear();
       },
       "router_local_target_unavailable"},
      {"invalid snapshot", [](TurnSnapshot& s) { s.turn_id = ""; }, "router_snapshot_invalid"},
  };
  for (const Case& test : cases) {
    EngineScript script;
    MicroRouter router = router_for(script);
    TurnSnapshot snapshot = both_available();
    test.change(snapshot);
    const auto routed = router.route(snapshot, manifest());
    const std::string outcome = routed ? std::string(foundation::enum_text(routed->target))
                                       : routed.error().code;
    EXPECT_EQ(outcome, test.outcome) << test.name;
    EXPECT_EQ(script.starts, 0) << test.name;
  }
}

TEST(MicroRouterTest, ContinuationLabelMustComeFromTheRuntime) {
  EngineScript script;
  MicroRouter router = router_for(script);
  TurnSnapshot snapshot = both_available();
  snapshot.source_labels.push_back({"continue", "other_type", "native_turn_runtime", std::nullopt});
  EXPECT_EQ(router.route(snapshot, manifest()).value().target, RoutingTarget::active_on_device);
  EXPECT_EQ(script.requests, 1);
}

TEST(MicroRouterTest, ClassifierLabelChoosesTheTargetAndIsRecorded) {
  EngineScript script;
  script.answer = RouterInferenceOutput{" cloud\n", 40, 1, 12, false};
  MicroRouter router = router_for(script);
  const auto cloud = router.route(both_available(), manifest());
  ASSERT_TRUE(cloud) << cloud.error().message;
  EXPECT_EQ(cloud->target, RoutingTarget::configured_cloud);
  EXPECT_EQ(cloud->decision.reasoning_route, ReasoningRoute::cloud);
  EXPECT_EQ(cloud->receipt.inference_attempts, 1);
  EXPECT_EQ(cloud->receipt.worker_latency_ms, 12U);
  EXPECT_EQ(cloud->receipt.latency_ms, 12U);
  EXPECT_EQ(cloud->receipt.worker_backend, QwenExecutionBackend::cpu);
  EXPECT_EQ(cloud->receipt.router, "VASK-Qwen3-0.6B-Production-MicroRouter-Q8_0");
  EXPECT_EQ(cloud->receipt.router_model_manifest_digest, kRouterDigest);
  EXPECT_EQ(cloud->receipt.snapshot_digest, turn_snapshot_digest(both_available()).value());

  const std::string expected_id =
      "route-" + foundation::sha256_hex(std::string("turn-1") + '\0' + cloud->receipt.snapshot_digest +
                                        '\0' + cloud->receipt.decision_digest + '\0' +
                                        "ConfiguredCloud")
                     .substr(0, 24);
  EXPECT_EQ(cloud->receipt.receipt_id, expected_id);

  script.answer = RouterInferenceOutput{"local", 40, 1, 3, true};
  const auto local = router.route(both_available(), manifest());
  ASSERT_TRUE(local);
  EXPECT_EQ(local->target, RoutingTarget::active_on_device);
  EXPECT_NE(local->receipt.receipt_id, cloud->receipt.receipt_id);
  EXPECT_EQ(local->receipt.backend_fallback_reason_code, "router_prompt_truncated");
  EXPECT_EQ(script.starts, 1);
}

TEST(MicroRouterTest, MalformedLabelsAndEngineErrorsEndTheRouting) {
  for (const char* text : {"LOCAL", "\"local\"", "locally", ""}) {
    EngineScript script;
    script.answer = RouterInferenceOutput{text, 1, 1, 1, false};
    MicroRouter router = router_for(script);
    const auto routed = router.route(both_available(), manifest());
    ASSERT_FALSE(routed) << text;
    EXPECT_EQ(routed.error().code, kRouterOutputMalformed);
    EXPECT_EQ(routed.error().message, "the micro-router returned neither [LOCAL] nor [CLOUD]");
  }
  EngineScript script;
  script.answer = std::unexpected(qwen_worker_error(QwenWorkerErrorKind::watchdog_timeout));
  MicroRouter router = router_for(script);
  EXPECT_EQ(router.route(both_available(), manifest()).error(),
            qwen_worker_error(QwenWorkerErrorKind::watchdog_timeout));
}

TEST(MicroRouterTest, AStoppedEngineIsReplacedAtTheNextRouting) {
  EngineScript script;
  MicroRouter router = router_for(script);
  ASSERT_TRUE(router.route(both_available(), manifest()));
  script.phase = QwenWorkerPhase::stopped;
  ASSERT_TRUE(router.route(both_available(), manifest()));
  EXPECT_EQ(script.starts, 2);

  MicroRouter failing(
      []() -> foundation::Result<std::unique_ptr<RouterInferenceEngine>> {
        return foundation::fail("router_model_manifest_invalid", "router model artifact is missing");
      },
      kRouterDigest);
  const auto routed = failing.route(both_available(), manifest());
  ASSERT_FALSE(routed);
  EXPECT_EQ(routed.error().code, "router_model_manifest_invalid");
  EXPECT_FALSE(failing.has_engine());
}

TEST(MicroRouterTest, ExplicitTagRouteNeverAsksTheClassifier) {
  const auto unavailable = MicroRouter::route_resolved_explicit_tags(
      both_available(), manifest(), {"deliverables.export_executive_docx"});
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().message, "turn snapshot is invalid: explicit capability is unavailable");
  EXPECT_FALSE(MicroRouter::route_resolved_explicit_tags(both_available(), manifest(), {"files.gone"}));

  AirGap air_gap;
  const auto routed =
      MicroRouter::route_resolved_explicit_tags(both_available(), manifest(), {"files.list"});
  ASSERT_TRUE(routed) << routed.error().message;
  EXPECT_EQ(routed->target, RoutingTarget::active_on_device);
  EXPECT_FALSE(routed->receipt.backend_fallback_reason_code);
  EXPECT_EQ(routed->receipt.router, "VASK-Explicit-Tag-Router");
  EXPECT_EQ(routed->receipt.router_model_manifest_digest,
            pinned_router_model_manifest().digest().value());
  EXPECT_EQ(routed->receipt.receipt_id.size(), 30U);
}

TEST(MicroRouterTest, BindingWithoutWorkerKeepsTheReceiptIdentity) {
  EngineScript script;
  script.answer = RouterInferenceOutput{"cloud", 40, 1, 12, false};
  MicroRouter router = router_for(script);
  const RoutedTurn routed = router.route(both_available(), manifest()).value();

  TurnSnapshot local_only = both_available();
  local_only.local_only = true;
  local_only.cloud_permitted = false;
  EXPECT_EQ(MicroRouter::bind_model_plan_without_worker(routed, local_only, manifest()).error().code,
            kRouterCloudTargetUnavailable);

  TurnSnapshot changed = both_available();
  changed.source_labels.push_back({"model-work-plan:files.list", "active_content_model_plan",
                                   "configured_local_model", std::nullopt});
  const auto rebound = MicroRouter::bind_model_plan_without_worker(routed, changed, manifest());
  ASSERT_TRUE(rebound) << rebound.error().message;
  EXPECT_EQ(rebound->receipt.started_at_unix_ms, routed.receipt.started_at_unix_ms);
  EXPECT_EQ(rebound->receipt.router, routed.receipt.router);
  EXPECT_EQ(rebound->receipt.worker_latency_ms, 12U);
  EXPECT_NE(rebound->receipt.receipt_id, routed.receipt.receipt_id);
  EXPECT_EQ(rebound->decision.mode, TurnMode::tool);
}

TEST(MicroRouterTest, ReceiptReadsOptionalKeysAsAbsentAndRefusesBadOnes) {
  const std::string base =
      R"({"schemaVersion":1,"receiptId":"route-x","turnId":"t","snapshotDigest":"s",)"
      R"("decisionDigest":"d","capabilityManifestDigest":"c","routerModelManifestDigest":"r",)"
      R"("startedAtUnixMs":1,"finishedAtUnixMs":2,"inferenceAttempts":0,"cacheHit":false,)"
      R"("workerLatencyMs":0,"disposition":"accepted","router":"x","latencyMs":0,"extra":1,)";
  const auto read = [](const std::string& text) {
    return foundation::read_json_value<RouterReceipt>(foundation::read_json(text).value());
  };
  const auto receipt = read(base + R"("target":"ConfiguredCloud"})");
  ASSERT_TRUE(receipt) << receipt.error().message;
  EXPECT_FALSE(receipt->worker_backend);
  EXPECT_FALSE(receipt->failure_code);
  EXPECT_EQ(receipt->target, RoutingTarget::configured_cloud);
  EXPECT_FALSE(read(base + R"("target":"configured_cloud"})"));
  std::string without_cache = base;
  without_cache.erase(without_cache.find(R"("cacheHit":false,)"), 17);
  EXPECT_FALSE(read(without_cache + R"("target":"ActiveOnDevice"})"));
}

}  // namespace
}  // namespace vask::routing
