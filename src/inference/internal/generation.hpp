// The generation loop of one local completion and its token budget. The loop samples one token
// at a time through the request's sampler chain (the grammar sampler first when the answer must
// be JSON), stops at end-of-generation or the output limit, streams the visible text, and checks
// the caller's deadline, the caller giving up and the turn's cancellation before every token.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "context_capacity/turn_token_budget.hpp"
#include "inference/contracts/completion_receipt.hpp"
#include "inference/internal/grammar_sampler.hpp"
#include "inference/internal/stream_decoder.hpp"
#include "inference/contracts/worker_error.hpp"

struct llama_context;
struct llama_vocab;

namespace vask::inference::worker {

inline constexpr std::size_t kMaxOutputBytes = 65536;

// When a completion must stop early, as seen from the worker thread.
struct CompletionControl {
  std::shared_ptr<std::atomic<bool>> caller_gave_up;  // set by a caller whose watchdog fired
  std::stop_token turn;                               // the turn's cancellation
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

  // watchdog_timeout when the caller gave up or the deadline passed, turn_cancelled when the
  // turn was cancelled, nothing otherwise.
  std::optional<WorkerErrorKind> stop_kind() const;
};

struct GenerationRequest {
  llama_context* context = nullptr;
  std::span<const std::int32_t> prompt_tokens;  // primes the repetition penalty
  std::vector<std::int32_t>* evaluated_tokens = nullptr;  // each evaluated token is appended
  std::uint32_t seed = 0;
  std::uint32_t max_output_tokens = 0;
  contracts::LocalCompletionSamplingProfile profile =
      contracts::LocalCompletionSamplingProfile::deterministic;
  SamplerPtr grammar;  // optional; owned by this generation
  std::int32_t first_position = 0;
  const CompletionControl* control = nullptr;
  DeltaCallback on_delta;
};

struct GenerationResult {
  std::string output;  // the released text, untrimmed
  std::uint64_t output_tokens = 0;
  contracts::CompletionStopReason stop_reason = contracts::CompletionStopReason::end_of_generation;
};

// Requires: the prompt has been decoded with logits for its last token. Errors: the control's
// stop kind (watchdog_timeout or turn_cancelled), token_decode_failed, output_too_large (more
// than 65536 decoded bytes), decode_failed, output_empty (nothing visible), and the
// structured-output termination when a grammar was used and the output is not one JSON value.
std::expected<GenerationResult, GemmaWorkerError> generate_completion(GenerationRequest request);

// The request's token budget for a prompt of `exact_input_tokens`, with the token counts and
// digests of the contract (system message), the task (last message), the original request,
// evidence and tool results found in the contract, and the schema.
context_capacity::TurnTokenBudget local_token_budget(
    const llama_vocab* vocab, const contracts::ValidatedLocalCompletion& completion,
    std::uint64_t exact_input_tokens);

}  // namespace vask::inference::worker
