#include "turns/runtime/turn_routing.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "execution/core_execution.hpp"
#include "network/airgap.hpp"
#include "routing/classifier_request.hpp"
#include "turns/runtime/routing_snapshot.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::runtime {
namespace {

using namespace runtime_test;

class CountingEngine final : public routing::RouterInferenceEngine {
 public:
  foundation::Result<routing::RouterInferenceOutput> infer(
      const routing::RouterInferenceRequest&) override {
    return routing::RouterInferenceOutput{"local", 10, 1, 7, false};
  }
  routing::QwenWorkerHealth health() const override {
    routing::QwenWorkerHealth health;
    health.phase = routing::QwenWorkerPhase::ready;
    health.backend = routing::QwenExecutionBackend::cpu;
    return health;
  }
};

struct RoutingRoot {
  RoutingRoot() {
    TurnRuntimeOptions options = root.options();
    options.start_router_engine = [this](const routing::QwenWorkerConfig& config)
        -> foundation::Result<std::unique_ptr<routing::RouterInferenceEngine>> {
      ++starts;
      EXPECT_FALSE(config.use_metal);
      EXPECT_EQ(config.warmup_request, routing::micro_router_request("Hello"));
      return std::make_unique<CountingEngine>();
    };
    runtime = root.make(std::move(options));
  }

  // A turn where both targets are usable, so only the classifier decides.
  routing::TurnSnapshot classifier_snapshot(const std::string& turn_id) const {
    SubmitChatTurnRequest request = turn_request(turn_id);
    SessionTurnContext context;
    context.local_model_id = "gemma-local";
    context.cloud_model = ExactCloudModel{"openai", "gpt-5.6-sol"};
    context.cloud_usable = true;
    return build_snapshot_with_network(request, context, execution::kCoreManifestId, {}, {},
                                       std::nullopt, true);
  }

  std::expected<routing::RoutedTurn, ChatTurnError> route_turn(const std::string& turn_id) {
    auto manifest = runtime->capability_manifest({}, {}, turn_id);
    EXPECT_TRUE(manifest);
    return route(*runtime, classifier_snapshot(turn_id), std::move(*manifest), turn_id);
  }

  RuntimeRoot root;
  std::atomic<int> starts = 0;
  std::shared_ptr<TurnRuntime> runtime;
};

TEST(TurnRouting, StartsTheClassifierOnceAndAgainAfterShutdown) {
  RoutingRoot routing_root;
  ASSERT_TRUE(routing_root.route_turn("turn_1"));
  ASSERT_TRUE(routing_root.route_turn("turn_2"));
  EXPECT_EQ(routing_root.starts, 1);
  const foundation::Json dispatched = routing_root.root.last("turn.router_dispatched");
  EXPECT_EQ(dispatched["turnDigest"], foundation::sha256_hex("turn_2"));
  EXPECT_EQ(dispatched["target"], "ActiveOnDevice");

  routing_root.runtime->shutdown_local_models();
  ASSERT_TRUE(routing_root.route_turn("turn_3"));
  EXPECT_EQ(routing_root.starts, 2);
}

TEST(TurnRouting, AirGapRoutesOnTheDeviceWithoutTheClassifier) {
  RoutingRoot routing_root;
  network::airgap::activate();
  auto routed = routing_root.route_turn("turn_1");
  network::airgap::deactivate();

  ASSERT_TRUE(routed) << routed.error().diagnostic;
  EXPECT_EQ(routed->target, routing::RoutingTarget::active_on_device);
  EXPECT_EQ(routing_root.starts, 0);
  EXPECT_EQ(routing_root.root.last("turn.router_dispatched")["latencyMs"], 0);
}

TEST(TurnRouting, ClassifierStartFailureIsARoutingErrorAndIsRetried) {
  RuntimeRoot root;
  int starts = 0;
  TurnRuntimeOptions options = root.options();
  options.start_router_engine = [&](const routing::QwenWorkerConfig&)
      -> foundation::Result<std::unique_ptr<routing::RouterInferenceEngine>> {
    ++starts;
    return std::unexpected(routing::qwen_worker_error(routing::QwenWorkerErrorKind::model_load_failed));
  };
  auto runtime = root.make(std::move(options));
  RoutingRoot shape;  // only for its snapshot
  for (const char* turn : {"turn_1", "turn_2"}) {
    auto manifest = runtime->capability_manifest({}, {}, turn);
    auto routed = route(*runtime, shape.classifier_snapshot(turn), std::move(*manifest), turn);
    ASSERT_FALSE(routed);
    EXPECT_EQ(routed.error().code, "router_model_load_failed");
    EXPECT_EQ(routed.error().stage, "routing");
  }
  EXPECT_EQ(starts, 2);
  EXPECT_TRUE(root.last("turn.router_dispatched").is_null());
}

}  // namespace
}  // namespace vask::turns::runtime
