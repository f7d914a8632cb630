// A chat turn's answer on the on-device content model, from an answer contract and the chat's
// history: as text within this machine's context and output budgets, or with verified images on
// the built-in model.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/chat_records.hpp"
#include "foundation/cancellation.hpp"
#include "inference/contracts/completion_receipt.hpp"
#include "inference/contracts/completion_request.hpp"
#include "inference/worker_types.hpp"
#include "model_registry/local_model_records.hpp"
#include "system_hardware/system_hardware_profile.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::runtime {

struct LocalAnswerLimits {
  std::uint32_t context_limit_tokens = 0;
  std::uint32_t max_output_tokens = 0;
};

// The context every on-device content-model call of a turn may use: the machine's context budget
// raised to the content model's floor (which the worker starts with at least) and capped at
// 32768. One rule for the selection, the tool loop and the answer, so that a contract sized for
// the first call fits the later ones.
std::uint32_t local_context_tokens(std::uint32_t budget_tokens);

// local_context_tokens of the machine's context budget, and its tool output budget.
LocalAnswerLimits local_answer_limits(const system_hardware::SystemHardwareProfile& profile);

struct LocalAnswerCall {
  model_registry::LocalModelBinding binding;
  std::string request_id;
  std::string contract;
  std::vector<data::ChatMessageRecord> history;
  std::optional<std::string> cache_scope;
  std::optional<std::string> turn_id;
  foundation::CancellationToken cancellation;
};

// The answer within the limits of this machine's hardware profile (read on every call), as
// complete_local_messages runs it: phase "product_synthesis", sampling "natural", no schema, no
// streaming. Errors: those of complete_local_messages.
std::expected<inference::contracts::LocalCompletionResponse, ChatTurnError> complete_local(
    TurnRuntime& runtime, LocalAnswerCall call);

struct LocalVisionAnswerCall {
  model_registry::LocalModelBinding binding;
  std::string request_id;
  std::string contract;
  std::vector<data::ChatMessageRecord> history;
  std::vector<inference::contracts::LocalVisionInput> images;  // verified_local_vision_inputs
  std::uint32_t max_output_tokens = 0;
  std::optional<std::uint32_t> context_limit_tokens;  // the history is budgeted by 32768 when absent
  inference::worker::DeltaCallback on_delta;          // required
  std::optional<std::string> turn_id;
  foundation::CancellationToken cancellation;
};

// The answer with its images on the built-in model, under the local-model mutex: sampling
// "natural", phase "vision_synthesis", no prompt cache, no retry, no activity records. Errors, at
// stage "local_model": "turn_runtime_unavailable" when the mutex is broken,
// "local_vision_model_unsupported" for another model (no worker is touched), the worker's code
// for a start or completion that fails.
std::expected<inference::contracts::LocalCompletionResponse, ChatTurnError> complete_local_vision(
    TurnRuntime& runtime, LocalVisionAnswerCall call);

}  // namespace vask::turns::runtime
