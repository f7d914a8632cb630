#include "inference/worker.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/clock.hpp"
#include "foundation/thread_name.hpp"
#include "foundation/unicode_text.hpp"
#include "inference/internal/session.hpp"
#include "inference/llama_backend.hpp"
#include "model_download/artifact_verification.hpp"
#include "model_registry/binding_verification.hpp"
#include "system_hardware/system_hardware_profile.hpp"

namespace vask::inference::worker {
namespace {

using namespace std::chrono_literals;
using contracts::LocalInferenceBackend;

constexpr std::chrono::milliseconds kWorkerMargin = 250ms;
// The watchdog floors are sized for a GPU; on the CPU the same answer takes about this many
// times longer, so every watchdog in force is scaled by it.
constexpr unsigned kCpuWatchdogScale = 4;

using StartupChannel = foundation::Channel<std::expected<void, GemmaWorkerError>>;

std::unexpected<GemmaWorkerError> fail(WorkerErrorKind kind) {
  return std::unexpected(GemmaWorkerError(kind));
}

struct SupervisorInputs {
  std::filesystem::path model_path;
  ModelProfile profile;
  std::optional<std::filesystem::path> projector_path;
  model_supply::ModelManifest manifest;
  std::uint32_t context_tokens = 0;
  std::shared_ptr<foundation::Channel<WorkerCommand>> commands;
  std::shared_ptr<StartupChannel> startup;
  std::shared_ptr<SharedHealth> health;
};

// Answers a command that can no longer be served.
void refuse_command(WorkerCommand& command, const GemmaWorkerError& error) {
  if (auto* complete = std::get_if<CompleteCommand>(&command)) {
    complete->reply->send(CompletionReply(std::unexpected(error)));
  } else if (auto* unload = std::get_if<UnloadCommand>(&command)) {
    unload->reply->send(UnloadReply(std::unexpected(error)));
  }
}

std::expected<SessionEnd, GemmaWorkerError> run_session_attempt(SupervisorInputs& in,
                                                                 std::optional<WorkerCommand>& pending) {
  SessionInputs session{in.model_path, in.profile, in.projector_path, &in.manifest,
                        in.context_tokens, in.commands.get(), &pending, &in.startup,
                        in.health.get(), true, std::nullopt};
  in.health->set_phase(WorkerPhase::loading);
  if (!llama_gpu_offload_supported()) {
    session.backend_fallback_reason_code = std::string(kMetalBackendUnavailable);
    in.health->mark_fallback(kMetalBackendUnavailable);
    return run_loaded_session_profile(session);
  }
  session.cpu = false;
  auto end = run_loaded_session_profile(session);
  if (end || (end.error().kind() != WorkerErrorKind::model_load_failed &&
              end.error().kind() != WorkerErrorKind::context_unavailable)) {
    return end;
  }
  const std::string_view reason = end.error().kind() == WorkerErrorKind::model_load_failed
                                      ? kMetalModelLoadFailed
                                      : kMetalContextUnavailable;
  in.health->mark_fallback(reason);
  in.health->set_phase(WorkerPhase::loading);
  session.cpu = true;
  session.backend_fallback_reason_code = std::string(reason);
  return run_loaded_session_profile(session);
}

// Waits idle after an unload. True when a completion arrived (now pending), false to end.
bool wait_idle(SupervisorInputs& in, std::optional<WorkerCommand>& pending) {
  while (auto command = in.commands->receive()) {
    if (std::holds_alternative<ShutdownCommand>(*command)) return false;
    if (auto* unload = std::get_if<UnloadCommand>(&*command)) {
      unload->reply->send(UnloadReply{});
      continue;
    }
    pending = std::move(command);
    return true;
  }
  return false;
}

void supervise_worker(SupervisorInputs in) {
  foundation::set_current_thread_name("vask-gemma-completion");
  if (!ensure_llama_backend()) {
    const GemmaWorkerError error(WorkerErrorKind::backend_unavailable);
    in.health->update_failure(error.code(), WorkerPhase::failed);
    in.startup->send(std::unexpected(error));
    in.commands->close();
    return;
  }
  std::optional<WorkerCommand> pending;
  while (true) {
    auto end = run_session_attempt(in, pending);
    if (!end) {
      in.health->update_failure(end.error().code(), WorkerPhase::failed);
      if (in.startup) in.startup->send(std::unexpected(end.error()));
      if (pending) refuse_command(*pending, end.error());
      break;
    }
    if (end->kind == SessionEndKind::unload_served) {
      in.health->set_phase(WorkerPhase::unloaded);
      end->unload_reply->send(UnloadReply{});
      if (wait_idle(in, pending)) continue;
      break;
    }
    if (end->kind == SessionEndKind::fault_restart) {
      if (in.health->count_restart() >= kRestartBudget) {
        in.health->update_failure("local_completion_restart_budget_exhausted", WorkerPhase::failed);
        break;
      }
      continue;
    }
    break;
  }
  in.health->set_phase(WorkerPhase::stopped);
  in.commands->close();
  while (auto left = in.commands->try_receive()) {
    refuse_command(*left, GemmaWorkerError(WorkerErrorKind::worker_unavailable));
  }
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

GemmaWorkerHealth SharedHealth::snapshot() const {
  std::lock_guard lock(mutex_);
  return health_;
}

void SharedHealth::set_phase(WorkerPhase phase) {
  std::lock_guard lock(mutex_);
  health_.phase = phase;
  if (phase == WorkerPhase::loading || phase == WorkerPhase::unloaded ||
      phase == WorkerPhase::stopped) {
    health_.active_backend.reset();
    health_.loaded_at_ms.reset();
    health_.vision_loaded = false;
  }
  if (phase == WorkerPhase::stopped) health_.last_failure_code.reset();
}

void SharedHealth::mark_ready(LocalInferenceBackend backend) {
  std::lock_guard lock(mutex_);
  health_.phase = WorkerPhase::ready;
  health_.active_backend = backend;
  if (backend == LocalInferenceBackend::metal) health_.backend_fallback_reason_code.reset();
  health_.loaded_at_ms = foundation::unix_time_ms_i64();
  health_.last_failure_code.reset();
}

void SharedHealth::mark_fallback(std::string_view reason) {
  std::lock_guard lock(mutex_);
  health_.active_backend.reset();
  health_.backend_fallback_reason_code = std::string(reason);
}

void SharedHealth::update_success(std::uint64_t elapsed_ms) {
  std::lock_guard lock(mutex_);
  health_.phase = WorkerPhase::ready;
  if (health_.success_count != UINT64_MAX) ++health_.success_count;
  health_.last_success_ms = elapsed_ms;
  health_.last_failure_code.reset();
}

void SharedHealth::update_failure(std::string_view code, WorkerPhase phase) {
  std::lock_guard lock(mutex_);
  health_.phase = phase;
  if (health_.failure_count != UINT64_MAX) ++health_.failure_count;
  health_.last_failure_code = std::string(code);
}

void SharedHealth::mark_vision_loaded(std::string projector_sha256) {
  std::lock_guard lock(mutex_);
  health_.vision_loaded = true;
  health_.projector_sha256 = std::move(projector_sha256);
}

std::uint8_t SharedHealth::count_restart() {
  std::lock_guard lock(mutex_);
  const std::uint8_t before = health_.restart_count;
  if (health_.restart_count != UINT8_MAX) ++health_.restart_count;
  return before;
}

GemmaWorkerConfig GemmaWorkerConfig::for_model_root(const std::filesystem::path& model_root) {
  const auto& pinned = model_supply::pinned_manifest();
  return for_model_root(model_root, pinned ? *pinned : model_supply::ModelManifest{});
}

GemmaWorkerConfig GemmaWorkerConfig::for_model_root(const std::filesystem::path& model_root,
                                                    model_supply::ModelManifest manifest) {
  GemmaWorkerConfig config;
  const auto model = manifest.artifact(model_supply::kAssistantModelArtifactId);
  config.model_path = model ? model->path_in(model_root) : model_root / "missing-assistant.gguf";
  if (const auto projector = manifest.artifact(model_supply::kAssistantProjectorArtifactId)) {
    config.projector_path = projector->path_in(model_root);
  }
  config.model_id = std::string(kBuiltInModelId);
  config.manifest = std::move(manifest);
  return config;
}

std::expected<GemmaWorkerConfig, GemmaWorkerError> GemmaWorkerConfig::for_registered_model(
    const model_registry::LocalModelBinding& binding, std::string_view display_name) {
  if (!model_registry::verify_binding(binding)) return fail(WorkerErrorKind::model_load_failed);
  GemmaWorkerConfig config;
  config.model_path = binding.canonical_path;
  config.model_id = binding.model_id;
  config.registered_digest = binding.sha256;
  config.registered_binding = binding;
  const std::string name = ascii_lower(foundation::trim_white_space(display_name));
  config.generic_chat_template = name != "gemma 4" && name != "gemma4";
  return config;
}

std::optional<std::uint32_t> next_context_step(std::uint32_t effective) {
  if (effective > 16384) return 16384;
  if (effective > 12288) return 12288;
  if (effective > 8192) return 8192;
  if (effective > 4096) return 4096;
  return std::nullopt;
}

std::chrono::milliseconds completion_watchdog_in_force(std::chrono::milliseconds configured,
                                                       std::uint32_t context_tokens,
                                                       unsigned backend_scale) {
  std::chrono::milliseconds floor = 0ms;
  if (context_tokens > 16384) {
    floor = 240s;
  } else if (context_tokens > 8192) {
    floor = 180s;
  }
  return std::max(configured, floor) * backend_scale;
}

std::chrono::milliseconds startup_watchdog_in_force(std::chrono::milliseconds configured,
                                                    std::uint64_t model_bytes,
                                                    unsigned backend_scale) {
  std::chrono::milliseconds floor = 120s;
  if (model_bytes > 20'000'000'000ULL) {
    floor = 600s;
  } else if (model_bytes > 8'000'000'000ULL) {
    floor = 300s;
  }
  return std::max(configured, floor) * backend_scale;
}

std::expected<std::unique_ptr<GemmaWorker>, GemmaWorkerError> GemmaWorker::start(
    GemmaWorkerConfig config) {
  const auto hardware = system_hardware::collect_system_hardware_profile();
  auto capacity = context_capacity::LocalContextCapacity::resolve(
      hardware.physical_memory_gb(), hardware.physical_memory_bytes.has_value(),
      config.requested_context_tokens);
  capacity.acceleration_available = hardware.acceleration_available;
  if (config.requested_context_tokens &&
      *config.requested_context_tokens > capacity.hardware_qualified_context_tokens) {
    return fail(WorkerErrorKind::context_unavailable);
  }
  // Without a request the content model gets at least the floor the selection contract needs;
  // the output budgets stay those of this machine's row.
  if (!config.requested_context_tokens) {
    capacity.effective_context_tokens = std::max(capacity.effective_context_tokens,
                                                 context_capacity::kContentModelContextFloorTokens);
  }
  const std::uint32_t effective = capacity.effective_context_tokens;
  auto started = start_at_context(config, effective, capacity);
  if (started || started.error().kind() != WorkerErrorKind::context_unavailable ||
      config.requested_context_tokens) {
    return started;
  }
  const auto step = next_context_step(effective);
  if (!step) return started;
  return start_at_context(config, *step, std::move(capacity).with_preflight_fallback(*step));
}

std::expected<std::unique_ptr<GemmaWorker>, GemmaWorkerError> GemmaWorker::start_at_context(
    const GemmaWorkerConfig& config, std::uint32_t context_tokens,
    context_capacity::LocalContextCapacity capacity) {
  if (config.startup_watchdog <= 0ms || config.completion_watchdog <= kWorkerMargin) {
    return fail(WorkerErrorKind::config_invalid);
  }
  const unsigned scale =
      ensure_llama_backend() && llama_gpu_offload_supported() ? 1 : kCpuWatchdogScale;

  std::string model_sha256;
  if (!config.registered_digest) {
    auto artifact = config.manifest.artifact(model_supply::kAssistantModelArtifactId);
    if (!artifact) {
      return std::unexpected(GemmaWorkerError::with_detail(WorkerErrorKind::model_artifact_invalid,
                                                           artifact.error().message));
    }
    auto verified = model_supply::verify_artifact_against(*artifact, config.model_path);
    if (!verified) {
      return std::unexpected(GemmaWorkerError::with_detail(WorkerErrorKind::model_artifact_invalid,
                                                           verified.error().message));
    }
    model_sha256 = verified->sha256;
  } else {
    if (config.registered_binding && !model_registry::verify_binding(*config.registered_binding)) {
      return fail(WorkerErrorKind::model_load_failed);
    }
    model_sha256 = *config.registered_digest;
  }
  std::error_code size_error;
  const std::uint64_t model_bytes = std::filesystem::file_size(config.model_path, size_error);
  if (size_error) return fail(WorkerErrorKind::model_load_failed);
  if (config.context_tokens_ceiling && context_tokens > *config.context_tokens_ceiling) {
    return fail(WorkerErrorKind::context_unavailable);
  }

  std::unique_ptr<GemmaWorker> worker(new GemmaWorker());
  capacity.model_sha256 = model_sha256;
  worker->capacity_ = capacity;
  worker->context_fallback_reason_code_ = capacity.fallback_reason_code;
  worker->context_tokens_ = context_tokens;
  worker->startup_watchdog_ = startup_watchdog_in_force(config.startup_watchdog, model_bytes, scale);
  worker->completion_watchdog_ =
      completion_watchdog_in_force(config.completion_watchdog, context_tokens, scale);

  GemmaWorkerHealth initial;
  initial.model_id = config.model_id;
  initial.model_sha256 = model_sha256;
  initial.capacity = capacity;
  initial.context_fallback_reason_code = capacity.fallback_reason_code;
  initial.completion_watchdog_ms = static_cast<std::uint64_t>(worker->completion_watchdog_.count());
  initial.context_tokens = context_tokens;
  initial.started_at_ms = foundation::unix_time_ms_i64();
  worker->health_ = std::make_shared<SharedHealth>(std::move(initial));
  worker->commands_ = std::make_shared<foundation::Channel<WorkerCommand>>();
  auto startup = std::make_shared<StartupChannel>();

  SupervisorInputs inputs{config.model_path,
                          {config.model_id, model_sha256, config.generic_chat_template},
                          config.projector_path,
                          config.manifest,
                          context_tokens,
                          worker->commands_,
                          startup,
                          worker->health_};
  try {
    worker->thread_.emplace(supervise_worker, std::move(inputs));
  } catch (const std::system_error&) {
    return fail(WorkerErrorKind::worker_spawn_failed);
  }
  auto told = startup->receive_for(worker->startup_watchdog_);
  if (!told) {
    worker->health_->update_failure("local_completion_startup_timeout", WorkerPhase::degraded);
    worker->commands_->close();
    worker->thread_->detach();
    worker->thread_.reset();
    return fail(WorkerErrorKind::startup_timeout);
  }
  if (!*told) {
    worker->commands_->close();
    worker->thread_->join();
    worker->thread_.reset();
    return std::unexpected(told->error());
  }
  return worker;
}

GemmaWorker::~GemmaWorker() {
  if (commands_) commands_->send(ShutdownCommand{});
  std::lock_guard lock(thread_mutex_);
  if (thread_ && thread_->joinable()) thread_->join();
  thread_.reset();
}

std::expected<contracts::LocalCompletionResponse, GemmaWorkerError>
GemmaWorker::complete_streaming_scoped(contracts::LocalCompletionRequest request,
                                       std::optional<std::string> cache_scope,
                                       DeltaCallback on_delta, std::stop_token turn) {
  auto validated = std::move(request).validate_with_context_capacity(context_tokens_);
  if (!validated) return std::unexpected(validated.error());
  return run(std::move(*validated), {}, std::move(cache_scope), std::move(on_delta),
             std::move(turn));
}

std::expected<contracts::LocalCompletionResponse, GemmaWorkerError>
GemmaWorker::complete_vision_streaming(contracts::LocalVisionCompletionRequest request,
                                       DeltaCallback on_delta, std::stop_token turn) {
  auto validated = std::move(request).validate_with_context_capacity(context_tokens_);
  if (!validated) return std::unexpected(validated.error());
  return run(std::move(validated->completion), std::move(validated->images), std::nullopt,
             std::move(on_delta), std::move(turn));
}

std::expected<contracts::LocalCompletionResponse, GemmaWorkerError> GemmaWorker::run(
    contracts::ValidatedLocalCompletion completion,
    std::vector<contracts::ValidatedLocalVisionInput> images,
    std::optional<std::string> cache_scope, DeltaCallback on_delta, std::stop_token turn) {
  if (completion_watchdog_ < kWorkerMargin) return fail(WorkerErrorKind::config_invalid);
  auto gave_up = std::make_shared<std::atomic<bool>>(false);
  auto claim = std::make_shared<std::atomic<RequestClaim>>(RequestClaim::queued);
  auto reply = std::make_shared<CompletionEvents>();
  CompleteCommand command{std::move(completion), std::move(images), std::move(cache_scope),
                          completion_watchdog_ - kWorkerMargin, gave_up, claim, turn,
                          std::move(on_delta), reply};
  if (!commands_->send(std::move(command))) return fail(WorkerErrorKind::worker_unavailable);
  // A cancel while the request waits behind another is answered here at once; the worker skips
  // the request when it gets there. Once the worker has begun, it answers.
  const std::stop_callback cancel_while_queued(turn, [claim, reply] {
    if (take_request(*claim, RequestClaim::abandoned)) {
      reply->send(CompletionReply(fail(WorkerErrorKind::turn_cancelled)));
    }
  });

  // The watchdog runs from when the worker begins this request, not while it waits its turn.
  for (int wait = 0; wait < 2; ++wait) {
    auto event = reply->receive_for(completion_watchdog_);
    if (!event) break;
    if (std::holds_alternative<CompletionStarted>(*event)) continue;
    CompletionReply answer = std::move(std::get<CompletionReply>(*event));
    if (answer) {
      answer->receipt.context_fallback_reason_code = context_fallback_reason_code_;
      answer->receipt.context_capacity = capacity_;
    }
    return answer;
  }
  gave_up->store(true, std::memory_order_release);
  health_->update_failure("local_completion_watchdog_timeout", WorkerPhase::degraded);
  return fail(WorkerErrorKind::watchdog_timeout);
}

std::expected<void, GemmaWorkerError> GemmaWorker::unload_for_memory_pressure() {
  auto reply = std::make_shared<foundation::Channel<UnloadReply>>();
  if (!commands_->send(UnloadCommand{reply})) return fail(WorkerErrorKind::worker_unavailable);
  auto answer = reply->receive_for(completion_watchdog_);
  if (!answer) return fail(WorkerErrorKind::watchdog_timeout);
  return *answer;
}

}  // namespace vask::inference::worker
