#include "inference/worker_owner.hpp"

#include <utility>

namespace vask::inference::worker {
namespace {

constexpr std::chrono::hours kReplacementWindow{1};

}  // namespace

GemmaWorkerOwner::GemmaWorkerOwner(GemmaWorkerConfig config, ReplacementLog log,
                                   std::function<std::chrono::steady_clock::time_point()> now)
    : config_(std::move(config)), log_(std::move(log)), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::chrono::steady_clock::now(); };
}

std::expected<void, GemmaWorkerError> GemmaWorkerOwner::start() {
  auto started = GemmaWorker::start(config_);
  if (!started) return std::unexpected(started.error());
  std::lock_guard lock(mutex_);
  worker_ = std::move(*started);
  return {};
}

std::expected<void, GemmaWorkerError> GemmaWorkerOwner::unload_for_memory_pressure() {
  std::shared_ptr<GemmaWorker> worker;
  {
    std::lock_guard lock(mutex_);
    worker = worker_;
  }
  if (!worker) return std::unexpected(GemmaWorkerError(WorkerErrorKind::worker_unavailable));
  return worker->unload_for_memory_pressure();
}

std::size_t GemmaWorkerOwner::recent_replacements() {
  std::lock_guard lock(mutex_);
  while (!replacements_.empty() && now_() - replacements_.front() >= kReplacementWindow) {
    replacements_.pop_front();
  }
  return replacements_.size();
}

std::expected<std::shared_ptr<GemmaWorker>, GemmaWorkerError> GemmaWorkerOwner::replace(
    std::uint64_t seen, std::string_view cause) {
  std::lock_guard replacing(replacing_);
  {
    std::lock_guard lock(mutex_);
    if (replacement_ != seen) {
      if (worker_) return worker_;
      return std::unexpected(
          replacement_error_.value_or(GemmaWorkerError(WorkerErrorKind::worker_unavailable)));
    }
  }
  const std::size_t recent = recent_replacements();
  if (recent >= kMaxReplacementsPerHour) {
    if (log_) log_("local_inference.worker_replacement_refused", cause, recent);
    return std::unexpected(GemmaWorkerError(WorkerErrorKind::worker_unavailable));
  }
  std::shared_ptr<GemmaWorker> old;
  {
    std::lock_guard lock(mutex_);
    old = std::move(worker_);
    replacements_.push_back(now_());
  }
  old.reset();
  auto started = GemmaWorker::start(config_);
  if (log_) log_("local_inference.worker_replaced", cause, recent + 1);
  std::lock_guard lock(mutex_);
  ++replacement_;
  if (!started) {
    replacement_error_ = started.error();
    return std::unexpected(started.error());
  }
  replacement_error_.reset();
  worker_ = std::move(*started);
  return worker_;
}

std::expected<contracts::LocalCompletionResponse, GemmaWorkerError>
GemmaWorkerOwner::complete_streaming_scoped(const contracts::LocalCompletionRequest& request,
                                            std::optional<std::string> cache_scope,
                                            DeltaCallback on_delta, std::stop_token turn) {
  std::shared_ptr<GemmaWorker> worker;
  std::uint64_t seen = 0;
  {
    std::lock_guard lock(mutex_);
    worker = worker_;
    seen = replacement_;
  }
  if (worker) {
    auto response = worker->complete_streaming_scoped(request, cache_scope, on_delta, turn);
    if (response || response.error().kind() != WorkerErrorKind::worker_unavailable) {
      return response;
    }
  }
  const auto health = worker ? std::optional(worker->health()) : std::nullopt;
  const std::string cause =
      health && health->restart_count > kRestartBudget
          ? "local_completion_restart_budget_exhausted"
          : "local_completion_worker_unavailable";
  auto replacement = replace(seen, cause);
  if (!replacement) return std::unexpected(replacement.error());
  return (*replacement)->complete_streaming_scoped(request, std::move(cache_scope),
                                                   std::move(on_delta), std::move(turn));
}

}  // namespace vask::inference::worker
