// What the micro-router needs of a classifier engine: classify one request, report its health.
// The engine of the product is the Qwen worker (qwen_worker.hpp); tests substitute their own.
// Engine failures are errors whose code is one of the worker codes below.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/error.hpp"
#include "foundation/record_enum.hpp"
#include "routing/classifier_request.hpp"

namespace vask::routing {

enum class QwenExecutionBackend { metal, cpu };

constexpr auto enum_texts(QwenExecutionBackend) {
  using enum QwenExecutionBackend;
  return std::to_array<foundation::EnumText<QwenExecutionBackend>>(
      {{metal, "metal"}, {cpu, "cpu"}});
}

enum class QwenWorkerPhase { starting, ready, degraded, failed, stopped };

inline constexpr std::string_view kRouterModelId = "vask-qwen3-0.6b-production-microrouter-q8_0";

struct QwenWorkerHealth {
  QwenWorkerPhase phase = QwenWorkerPhase::starting;
  std::optional<QwenExecutionBackend> backend;  // set once the worker is ready
  std::string model_id = std::string(kRouterModelId);
  std::string router_manifest_digest;
  std::optional<std::string> last_failure_code;
  std::uint64_t failure_count = 0;    // saturating
  std::uint64_t completed_count = 0;  // saturating
  std::optional<std::uint64_t> last_latency_ms;

  friend bool operator==(const QwenWorkerHealth&, const QwenWorkerHealth&) = default;
};

// One classification.
struct RouterInferenceOutput {
  std::string text;                 // "local" or "cloud"
  std::uint64_t context_tokens = 0; // stable-prefix tokens plus the request's own
  std::uint64_t generated_tokens = 1;
  std::uint64_t latency_ms = 0;
  bool prompt_truncated = false;    // the prompt was classified on a cut of head and tail

  friend bool operator==(const RouterInferenceOutput&, const RouterInferenceOutput&) = default;
};

class RouterInferenceEngine {
 public:
  virtual ~RouterInferenceEngine() = default;
  // Classifies `request`; blocks for at most the engine's inference watchdog.
  virtual foundation::Result<RouterInferenceOutput> infer(
      const RouterInferenceRequest& request) = 0;
  // A copy of the current health record.
  virtual QwenWorkerHealth health() const = 0;
};

// Worker failures, each with a fixed message.
enum class QwenWorkerErrorKind {
  spawn_failed, backend_unavailable, model_load_failed, context_unavailable, startup_timeout,
  watchdog_timeout, worker_unavailable, request_invalid, input_too_large, tokenization_failed,
  grammar_invalid, grammar_sampling_failed, decode_failed, cache_reset_failed, worker_panicked
};

// The error of `kind`: code "router_<kind>", message "Qwen router ...".
foundation::Error qwen_worker_error(QwenWorkerErrorKind kind);

inline constexpr std::string_view kRouterModelManifestInvalid = "router_model_manifest_invalid";

}  // namespace vask::routing
