// Keeps local inference available across a bad stretch: the owner holds the content-model
// worker for one configuration and, when that worker has ended (its restart budget spent or a
// fatal fault), starts a replacement on the next request, a bounded number of times per hour,
// telling its log about each one.
//
// Thread safety: every member may be called from any thread. One replacement runs at a time;
// callers that found the same worker ended wait for it and share its outcome, so the model is
// loaded, and the replacement counted, once.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "inference/worker.hpp"

namespace vask::inference::worker {

inline constexpr std::size_t kMaxReplacementsPerHour = 3;

// Receives "local_inference.worker_replaced" or "local_inference.worker_replacement_refused"
// with the failure code that caused it and the replacements made in the last hour.
using ReplacementLog =
    std::function<void(std::string_view event, std::string_view failure_code, std::size_t recent)>;

class GemmaWorkerOwner {
 public:
  // Requires: `log` may be empty. `now` gives the time used for the hourly bound (the steady
  // clock when empty).
  GemmaWorkerOwner(GemmaWorkerConfig config, ReplacementLog log,
                   std::function<std::chrono::steady_clock::time_point()> now = {});

  // Starts the first worker. Errors: those of GemmaWorker::start.
  std::expected<void, GemmaWorkerError> start();

  // As GemmaWorker::complete_streaming_scoped. When the worker turns out to be gone, a
  // replacement is started (within the hourly bound) and the request is sent to it once.
  std::expected<contracts::LocalCompletionResponse, GemmaWorkerError> complete_streaming_scoped(
      const contracts::LocalCompletionRequest& request, std::optional<std::string> cache_scope,
      DeltaCallback on_delta, std::stop_token turn = {});

  // As GemmaWorker::unload_for_memory_pressure on the current worker; the worker stays and loads
  // its model again on its next completion. Errors: worker_unavailable when no worker is held,
  // and those of the worker.
  std::expected<void, GemmaWorkerError> unload_for_memory_pressure();

  // The replacements made in the last hour.
  std::size_t recent_replacements();

 private:
  // A new worker in place of the one the caller found ended when the owner was at replacement
  // `seen`; the outcome of a later replacement when another caller made one meanwhile.
  std::expected<std::shared_ptr<GemmaWorker>, GemmaWorkerError> replace(std::uint64_t seen,
                                                                        std::string_view cause);

  GemmaWorkerConfig config_;
  ReplacementLog log_;
  std::function<std::chrono::steady_clock::time_point()> now_;
  std::mutex replacing_;  // held for a whole replacement; taken before mutex_
  std::mutex mutex_;
  std::shared_ptr<GemmaWorker> worker_;
  std::uint64_t replacement_ = 0;  // replacements finished, so a waiting caller sees one passed
  std::optional<GemmaWorkerError> replacement_error_;  // why the last one left no worker
  std::deque<std::chrono::steady_clock::time_point> replacements_;
};

}  // namespace vask::inference::worker
