#include "routing/classifier/llama_router_classifier.hpp"

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/file_digest.hpp"
#include "network/airgap.hpp"
#include "routing/classifier/router.hpp"
#include "routing/routing_fixtures.hpp"
#include "support/gguf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::routing {
namespace {

// A worker on a router fixture with the given cloud-minus-local margin, its manifest pinned to
// the fixture file, configured as the runtime configures the product's worker.
struct FixtureWorker {
  test_support::TempDir dir;
  QwenWorkerConfig config;

  explicit FixtureWorker(float cloud_minus_local) {
    const std::filesystem::path path = test_support::write_router_model(
        dir.path(), std::string(kRouterModelFilename), {cloud_minus_local, kRouterContextTokens});
    config.model_path = path;
    config.manifest.artifact_bytes = std::filesystem::file_size(path);
    config.manifest.artifact_sha256 = foundation::sha256_file_hex(path).value();
    config.stable_prefix = std::string(classifier_stable_prefix());
    config.warmup_request = micro_router_request("Hello");
    config.use_metal = false;
  }

  std::unique_ptr<QwenWorker> start() {
    auto worker = QwenWorker::start(config);
    EXPECT_TRUE(worker) << worker.error().message;
    return worker ? std::move(*worker) : nullptr;
  }
};

TEST(LlamaRouterClassifierTest, LabelsCloudExactlyFromAMarginOfOne) {
  struct Case {
    float margin;
    const char* label;
  };
  const Case cases[] = {{1.0F, "cloud"}, {3.0F, "cloud"}, {0.999F, "local"}, {0.0F, "local"},
                        {-2.0F, "local"}};
  for (const Case& test : cases) {
    FixtureWorker fixture(test.margin);
    auto worker = fixture.start();
    ASSERT_NE(worker, nullptr);
    const auto output = worker->infer(micro_router_request("What is the score right now?"));
    ASSERT_TRUE(output) << output.error().message;
    EXPECT_EQ(output->text, test.label) << test.margin;
    EXPECT_EQ(worker->health().backend, QwenExecutionBackend::cpu);
  }
}

TEST(LlamaRouterClassifierTest, KeepsTheStablePrefixBetweenRequests) {
  FixtureWorker fixture(2.0F);
  auto worker = fixture.start();
  ASSERT_NE(worker, nullptr);
  const RouterInferenceRequest request = micro_router_request("Summarise my notes");
  const auto first = worker->infer(request);
  const auto second = worker->infer(request);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->text, second->text);
  EXPECT_EQ(first->context_tokens, second->context_tokens);
  EXPECT_FALSE(first->prompt_truncated);

  EXPECT_EQ(worker->infer({"no prefix here", "g"}).error().code, "router_request_invalid");
  EXPECT_EQ(worker->health().phase, QwenWorkerPhase::degraded);
  EXPECT_EQ(worker->infer(request).value().text, "cloud");
  EXPECT_EQ(worker->health().completed_count, 3U);
}

TEST(LlamaRouterClassifierTest, OverlongPromptIsClassifiedOnABoundedCut) {
  FixtureWorker fixture(2.0F);
  fixture.config.inference_watchdog = std::chrono::minutes(2);  // thousands of tokens on a busy CPU
  auto worker = fixture.start();
  ASSERT_NE(worker, nullptr);
  std::string prompt;
  for (int i = 0; i < 3000; ++i) prompt += "alpha beta ";
  const auto output = worker->infer(micro_router_request(prompt));
  ASSERT_TRUE(output) << output.error().message;
  EXPECT_TRUE(output->prompt_truncated);
  EXPECT_EQ(output->context_tokens, kStablePrefixTokenLimit + 1);
  EXPECT_EQ(output->text, "cloud");
}

TEST(LlamaRouterClassifierTest, AClassificationWhoseCallerGaveUpStopsDecoding) {
  FixtureWorker fixture(2.0F);
  auto classifier = load_llama_router_classifier(fixture.config.model_path, false,
                                                 fixture.config.stable_prefix);
  ASSERT_TRUE(classifier) << classifier.error().message;
  const RouterInferenceRequest request = micro_router_request("Summarise my notes");
  std::stop_source gave_up;
  gave_up.request_stop();
  const auto stopped = (*classifier)->classify(request, gave_up.get_token());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().code, "router_watchdog_timeout");
  // The stable prefix survives: the next request is classified as usual.
  const auto next = (*classifier)->classify(request, {});
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ(next->text, "cloud");
}

TEST(LlamaRouterClassifierTest, StablePrefixBeyondItsLimitFailsStartup) {
  FixtureWorker fixture(0.0F);
  std::string prefix;
  for (int i = 0; i < 4700; ++i) prefix += "<|im_end|>";  // one token each
  fixture.config.stable_prefix = prefix;
  fixture.config.warmup_request.reset();
  const auto started = QwenWorker::start(fixture.config);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().code, "router_decode_failed");
}

TEST(LlamaRouterClassifierTest, RouterStartsTheWorkerOnlyWhenTheClassifierMustRun) {
  FixtureWorker fixture(2.0F);
  int starts = 0;
  MicroRouter router(
      [&]() -> foundation::Result<std::unique_ptr<RouterInferenceEngine>> {
        ++starts;
        auto worker = QwenWorker::start(fixture.config);
        if (!worker) return std::unexpected(worker.error());
        return std::unique_ptr<RouterInferenceEngine>(std::move(*worker));
      },
      testing::kRouterDigest);
  TurnSnapshot snapshot = testing::valid_snapshot();
  snapshot.configured_cloud_model_ids = {"cloud-a"};
  const auto routed = router.route(snapshot, testing::manifest_with({}));
  ASSERT_TRUE(routed) << routed.error().message;
  EXPECT_EQ(routed->target, RoutingTarget::configured_cloud);
  EXPECT_EQ(routed->receipt.worker_backend, QwenExecutionBackend::cpu);
  EXPECT_EQ(starts, 1);

  // No router file at all: the classifier cannot run, but air-gap mode never needs it.
  std::filesystem::remove(fixture.config.model_path);
  MicroRouter missing_file(
      [&]() -> foundation::Result<std::unique_ptr<RouterInferenceEngine>> {
        auto worker = QwenWorker::start(fixture.config);
        if (!worker) return std::unexpected(worker.error());
        return std::unique_ptr<RouterInferenceEngine>(std::move(*worker));
      },
      testing::kRouterDigest);
  EXPECT_EQ(missing_file.route(snapshot, testing::manifest_with({})).error().code,
            "router_model_manifest_invalid");
  network::airgap::activate();
  const auto air_gapped = missing_file.route(snapshot, testing::manifest_with({}));
  network::airgap::deactivate();
  ASSERT_TRUE(air_gapped) << air_gapped.error().message;
  EXPECT_EQ(air_gapped->target, RoutingTarget::active_on_device);
}

}  // namespace
}  // namespace vask::routing
