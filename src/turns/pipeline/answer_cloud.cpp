#include "turns/pipeline/answer_cloud.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "cloud_transport/response_stream_completion.hpp"
#include "data/store/providers/cloud_connection_store.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/secret_string.hpp"
#include "foundation/unicode_text.hpp"
#include "routing/contracts.hpp"
#include "turns/answers/cloud_answer_schema.hpp"
#include "turns/answers/content_model_receipts.hpp"
#include "turns/answers/direct_response_stream.hpp"
#include "turns/pipeline/cloud_call_errors.hpp"
#include "turns/runtime/active_turn_response.hpp"
#include "turns/runtime/content_messages.hpp"
#include "turns/runtime/session_turn_context.hpp"
#include "turns/runtime/vision_inputs.hpp"

namespace vask::turns::pipeline {
namespace {

using cloud_transport::CloudTransportErrorKind;
using foundation::Json;

constexpr std::string_view kPlainAnswerInstruction =
    "Return the model answer as natural language without internal protocol markers or "
    "reasoning traces.";
constexpr std::string_view kEnvelopeInstruction =
    "Put the complete natural-language answer, without reasoning traces, inside finalResponse in "
    "the required JSON envelope.";
constexpr std::string_view kAnswerOutputInstruction =
    "Return finalResponse first, containing the complete answer in the requested format. Then "
    "author 2 to 3 distinct, relevant followUpSuggestions in the user's language as concise "
    "next-turn prompts. These are natural consumer actions, never claims that tools ran. Do not "
    "expose internal capability identifiers, code, or parameter names.";
constexpr std::string_view kAnswerOutputPerspective =
    "Write followUpSuggestions in the user's language as direct user prompts, such as 'Explain "
    "that idea' or 'Compare alternatives', never the assistant's voice in any language. Explore "
    "subsequent topics; never defer the current request or ask permission to answer it. No "
    "internal identifiers, parameters, or code.";
// A cloud turn without an agent limit may write this many tokens, within its model's own limit.
constexpr std::uint32_t kCloudAnswerOutputTokens = 16384;

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
}

}  // namespace

ChatTurnError cloud_completion_error(const cloud_transport::CloudTransportError& error,
                                     bool turn_cancelled, std::string_view turn_id) {
  if (error.kind() == CloudTransportErrorKind::Cancelled && turn_cancelled) {
    return ChatTurnError::make("turn_cancelled", "execution", turn_id,
                               "the active turn was cancelled");
  }
  return cloud_transport_error(error, "turn_cloud_completion_failed", "cloud", turn_id);
}

std::string cloud_answer_contract(std::string_view contract) {
  // The contract is written by model_contract; text that does not read back is a defect.
  Json rewritten = Json::parse(contract);
  for (Json& instruction : rewritten.at("instructions")) {
    if (instruction == kPlainAnswerInstruction) instruction = kEnvelopeInstruction;
  }
  rewritten["answerOutput"] = {{"instruction", kAnswerOutputInstruction},
                               {"perspective", kAnswerOutputPerspective},
                               {"schema", answers::cloud_answer_schema()}};
  return foundation::write_compact_json(rewritten);
}

