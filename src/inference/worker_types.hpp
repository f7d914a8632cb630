// The pieces shared by the content-model worker handle and its thread: the configuration, the
// health record both sides update, and the commands that travel from callers to the thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context_capacity/local_context_capacity.hpp"
#include "foundation/channel.hpp"
#include "inference/contracts/completion_receipt.hpp"
#include "inference/internal/stream_decoder.hpp"
#include "inference/contracts/worker_error.hpp"
#include "model_download/model_manifest.hpp"
#include "model_registry/local_model_records.hpp"

namespace vask::inference::worker {

inline constexpr std::string_view kBuiltInModelId = "gemma-4-e2b-it-qat-q4_0";
inline constexpr std::string_view kMetalBackendUnavailable =
    "local_completion_metal_backend_unavailable";
inline constexpr std::string_view kMetalModelLoadFailed = "local_completion_metal_model_load_failed";
inline constexpr std::string_view kMetalContextUnavailable =
    "local_completion_metal_context_unavailable";

struct GemmaWorkerConfig {
  std::filesystem::path model_path;
  std::string model_id;
  std::optional<std::string> registered_digest;  // absent for the built-in model
  std::optional<std::filesystem::path> projector_path;
  std::optional<std::uint32_t> requested_context_tokens;
  std::chrono::milliseconds startup_watchdog{std::chrono::seconds(120)};
  std::chrono::milliseconds completion_watchdog{std::chrono::seconds(120)};
  bool generic_chat_template = false;
  // The registered model's binding, verified again at every start; absent for the built-in one.
  std::optional<model_registry::LocalModelBinding> registered_binding;
  // Where the built-in model and its projector are pinned: the compiled-in manifest by default.
  model_supply::ModelManifest manifest;
  // Test seam: a context larger than this fails to be created, as when memory runs short.
  std::optional<std::uint32_t> context_tokens_ceiling;

  // The built-in assistant model under `model_root`, pinned by `manifest` (the compiled-in one
  // when not given); "missing-assistant.gguf" when the manifest lacks the model, no projector
  // when it lacks the projector.
  static GemmaWorkerConfig for_model_root(const std::filesystem::path& model_root);
  static GemmaWorkerConfig for_model_root(const std::filesystem::path& model_root,
                                          model_supply::ModelManifest manifest);

  // A GGUF file the user registered, verified again first (model_load_failed when it is gone or
  // changed). Prompts use the model's own chat template unless the display name, trimmed and
  // lower-cased, is "gemma 4" or "gemma4".
  static std::expected<GemmaWorkerConfig, GemmaWorkerError> for_registered_model(
      const model_registry::LocalModelBinding& binding, std::string_view display_name);
};

enum class WorkerPhase { loading, ready, degraded, unloaded, failed, stopped };

struct GemmaWorkerHealth {
  std::optional<std::int64_t> loaded_at_ms;
  std::optional<std::uint64_t> last_success_ms;
  std::string model_id;
  std::string model_sha256;
  std::optional<std::string> projector_sha256;
  std::optional<std::string> backend_fallback_reason_code;
  std::optional<std::string> context_fallback_reason_code;
  context_capacity::LocalContextCapacity capacity;
  std::optional<std::string> last_failure_code;
  std::uint64_t completion_watchdog_ms = 0;
  std::uint64_t success_count = 0;
  std::uint64_t failure_count = 0;
  std::int64_t started_at_ms = 0;
  std::uint32_t context_tokens = 0;
  bool vision_loaded = false;
  std::optional<contracts::LocalInferenceBackend> active_backend;
  WorkerPhase phase = WorkerPhase::loading;
  std::uint8_t restart_count = 0;
};

// The health record behind its mutex, shared by the handle and the thread.
class SharedHealth {
 public:
  explicit SharedHealth(GemmaWorkerHealth initial) : health_(std::move(initial)) {}

  GemmaWorkerHealth snapshot() const;
  // Sets the phase; loading, unloaded and stopped also clear the backend, loaded-at and vision.
  void set_phase(WorkerPhase phase);
  void mark_ready(contracts::LocalInferenceBackend backend);
  void mark_fallback(std::string_view reason);
  void update_success(std::uint64_t elapsed_ms);
  void update_failure(std::string_view code, WorkerPhase phase);
  void mark_vision_loaded(std::string projector_sha256);
  // The restart count before this restart.
  std::uint8_t count_restart();

 private:
  mutable std::mutex mutex_;
  GemmaWorkerHealth health_;
};

using CompletionReply = std::expected<contracts::LocalCompletionResponse, GemmaWorkerError>;

// What a caller hears back: that the worker began its request, then the reply.
struct CompletionStarted {};
using CompletionEvent = std::variant<CompletionStarted, CompletionReply>;
using CompletionEvents = foundation::Channel<CompletionEvent>;

// Who answers a queued completion: the worker once it begins it, or the caller when the turn is
// cancelled while the request still waits its turn. The first to move it out of `queued` wins.
enum class RequestClaim : std::uint8_t { queued, started, abandoned };

// Moves `claim` from queued to `to`; false when the other side has it already.
inline bool take_request(std::atomic<RequestClaim>& claim, RequestClaim to) {
  RequestClaim expected = RequestClaim::queued;
  return claim.compare_exchange_strong(expected, to, std::memory_order_acq_rel);
}

struct CompleteCommand {
  contracts::ValidatedLocalCompletion completion;
  std::vector<contracts::ValidatedLocalVisionInput> images;  // empty for a text completion
  std::optional<std::string> cache_scope;
  std::chrono::milliseconds budget{0};  // the deadline is this long after the worker begins
  std::shared_ptr<std::atomic<bool>> caller_gave_up;
  std::shared_ptr<std::atomic<RequestClaim>> claim;
  std::stop_token turn;
  DeltaCallback on_delta;
  std::shared_ptr<CompletionEvents> reply;
};

using UnloadReply = std::expected<void, GemmaWorkerError>;

struct UnloadCommand {
  std::shared_ptr<foundation::Channel<UnloadReply>> reply;
};

struct ShutdownCommand {};

using WorkerCommand = std::variant<CompleteCommand, UnloadCommand, ShutdownCommand>;

}  // namespace vask::inference::worker
