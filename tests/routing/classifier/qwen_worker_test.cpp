#include "routing/classifier/qwen_worker.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/thread_name.hpp"
#include "support/temp_dir.hpp"

namespace vask::routing {
namespace {

using namespace std::chrono_literals;

// What the fake classifier does; shared with the test, which outlives every worker thread.
struct FakeScript {
  std::chrono::milliseconds load_delay{0};
  std::chrono::milliseconds first_request_delay{0};
  bool fault_on_request = false;
  // A request with the prompt "slow" runs until its caller gives up (at most 10 s).
  std::atomic<int> stopped_early{0};
  std::atomic<int> requests{0};
  std::atomic<bool> released{false};
  std::string thread_name;  // written by the worker thread before start() returns
};

class FakeClassifier final : public RouterClassifier {
 public:
  explicit FakeClassifier(FakeScript& script) : script_(script) {}
  ~FakeClassifier() override { script_.released = true; }

  foundation::Result<RouterInferenceOutput> classify(const RouterInferenceRequest& request,
                                                     std::stop_token stop) override {
    const int number = ++script_.requests;
    if (number == 1) script_.thread_name = foundation::current_thread_name();
    if (script_.fault_on_request && request.prompt == "fault") throw std::runtime_error("fault");
    if (number == 2) std::this_thread::sleep_for(script_.first_request_delay);  // after warm-up
    if (request.prompt == "slow") {
      for (int waited = 0; waited < 10000 && !stop.stop_requested(); ++waited) {
        std::this_thread::sleep_for(1ms);
      }
      if (stop.stop_requested()) {
        ++script_.stopped_early;
        return std::unexpected(qwen_worker_error(QwenWorkerErrorKind::watchdog_timeout));
      }
    }
    if (request.prompt == "bad") {
      return std::unexpected(qwen_worker_error(QwenWorkerErrorKind::request_invalid));
    }
    return RouterInferenceOutput{"local", 9, 1, 2, false};
  }

 private:
  FakeScript& script_;
};

RouterClassifierLoader fake_loader(FakeScript& script) {
  return [&script](const std::filesystem::path&, bool, const std::optional<std::string>&)
             -> foundation::Result<std::unique_ptr<RouterClassifier>> {
    std::this_thread::sleep_for(script.load_delay);
    return std::make_unique<FakeClassifier>(script);
  };
}

QwenWorkerConfig fake_config() {
  QwenWorkerConfig config;
  config.model_path = "/nonexistent/router.gguf";
  config.verify_artifact = false;
  config.use_metal = false;
  config.warmup_request = micro_router_request("Hello");
  config.startup_watchdog = 2s;
  config.inference_watchdog = 2s;
  return config;
}

const RouterInferenceRequest kRequest{"prompt", "grammar"};

// A worker whose first request after the warm-up takes 300 ms, watched for 50 ms.
std::unique_ptr<QwenWorker> start_with_slow_first_request(FakeScript& script) {
  script.first_request_delay = 300ms;
  QwenWorkerConfig config = fake_config();
  config.inference_watchdog = 50ms;
  return QwenWorker::start(config, fake_loader(script)).value();
}

TEST(QwenWorkerTest, ModelPathFallsBackToTheModelRootAndMustVerify) {
  test_support::TempDir dir;
  std::filesystem::create_directories(dir.path() / "resources" / "models");
  QwenWorkerConfig config =
      QwenWorkerConfig::for_runtime_roots(dir.path() / "resources", dir.path() / "model-root");
  EXPECT_EQ(config.model_path,
            dir.path() / "model-root" / "VASK-Qwen3-0.6B-Production-MicroRouter-Q8_0.gguf");
  EXPECT_EQ(config.startup_watchdog, 60s);
  EXPECT_EQ(config.inference_watchdog, 10s);
  EXPECT_TRUE(config.verify_artifact);
  const auto started = QwenWorker::start(config);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().code, "router_model_manifest_invalid");
  EXPECT_EQ(started.error().message, "router model artifact is missing");

