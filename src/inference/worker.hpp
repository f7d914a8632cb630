// The content-model worker: one supervised thread per loaded model that owns llama.cpp's model,
// context and prompt cache, and serves completions one at a time from a command channel. The
// handle validates requests, sends them, and waits for each reply under a watchdog.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "context_capacity/local_context_capacity.hpp"
#include "inference/contracts/completion_request.hpp"
#include "inference/worker_types.hpp"

namespace vask::inference::worker {

// Real faults (a failed decode, a contained exception, a context that cannot be trusted) a
// worker survives before it ends; cancellations and deadlines never count.
inline constexpr std::uint8_t kRestartBudget = 2;

// The next smaller context step after a failed start at `effective` tokens: 16384, 12288, 8192
// or 4096; nothing at 4096 or below.
std::optional<std::uint32_t> next_context_step(std::uint32_t effective);

// The completion watchdog in force: the configured one, at least 180 s for contexts of
// 8193..16384 tokens and 240 s above, times `backend_scale`.
std::chrono::milliseconds completion_watchdog_in_force(std::chrono::milliseconds configured,
                                                       std::uint32_t context_tokens,
                                                       unsigned backend_scale);

// The startup watchdog in force: the configured one, at least 120 s up to 8e9 bytes of model
// file, 300 s up to 2e10 and 600 s above, times `backend_scale`.
std::chrono::milliseconds startup_watchdog_in_force(std::chrono::milliseconds configured,
                                                    std::uint64_t model_bytes,
                                                    unsigned backend_scale);

class GemmaWorker {
 public:
  // Resolves the context capacity from this machine's memory, verifies the model file, spawns
  // the thread "vask-gemma-completion" and waits for the model to load (retrying once one
  // context step smaller when no size was requested). Blocks the calling thread. Errors:
  // config_invalid, context_unavailable, model_artifact_invalid, model_load_failed,
  // worker_spawn_failed, backend_unavailable, startup_timeout.
  static std::expected<std::unique_ptr<GemmaWorker>, GemmaWorkerError> start(
      GemmaWorkerConfig config);

  // Shuts the thread down and joins it, after any completion in progress.
  ~GemmaWorker();
  GemmaWorker(const GemmaWorker&) = delete;
  GemmaWorker& operator=(const GemmaWorker&) = delete;

  // One text completion. `cache_scope` names the prompt-cache slot the worker may reuse (a
  // stable key per conversation, or none); `on_delta` receives the visible answer in order on
  // the worker thread; `turn` cancels it (turn_cancelled, promptly, without a restart: a decode
  // in progress stops part-way, and a request still waiting behind another is answered at once).
  // Errors: the request's validation errors, worker_unavailable, watchdog_timeout, and every
  // completion error of the worker.
  std::expected<contracts::LocalCompletionResponse, GemmaWorkerError> complete_streaming_scoped(
      contracts::LocalCompletionRequest request, std::optional<std::string> cache_scope,
      DeltaCallback on_delta, std::stop_token turn = {});

  // One completion with 1 to 5 images, validated first (the text rules, then the image rules);
  // the projector is verified against the manifest and loaded on first use. Errors as for text,
  // and the vision errors.
  std::expected<contracts::LocalCompletionResponse, GemmaWorkerError> complete_vision_streaming(
      contracts::LocalVisionCompletionRequest request, DeltaCallback on_delta,
      std::stop_token turn = {});

  // Frees the model, context and prompt cache; the next completion loads them again.
  std::expected<void, GemmaWorkerError> unload_for_memory_pressure();

  GemmaWorkerHealth health() const { return health_->snapshot(); }
  std::uint32_t context_tokens() const { return context_tokens_; }
  std::chrono::milliseconds completion_watchdog() const { return completion_watchdog_; }
  const context_capacity::LocalContextCapacity& capacity() const { return capacity_; }

 private:
  GemmaWorker() = default;

  static std::expected<std::unique_ptr<GemmaWorker>, GemmaWorkerError> start_at_context(
      const GemmaWorkerConfig& config, std::uint32_t context_tokens,
      context_capacity::LocalContextCapacity capacity);

  // Sends a completion and waits for its reply under the watchdog.
  std::expected<contracts::LocalCompletionResponse, GemmaWorkerError> run(
      contracts::ValidatedLocalCompletion completion,
      std::vector<contracts::ValidatedLocalVisionInput> images,
      std::optional<std::string> cache_scope, DeltaCallback on_delta, std::stop_token turn);

  std::shared_ptr<foundation::Channel<WorkerCommand>> commands_;
  std::optional<std::string> context_fallback_reason_code_;
  context_capacity::LocalContextCapacity capacity_;
  std::chrono::milliseconds startup_watchdog_{0};
  std::chrono::milliseconds completion_watchdog_{0};
  std::shared_ptr<SharedHealth> health_;
  std::mutex thread_mutex_;
  std::optional<std::thread> thread_;
  std::uint32_t context_tokens_ = 0;
};

}  // namespace vask::inference::worker
