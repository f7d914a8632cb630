#include "routing/classifier/qwen_worker.hpp"

#include <future>
#include <limits>
#include <system_error>
#include <utility>
#include <variant>

#include "foundation/thread_name.hpp"
#include "routing/classifier/llama_router_classifier.hpp"

namespace vask::routing {
namespace {

struct InferCommand {
  RouterInferenceRequest request;
  std::promise<foundation::Result<RouterInferenceOutput>> reply;
  std::stop_token caller_gave_up;
};
struct ShutdownCommand {};
using WorkerCommand = std::variant<InferCommand, ShutdownCommand>;

std::uint64_t saturating_increment(std::uint64_t value) {
  return value == std::numeric_limits<std::uint64_t>::max() ? value : value + 1;
}

}  // namespace

struct QwenWorker::Shared {
  mutable std::mutex health_mutex;
  QwenWorkerHealth health;
  foundation::Channel<WorkerCommand> commands;

  void record_failure(const foundation::Error& error, QwenWorkerPhase phase) {
    std::lock_guard<std::mutex> lock(health_mutex);
    health.phase = phase;
    health.failure_count = saturating_increment(health.failure_count);
    health.last_failure_code = error.code;
  }
  void set_phase(QwenWorkerPhase phase) {
    std::lock_guard<std::mutex> lock(health_mutex);
    health.phase = phase;
    health.last_failure_code.reset();
  }
  void record_success(std::uint64_t latency_ms) {
    std::lock_guard<std::mutex> lock(health_mutex);
    health.phase = QwenWorkerPhase::ready;
    health.completed_count = saturating_increment(health.completed_count);
    health.last_latency_ms = latency_ms;
    health.last_failure_code.reset();
  }
};

namespace {

using Shared = QwenWorker::Shared;

// The thread's body: start-up, one ready message, then commands in arrival order.
void run_worker(std::shared_ptr<Shared> shared, std::filesystem::path model_path, bool use_metal,
                std::optional<std::string> stable_prefix,
                std::optional<RouterInferenceRequest> warmup, RouterClassifierLoader loader,
                std::promise<foundation::Status> ready) {
  foundation::set_current_thread_name(kRouterThreadName);
  const auto fail_startup = [&](const foundation::Error& error) {
    shared->record_failure(error, QwenWorkerPhase::failed);
    ready.set_value(std::unexpected(error));
  };
  auto loaded =
      foundation::run_guarded("router_model_load_failed", "Qwen router model could not be loaded",
                              [&] { return loader(model_path, use_metal, stable_prefix); });
  if (!loaded) return fail_startup(loaded.error());
  std::unique_ptr<RouterClassifier> classifier = std::move(*loaded);
  if (warmup) {
    foundation::Result<RouterInferenceOutput> output;
    try {
      output = classifier->classify(*warmup, {});
    } catch (...) {
      return;  // a fault here is not contained: start() sees no report
    }
    if (!output) return fail_startup(output.error());
  }
  {
    std::lock_guard<std::mutex> lock(shared->health_mutex);
    shared->health.backend = use_metal ? QwenExecutionBackend::metal : QwenExecutionBackend::cpu;
  }
  shared->set_phase(QwenWorkerPhase::ready);
  ready.set_value({});

  while (std::optional<WorkerCommand> command = shared->commands.receive()) {
    auto* infer = std::get_if<InferCommand>(&*command);
    if (infer == nullptr) break;
    const std::stop_token& gave_up = infer->caller_gave_up;
    // A caller that gave up recorded its timeout; a request it left queued is not begun.
    if (gave_up.stop_requested()) {
      infer->reply.set_value(
          std::unexpected(qwen_worker_error(QwenWorkerErrorKind::watchdog_timeout)));
      continue;
    }
    foundation::Result<RouterInferenceOutput> output =
        std::unexpected(qwen_worker_error(QwenWorkerErrorKind::worker_panicked));
    bool faulted = false;
    try {
      output = classifier->classify(infer->request, gave_up);
    } catch (...) {
      faulted = true;
    }
    if (faulted) {
      shared->record_failure(output.error(), QwenWorkerPhase::failed);
      infer->reply.set_value(std::move(output));
      break;
    }
    if (output) {
      shared->record_success(output->latency_ms);
    } else if (!gave_up.stop_requested()) {
      shared->record_failure(output.error(), QwenWorkerPhase::degraded);
    }
    infer->reply.set_value(std::move(output));
  }
  shared->commands.close();
  shared->set_phase(QwenWorkerPhase::stopped);
}

}  // namespace

QwenWorkerConfig QwenWorkerConfig::for_runtime_roots(
    const std::optional<std::filesystem::path>& resource_root,
    const std::filesystem::path& model_root) {
  QwenWorkerConfig config;
  const std::string file(kRouterModelFilename);
  std::error_code error;
  if (resource_root && std::filesystem::is_regular_file(*resource_root / "models" / file, error)) {
    config.model_path = *resource_root / "models" / file;
  } else {
    config.model_path = model_root / file;
  }
  return config;
}

foundation::Result<std::unique_ptr<QwenWorker>> QwenWorker::start(QwenWorkerConfig config) {
  return start(std::move(config), load_llama_router_classifier);
}

foundation::Result<std::unique_ptr<QwenWorker>> QwenWorker::start(QwenWorkerConfig config,
                                                                  RouterClassifierLoader loader) {
  VerifiedRouterModel verified;
  if (config.verify_artifact) {
    auto checked = config.manifest.verify_artifact(config.model_path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    verified = std::move(*checked);
  } else {
    auto digest = config.manifest.digest();
    if (!digest) return std::unexpected(std::move(digest.error()));
    verified = {config.model_path, config.manifest.artifact_sha256, std::move(*digest),
                config.manifest.artifact_bytes};
  }

  auto shared = std::make_shared<Shared>();
  shared->health.router_manifest_digest = verified.manifest_digest;
  std::promise<foundation::Status> ready;
  std::future<foundation::Status> ready_report = ready.get_future();
  std::thread thread;
  try {
    thread = std::thread(run_worker, shared, verified.model_path, config.use_metal,
                         std::move(config.stable_prefix), std::move(config.warmup_request),
                         std::move(loader), std::move(ready));
  } catch (const std::system_error&) {
    return std::unexpected(qwen_worker_error(QwenWorkerErrorKind::spawn_failed));
  }

  if (ready_report.wait_for(config.startup_watchdog) != std::future_status::ready) {
    // The late thread finds the channel closed once it is ready and ends by itself.
    shared->commands.close();
    thread.detach();
    return std::unexpected(qwen_worker_error(QwenWorkerErrorKind::startup_timeout));
  }
  foundation::Status reported =
      std::unexpected(qwen_worker_error(QwenWorkerErrorKind::startup_timeout));
  try {
    reported = ready_report.get();
  } catch (const std::future_error&) {
    // The thread ended without reporting: a fault during start-up.
  }
  if (!reported) {
    thread.join();
    return std::unexpected(std::move(reported.error()));
  }
  return std::unique_ptr<QwenWorker>(
      new QwenWorker(std::move(shared), config.inference_watchdog, std::move(thread)));
}

QwenWorker::QwenWorker(std::shared_ptr<Shared> shared, std::chrono::milliseconds inference_watchdog,
                       std::thread thread)
    : shared_(std::move(shared)),
      inference_watchdog_(inference_watchdog),
      thread_(std::move(thread)) {}

QwenWorker::~QwenWorker() {
  shared_->commands.send(ShutdownCommand{});
  shared_->commands.close();
  std::lock_guard<std::mutex> lock(join_mutex_);
  if (thread_.joinable()) thread_.join();
}

foundation::Result<RouterInferenceOutput> QwenWorker::infer(const RouterInferenceRequest& request) {
  if (request.prompt.empty() || request.grammar.empty()) {
    return std::unexpected(qwen_worker_error(QwenWorkerErrorKind::request_invalid));
  }
  std::promise<foundation::Result<RouterInferenceOutput>> reply;
  std::future<foundation::Result<RouterInferenceOutput>> answer = reply.get_future();
  std::stop_source give_up;
  if (!shared_->commands.send(InferCommand{request, std::move(reply), give_up.get_token()})) {
    return std::unexpected(qwen_worker_error(QwenWorkerErrorKind::worker_unavailable));
  }
  const foundation::Error timeout = qwen_worker_error(QwenWorkerErrorKind::watchdog_timeout);
  if (answer.wait_for(inference_watchdog_) != std::future_status::ready) {
    shared_->record_failure(timeout, QwenWorkerPhase::degraded);
    give_up.request_stop();
    return std::unexpected(timeout);
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    shared_->record_failure(timeout, QwenWorkerPhase::degraded);
    return std::unexpected(timeout);
  }
}

QwenWorkerHealth QwenWorker::health() const {
  std::lock_guard<std::mutex> lock(shared_->health_mutex);
  return shared_->health;
}

}  // namespace vask::routing
