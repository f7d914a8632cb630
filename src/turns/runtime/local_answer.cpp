#include "turns/runtime/local_answer.hpp"

#include <algorithm>
#include <utility>

#include "context_capacity/local_context_capacity.hpp"
#include "turns/runtime/content_messages.hpp"
#include "turns/runtime/local_completion.hpp"

namespace vask::turns::runtime {

using inference::contracts::LocalCompletionResponse;
using inference::contracts::LocalCompletionSamplingProfile;

std::uint32_t local_context_tokens(std::uint32_t budget_tokens) {
  return std::clamp(budget_tokens, context_capacity::kContentModelContextFloorTokens,
                    context_capacity::kBackendMaxContextTokens);
}

LocalAnswerLimits local_answer_limits(const system_hardware::SystemHardwareProfile& profile) {
  return {local_context_tokens(profile.local_budgets.context_tokens),
          profile.local_budgets.tool_output_tokens};
}

std::expected<LocalCompletionResponse, ChatTurnError> complete_local(TurnRuntime& runtime,
                                                                     LocalAnswerCall call) {
  const LocalAnswerLimits limits =
      local_answer_limits(system_hardware::collect_system_hardware_profile());
  LocalCompletionCall completion;
  completion.binding = std::move(call.binding);
  completion.request_id = std::move(call.request_id);
  completion.messages = local_messages(call.contract, call.history, limits.context_limit_tokens,
                                       limits.max_output_tokens, false);
  completion.phase = context_capacity::LocalInferencePhase::product_synthesis;
  completion.max_output_tokens = limits.max_output_tokens;
  completion.context_limit_tokens = limits.context_limit_tokens;
  completion.sampling = LocalCompletionSamplingProfile::natural;
  completion.cache_scope = std::move(call.cache_scope);
  completion.turn_id = std::move(call.turn_id);
  completion.cancellation = std::move(call.cancellation);
  return complete_local_messages(runtime, std::move(completion));
}

std::expected<LocalCompletionResponse, ChatTurnError> complete_local_vision(
    TurnRuntime& runtime, LocalVisionAnswerCall call) {
  auto slot = runtime.local_model().lock();
  if (!slot) {
    return std::unexpected(ChatTurnError::make("turn_runtime_unavailable", "local_model",
                                               call.turn_id,
                                               "local_model runtime lock is unavailable"));
  }
  if (!call.binding.built_in) {
    return std::unexpected(ChatTurnError::make(
        "local_vision_model_unsupported", "local_model", call.turn_id,
        "the selected local model has no verified vision projector"));
  }
  auto worker = local_model_worker(runtime, **slot, call.binding, call.turn_id);
  if (!worker) return std::unexpected(std::move(worker.error()));

  inference::contracts::LocalVisionCompletionRequest request;
  request.completion.request_id = call.request_id;
  request.completion.messages = local_messages(call.contract, call.history,
                                               call.context_limit_tokens, call.max_output_tokens,
                                               false);
  request.completion.max_output_tokens = call.max_output_tokens;
  request.completion.context_limit_tokens = call.context_limit_tokens;
  request.completion.sampling_profile = LocalCompletionSamplingProfile::natural;
  request.completion.budget_phase = context_capacity::LocalInferencePhase::vision_synthesis;
  request.images = std::move(call.images);
  auto response = (*worker)->complete_vision_streaming(request, std::move(call.on_delta),
                                                       call.cancellation.stop_token());
  if (!response) {
    return std::unexpected(ChatTurnError::make(response.error().code(), "local_model",
                                               call.turn_id, response.error().message()));
  }
  return std::move(*response);
}

}  // namespace vask::turns::runtime