  const auto in_resources = dir.path() / "resources" / "models" /
                            "VASK-Qwen3-0.6B-Production-MicroRouter-Q8_0.gguf";
  std::ofstream(in_resources) << "x";
  EXPECT_EQ(QwenWorkerConfig::for_runtime_roots(dir.path() / "resources", dir.path()).model_path,
            in_resources);
}

TEST(QwenWorkerTest, ServesRequestsAndRefusesEmptyOnesWithoutTheThread) {
  FakeScript script;
  auto worker = QwenWorker::start(fake_config(), fake_loader(script));
  ASSERT_TRUE(worker) << worker.error().message;
  EXPECT_EQ(script.requests, 1);  // the warm-up
  EXPECT_EQ(script.thread_name, "vask-qwen-micro");
  EXPECT_EQ((*worker)->health().phase, QwenWorkerPhase::ready);
  EXPECT_EQ((*worker)->health().backend, QwenExecutionBackend::cpu);
  EXPECT_EQ((*worker)->health().completed_count, 0U);

  EXPECT_EQ((*worker)->infer({"prompt", ""}).error().code, "router_request_invalid");
  EXPECT_EQ(script.requests, 1);
  EXPECT_EQ((*worker)->health().failure_count, 0U);

  EXPECT_EQ((*worker)->infer(kRequest).value().text, "local");
  EXPECT_EQ((*worker)->infer({"bad", "grammar"}).error().code, "router_request_invalid");
  const QwenWorkerHealth health = (*worker)->health();
  EXPECT_EQ(health.phase, QwenWorkerPhase::degraded);
  EXPECT_EQ(health.completed_count, 1U);
  EXPECT_EQ(health.last_latency_ms, 2U);
}

TEST(QwenWorkerTest, SlowStartupFailsAndTheLateThreadReleasesItsModel) {
  FakeScript script;
  script.load_delay = 300ms;
  QwenWorkerConfig config = fake_config();
  config.startup_watchdog = 50ms;
  const auto started = QwenWorker::start(config, fake_loader(script));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().code, "router_startup_timeout");
  for (int i = 0; i < 100 && !script.released; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(script.released);
}

TEST(QwenWorkerTest, InferenceWatchdogDegradesUntilTheNextSuccess) {
  FakeScript script;
  auto worker = start_with_slow_first_request(script);

  EXPECT_EQ(worker->infer(kRequest).error().code, "router_watchdog_timeout");
  QwenWorkerHealth health = worker->health();
  EXPECT_EQ(health.phase, QwenWorkerPhase::degraded);
  EXPECT_EQ(health.failure_count, 1U);
  EXPECT_EQ(health.last_failure_code, "router_watchdog_timeout");

  while (worker->health().completed_count == 0) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(worker->infer(kRequest));
  health = worker->health();
  EXPECT_EQ(health.phase, QwenWorkerPhase::ready);
  EXPECT_FALSE(health.last_failure_code);
  EXPECT_EQ(health.failure_count, 1U);
}

TEST(QwenWorkerTest, ACallerThatGaveUpStopsItsClassificationAndSkipsWhatItLeftQueued) {
  FakeScript script;
  auto worker = start_with_slow_first_request(script);

  // The first request sleeps past the watchdog; the second times out waiting behind it.
  EXPECT_EQ(worker->infer(kRequest).error().code, "router_watchdog_timeout");
  EXPECT_EQ(worker->infer({"queued", "g"}).error().code, "router_watchdog_timeout");
  while (worker->health().completed_count == 0) std::this_thread::sleep_for(5ms);
  // A classification in progress stops once its caller gives up.
  EXPECT_EQ(worker->infer({"slow", "g"}).error().code, "router_watchdog_timeout");
  ASSERT_TRUE(worker->infer(kRequest));
  EXPECT_EQ(script.stopped_early, 1);
  EXPECT_EQ(script.requests, 4);  // warm-up, first, slow, last: the queued one never began
  const QwenWorkerHealth health = worker->health();
  EXPECT_EQ(health.failure_count, 3U);  // the three timeouts, each once
  EXPECT_EQ(health.completed_count, 2U);
}

TEST(QwenWorkerTest, AFaultStopsTheWorkerAndLaterRequestsFindItUnavailable) {
  FakeScript script;
  script.fault_on_request = true;
  auto worker = QwenWorker::start(fake_config(), fake_loader(script)).value();
  EXPECT_EQ(worker->infer({"fault", "g"}).error().code, "router_worker_panicked");
  for (int i = 0; i < 100 && worker->health().phase != QwenWorkerPhase::stopped; ++i) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(worker->health().phase, QwenWorkerPhase::stopped);
  EXPECT_EQ(worker->infer(kRequest).error().code, "router_worker_unavailable");
  const auto before = std::chrono::steady_clock::now();
  worker.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

TEST(QwenWorkerTest, StartupErrorOfTheThreadIsReturned) {
  QwenWorkerConfig config = fake_config();
  const auto started = QwenWorker::start(
      config, [](const std::filesystem::path&, bool, const std::optional<std::string>&)
                  -> foundation::Result<std::unique_ptr<RouterClassifier>> {
        return std::unexpected(qwen_worker_error(QwenWorkerErrorKind::context_unavailable));
      });
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "Qwen router context could not be allocated");
}

}  // namespace
}  // namespace vask::routing
