// The micro-router's classifier engine: a dedicated named thread that owns the classifier for its
// whole life, fed one command at a time through a channel and waited on under two watchdogs (one
// for start-up, one per request). Health is shared with the thread under a mutex. The classifier
// itself (model, context, stable prefix) is built on the thread by a loader, llama.cpp's by
// default (llama_router_classifier.hpp).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "foundation/channel.hpp"
#include "foundation/error.hpp"
#include "routing/classifier/model_manifest.hpp"
#include "routing/router_engine.hpp"

namespace vask::routing {

// The worker thread's name, within Linux's 15 bytes.
inline constexpr std::string_view kRouterThreadName = "vask-qwen-micro";

// A loaded classifier. Lives on the worker thread only.
class RouterClassifier {
 public:
  virtual ~RouterClassifier() = default;
  // One classification; errors carry a worker error code. `stop` is requested once the caller
  // has given up: the classification should end early (router_watchdog_timeout). May throw on an
  // internal fault, which the worker contains.
  virtual foundation::Result<RouterInferenceOutput> classify(const RouterInferenceRequest& request,
                                                             std::stop_token stop) = 0;
};

// Builds the classifier on the worker thread from the verified model file, the backend choice
// and the optional stable prefix. Errors carry a worker start-up code.
using RouterClassifierLoader = std::function<foundation::Result<std::unique_ptr<RouterClassifier>>(
    const std::filesystem::path& model_path, bool use_metal,
    const std::optional<std::string>& stable_prefix)>;

struct QwenWorkerConfig {
  std::filesystem::path model_path;
  std::optional<std::string> stable_prefix;
  std::optional<RouterInferenceRequest> warmup_request;
  std::chrono::milliseconds startup_watchdog{60000};
  std::chrono::milliseconds inference_watchdog{10000};
  bool verify_artifact = true;
  bool use_metal = true;
  // The manifest the model file is checked against; the compiled-in one unless a test sets it.
  RouterModelManifest manifest = pinned_router_model_manifest();

  // The model file "models/<file>" inside `resource_root` when that is an existing regular file,
  // otherwise "<file>" directly inside `model_root` (not checked). Other fields as declared.
  static QwenWorkerConfig for_runtime_roots(
      const std::optional<std::filesystem::path>& resource_root,
      const std::filesystem::path& model_root);
};

class QwenWorker final : public RouterInferenceEngine {
 public:
  // Checks the model file (or, without verify_artifact, takes the manifest's pinned values),
  // starts the thread, and waits up to startup_watchdog for it to load the classifier, decode the
  // stable prefix and classify the warm-up request. Errors: router_model_manifest_invalid,
  // router_worker_spawn_failed, router_startup_timeout, or the thread's start-up error.
  static foundation::Result<std::unique_ptr<QwenWorker>> start(QwenWorkerConfig config);
  static foundation::Result<std::unique_ptr<QwenWorker>> start(QwenWorkerConfig config,
                                                               RouterClassifierLoader loader);

  // Sends Shutdown and waits for the thread, including a classification in progress.
  ~QwenWorker() override;
  QwenWorker(const QwenWorker&) = delete;
  QwenWorker& operator=(const QwenWorker&) = delete;

  // Errors: router_request_invalid (empty prompt or grammar, nothing sent),
  // router_worker_unavailable (the thread has stopped), router_watchdog_timeout (no answer within
  // inference_watchdog; recorded in the health, and the thread drops the request, part-way
  // through or before it begins), or the thread's own error.
  foundation::Result<RouterInferenceOutput> infer(const RouterInferenceRequest& request) override;
  QwenWorkerHealth health() const override;

  struct Shared;  // health and command channel, shared with the thread

 private:
  QwenWorker(std::shared_ptr<Shared> shared, std::chrono::milliseconds inference_watchdog,
             std::thread thread);

  std::shared_ptr<Shared> shared_;
  std::chrono::milliseconds inference_watchdog_;
  std::mutex join_mutex_;
  std::thread thread_;
};

}  // namespace vask::routing
