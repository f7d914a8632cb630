#include "turns/pipeline/answer_local.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "foundation/json_writer.hpp"
#include "routing/contracts.hpp"
#include "turns/answers/content_model_receipts.hpp"
#include "turns/pipeline/pipeline_helpers.hpp"
#include "turns/pipeline/turn_context.hpp"
#include "turns/runtime/active_turn_response.hpp"
#include "turns/runtime/content_messages.hpp"
#include "turns/runtime/conversation_cache_session.hpp"
#include "turns/runtime/local_answer.hpp"
#include "turns/runtime/local_completion.hpp"
#include "turns/runtime/vision_inputs.hpp"

namespace vask::turns::pipeline {

std::expected<SynthesizedAnswer, ChatTurnError> local_answer(const AnswerCall& call,
                                                             const PipelineObserver& observer) {
  const SubmitChatTurnRequest& request = call.request;
  const TurnContext& context = call.context;
  const auto& budget = call.planned.local_budget;
  const bool structured =
      call.planned.plan.output_kind == routing::TurnOutputKind::rendered_structured_text;
  const std::uint32_t output_tokens = answer_output_budget(
      context, structured ? budget.structured_text_output_tokens : budget.answer_output_tokens);
  const std::uint32_t context_limit =
      clamp_token_limit(requested_context_limit(context), budget.context_tokens);
  auto images =
      runtime::verified_local_vision_inputs(call.store, context.attachments, request.turn_id);
  if (!images) return std::unexpected(std::move(images.error()));

  const answers::ResolvedModels models{context.models.local_model_id, std::nullopt};
  auto response = runtime::ActiveTurnResponse::start();
  auto on_delta = response.ipc_delta_sink(
      call.runtime.event_emitter(), request.session_id, request.turn_id,
      answers::streaming_model_provenance(routing::ReasoningRoute::local, models));
  std::expected<inference::contracts::LocalCompletionResponse, ChatTurnError> completed;
  if (!images->empty()) {
    runtime::LocalVisionAnswerCall vision;
    vision.binding = context.models.local_model;
    vision.request_id = request.turn_id;
    vision.contract = std::string(call.contract);
    vision.history.assign(call.history.begin(), call.history.end());
    vision.images = std::move(*images);
    vision.max_output_tokens = output_tokens;
    vision.context_limit_tokens = context_limit;
    vision.on_delta = std::move(on_delta);
    vision.turn_id = request.turn_id;
    vision.cancellation = call.control.cancellation();
    completed = runtime::complete_local_vision(call.runtime, std::move(vision));
  } else {
    auto cache = runtime::conversation_cache_session(call.store, request.session_id);
    if (!cache) return std::unexpected(std::move(cache.error()));
    runtime::LocalCompletionCall completion;
    completion.binding = context.models.local_model;
    completion.request_id = request.turn_id;
    completion.messages = runtime::local_messages(call.contract, call.history, context_limit,
                                                  output_tokens, structured);
    completion.phase = structured
                           ? context_capacity::LocalInferencePhase::structured_text_synthesis
                           : context_capacity::LocalInferencePhase::answer_synthesis;
    completion.max_output_tokens = output_tokens;
    completion.context_limit_tokens = context_limit;
    completion.sampling = inference::contracts::LocalCompletionSamplingProfile::natural;
    completion.on_delta = std::move(on_delta);
    completion.cache_scope = std::move(*cache);
    completion.turn_id = request.turn_id;
    completion.cancellation = call.control.cancellation();
    if (observer.local_answer_requested) observer.local_answer_requested(completion);
    completed = runtime::complete_local_messages(call.runtime, std::move(completion));
  }
  if (!completed) {
    return std::unexpected(model_call_failure(std::move(completed.error()),
                                              call.control.cancellation(), request.turn_id));
  }
  auto streamed = response.finish(completed->output_text, request.turn_id);
  if (!streamed) return std::unexpected(std::move(streamed.error()));
  runtime::record_response_stream_metrics(call.runtime, request.turn_id, "local",
                                          streamed->first_delta_latency_ms);
  foundation::Json receipt = answers::with_first_token_latency(
      foundation::write_json_value(completed->receipt), streamed->first_delta_latency_ms);
  ContentModelReceipt content;
  content.kind = ContentModelKind::local;
  content.model_id = context.models.local_model_id;
  content.receipt =
      answers::completion_receipt_chain(call.execution_receipts, std::move(receipt));
  return SynthesizedAnswer{std::move(completed->output_text), {}, std::move(content)};
}

}  // namespace vask::turns::pipeline