std::expected<SynthesizedAnswer, ChatTurnError> cloud_answer(
    const AnswerCall& call, const credentials::CredentialBackend* credentials) {
  const SubmitChatTurnRequest& request = call.request;
  const std::string& turn_id = request.turn_id;
  auto cloud = runtime::required_cloud_model(call.context.models, turn_id);
  if (!cloud) return std::unexpected(std::move(cloud.error()));
  if (credentials == nullptr) {
    return std::unexpected(
        cloud_credential_error(credentials::CredentialError::BackendUnavailable, "cloud", turn_id));
  }
  auto key = credentials::load_provider_api_key(*credentials, cloud->provider_id);
  if (!key) return std::unexpected(cloud_credential_error(key.error(), "cloud", turn_id));
  auto descriptor = data::store::cloud_connection_store::resolve_cloud_provider_for_model(
      call.store, cloud->provider_id, cloud->model_id);
  if (!descriptor) {
    return fail("turn_cloud_provider_unavailable", "cloud", turn_id,
                descriptor.error().code + ": " + descriptor.error().diagnostic);
  }
  const std::string contract = cloud_answer_contract(call.contract);
  auto images = runtime::verified_local_vision_inputs(call.store, call.context.attachments, turn_id);
  if (!images) return std::unexpected(std::move(images.error()));
  auto model = descriptor->model(cloud->model_id);
  if (!model) {
    return fail("turn_cloud_model_unavailable", "cloud", turn_id,
                provider_catalog::provider_catalog_error_message(model.error()));
  }

  const bool structured =
      call.planned.plan.output_kind == routing::TurnOutputKind::rendered_structured_text;
  cloud_transport::ProviderCompletionRequest completion;
  completion.images = provider_images(std::move(*images));
  completion.messages = provider_messages(runtime::cloud_messages_with_context_budget(
      contract, call.history, false, requested_context_limit(call.context).value_or(0)));
  completion.json_schema = answers::cloud_answer_schema();
  completion.max_output_tokens = std::min(
      (*model)->max_output_tokens, answer_output_budget(call.context, kCloudAnswerOutputTokens));
  completion.thinking_level = request.thinking_level;
  completion.budget_phase = structured
                                ? context_capacity::LocalInferencePhase::structured_text_synthesis
                                : context_capacity::LocalInferencePhase::answer_synthesis;

  const answers::ResolvedModels models{
      call.context.models.local_model_id,
      answers::ResolvedModels::Cloud{cloud->provider_id, cloud->model_id}};
  auto response = runtime::ActiveTurnResponse::start();
  const runtime::DeltaSink sink = response.ipc_delta_sink(
      call.runtime.event_emitter(), request.session_id, turn_id,
      answers::streaming_model_provenance(routing::ReasoningRoute::cloud, models));
  answers::DirectResponseJsonStream stream;
  cloud_transport::CompletionControls controls;
  controls.cancellation = call.control.cancellation();
  auto completed = cloud_transport::complete_provider_turn_streaming_with_descriptor(
      *descriptor, cloud->model_id, key->reveal(), completion, stream, sink, controls);
  if (!completed) {
    return std::unexpected(cloud_completion_error(
        completed.error(), call.control.cancellation().is_cancelled(), turn_id));
  }

  auto envelope = answers::parsed_model_json_value(completed->text);
  if (!envelope) {
    return fail("turn_cloud_answer_invalid", "cloud", turn_id,
                "the cloud answer is not a structured response");
  }
  std::vector<std::string> suggestions = answers::parse_follow_up_suggestions(completed->text);
  const auto final_response = envelope->is_object() ? envelope->find("finalResponse")
                                                    : envelope->end();
  if (final_response == envelope->end() || !final_response->is_string() ||
      foundation::trim_white_space(final_response->get_ref<const std::string&>()).empty()) {
    return fail("turn_cloud_answer_invalid", "cloud", turn_id,
                "the cloud answer has no final response");
  }
  std::string answer = final_response->get<std::string>();
  auto streamed = response.finish(answer, turn_id);
  if (!streamed) return std::unexpected(std::move(streamed.error()));
  runtime::record_response_stream_metrics(call.runtime, turn_id, "cloud",
                                          streamed->first_delta_latency_ms);

  Json receipt = answers::with_first_token_latency(foundation::write_json_value(*completed),
                                                   streamed->first_delta_latency_ms);
  ContentModelReceipt content;
  content.kind = ContentModelKind::cloud;
  content.provider_id = cloud->provider_id;
  content.model_id = cloud->model_id;
  content.receipt =
      answers::completion_receipt_chain(call.execution_receipts, std::move(receipt));
  return SynthesizedAnswer{std::move(answer), std::move(suggestions), std::move(content)};
}

}  // namespace vask::turns::pipeline
