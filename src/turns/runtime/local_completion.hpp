// Every completion on the on-device content model passes through here: the loaded worker is
// reused while the same model is asked for and replaced otherwise, a JSON schema becomes the
// grammar that constrains the answer, text streams to the caller, a conversation too large for
// the model is shortened and tried again, and three activity records describe the completion
// without its content.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "context_capacity/turn_token_budget.hpp"
#include "foundation/cancellation.hpp"
#include "inference/contracts/completion_receipt.hpp"
#include "inference/contracts/completion_request.hpp"
#include "inference/worker_types.hpp"
#include "model_registry/local_model_records.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::runtime {

struct LocalCompletionCall {
  model_registry::LocalModelBinding binding;
  std::string request_id;
  std::vector<inference::contracts::LocalChatMessage> messages;  // oldest first
  context_capacity::LocalInferencePhase phase =
      context_capacity::LocalInferencePhase::answer_synthesis;
  std::uint32_t max_output_tokens = 256;
  std::optional<std::uint32_t> context_limit_tokens;  // absent: the worker's default
  inference::contracts::LocalCompletionSamplingProfile sampling =
      inference::contracts::LocalCompletionSamplingProfile::natural;
  std::optional<std::string> json_schema;
  std::optional<std::string> schema_identifier;  // used only with a schema
  inference::worker::DeltaCallback on_delta;     // may be empty
  std::optional<std::string> cache_scope;        // text completions only
  std::optional<std::string> turn_id;            // carried by every error
  std::vector<inference::contracts::LocalVisionInput> images;
  foundation::CancellationToken cancellation;    // cancels the running generation
};

// The worker for `binding` in the held slot: the loaded one when it serves the same model, else a
// new one, started after the old one was stopped (a failed start leaves the slot empty). Errors,
// at stage "local_model": the worker's code for a configuration or start that fails.
std::expected<inference::worker::GemmaWorkerOwner*, ChatTurnError> local_model_worker(
    TurnRuntime& runtime, LocalModelSlot& slot, const model_registry::LocalModelBinding& binding,
    const std::optional<std::string>& turn_id);

// Runs the completion under the local-model mutex. Errors, at stage "local_model": the worker's
// code for a schema that cannot be projected, a configuration or start that fails, or a failed
// completion (after the retries: "local_completion_input_too_large" on [system, user, assistant,
// ..., user] drops the oldest user message and the reply after it and tries again);
// "turn_runtime_unavailable" when the mutex is broken; "local_vision_model_unsupported" for
// images with a model that is not the built-in one.
std::expected<inference::contracts::LocalCompletionResponse, ChatTurnError>
complete_local_messages(TurnRuntime& runtime, LocalCompletionCall call);

// A product prompt outside chat turns (document answers, the briefing, the scheduling watchdog)
// on the built-in assistant model: sampling "precise", the prompt-cache scope "product:" and the
// request id, no turn id, cancelled by shut-down. Errors: the store's code and diagnostic at
// stage "local_model" when the model cannot be resolved; those of complete_local_messages.
std::expected<inference::contracts::LocalCompletionResponse, ChatTurnError>
complete_local_product(TurnRuntime& runtime, std::string request_id,
                       std::vector<inference::contracts::LocalChatMessage> messages,
                       context_capacity::LocalInferencePhase phase,
                       std::uint32_t max_output_tokens,
                       std::optional<std::uint32_t> context_limit_tokens,
                       std::optional<std::string> json_schema,
                       std::optional<std::string> schema_identifier);

}  // namespace vask::turns::runtime
