#include "turns/pipeline/turn_selection_model.hpp"

#include <utility>

#include "cloud_transport/streaming_completion.hpp"
#include "data/store/providers/cloud_connection_store.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "turns/answers/content_model_receipts.hpp"
#include "turns/answers/synthesis_messages.hpp"
#include "turns/pipeline/cloud_call_errors.hpp"
#include "turns/pipeline/pipeline_helpers.hpp"
#include "turns/runtime/conversation_cache_session.hpp"
#include "turns/runtime/local_completion.hpp"
#include "turns/runtime/submit_serialized.hpp"
#include "turns/runtime/vision_inputs.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;
using routing::ContentModelTarget;

constexpr std::string_view kToolProposal = "tool_proposal";

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
}

// The contract as the on-device model reads it.
std::string local_contract_text(const std::string& contract) {
  auto value = foundation::read_json(contract);
  if (!value || !value->is_object() || !value->contains("outputFormat")) return contract;
  value->erase("outputSchema");
  return foundation::write_compact_json(*value);
}

}  // namespace

std::vector<inference::contracts::LocalChatMessage> local_selection_messages(
    const selection::SelectionModelCall& call) {
  return answers::task_synthesis_messages(local_contract_text(call.contract), call.task_text);
}

std::expected<CloudSelectionEndpoint, ChatTurnError> stored_cloud_selection_endpoint(
    const data::store::DataStore& store, const credentials::CredentialBackend* credentials,
    const runtime::SessionTurnContext& models, std::string_view turn_id) {
  auto cloud = runtime::required_cloud_model(models, turn_id);
  if (!cloud) return std::unexpected(std::move(cloud.error()));
  auto key = credentials != nullptr
                 ? credentials::load_provider_api_key(*credentials, cloud->provider_id)
                 : std::unexpected(credentials::CredentialError::BackendUnavailable);
  if (!key) return std::unexpected(cloud_credential_error(key.error(), kToolProposal, turn_id));
  auto descriptor = data::store::cloud_connection_store::resolve_cloud_provider_for_model(
      store, cloud->provider_id, cloud->model_id);
  if (!descriptor) {
    return fail("turn_cloud_provider_unavailable", kToolProposal, turn_id,
                descriptor.error().code + ": " + descriptor.error().diagnostic);
  }
  return CloudSelectionEndpoint{std::move(*descriptor), cloud->model_id, std::move(*key)};
}

std::expected<selection::SelectionModelAnswer, ChatTurnError> complete_cloud_selection(
    const CloudSelectionEndpoint& endpoint, const selection::SelectionModelCall& call,
    std::vector<inference::contracts::LocalVisionInput> images,
    const foundation::CancellationToken& cancellation) {
  auto model = endpoint.descriptor.model(endpoint.model_id);
  if (!model) {
    return fail("turn_cloud_model_unavailable", kToolProposal, call.turn_id,
                "model identifier is not available for this provider");
  }
  cloud_transport::ProviderCompletionRequest request;
  request.images = provider_images(std::move(images));
  request.messages =
      provider_messages(answers::task_synthesis_messages(call.contract, call.task_text));
  request.json_schema = call.output_schema;
  request.max_output_tokens = (*model)->max_output_tokens > 0
                                  ? std::min((*model)->max_output_tokens, call.max_output_tokens)
                                  : call.max_output_tokens;
  request.thinking_level = call.thinking_level;
  request.budget_phase = context_capacity::LocalInferencePhase::capability_selection;
  cloud_transport::CompletionControls controls;
  controls.cancellation = cancellation;
  auto receipt = cloud_transport::complete_provider_turn_streaming_with_descriptor(
      endpoint.descriptor, endpoint.model_id, endpoint.api_key.reveal(), request, call.on_output,
      controls);
  if (!receipt) {
    return std::unexpected(model_call_failure(
        cloud_transport_error(receipt.error(), "turn_cloud_tool_proposal_failed", kToolProposal,
                              call.turn_id),
        cancellation, call.turn_id));
  }
  std::string text = receipt->text;
  return selection::SelectionModelAnswer{std::move(text), foundation::write_json_value(*receipt)};
}

TurnSelectionModel::TurnSelectionModel(runtime::TurnRuntime& runtime,
                                       const data::store::DataStore& store,
                                       const SubmitChatTurnRequest& request,
                                       const TurnContext& context,
                                       foundation::CancellationToken cancellation,
                                       CloudEndpointResolver cloud_endpoint,
                                       std::function<void(const runtime::LocalCompletionCall&)>
                                           local_requested)
    : runtime_(runtime),
      store_(store),
      request_(request),
      context_(context),
      cancellation_(std::move(cancellation)),
      cloud_endpoint_(std::move(cloud_endpoint)),
      local_requested_(std::move(local_requested)),
      response_(runtime::ActiveTurnResponse::start()) {}

std::expected<selection::SelectionModelAnswer, ChatTurnError> TurnSelectionModel::complete(
    const selection::SelectionModelCall& call) {
  cloud_route_ = call.target == ContentModelTarget::configured_cloud;
  answers::ResolvedModels models{context_.models.local_model_id, std::nullopt};
  if (context_.models.cloud_model) {
    models.cloud = answers::ResolvedModels::Cloud{context_.models.cloud_model->provider_id,
                                                   context_.models.cloud_model->model_id};
  }
  sink_ = response_.ipc_delta_sink(
      runtime_.event_emitter(), request_.session_id, request_.turn_id,
      answers::streaming_model_provenance(
          cloud_route_ ? routing::ReasoningRoute::cloud : routing::ReasoningRoute::local,
          models));
  auto images = runtime::verified_local_vision_inputs(store_, context_.attachments, call.turn_id);
  if (!images) return std::unexpected(std::move(images.error()));
  if (!cloud_route_) return complete_local(call, std::move(*images));
  if (!cloud_endpoint_) {
    return fail(runtime::kTurnPipelineUnavailable, kToolProposal, call.turn_id,
                "cloud capability selection is not available in this build");
  }
  auto endpoint = cloud_endpoint_(call.turn_id);
  if (!endpoint) return std::unexpected(std::move(endpoint.error()));
  return complete_cloud_selection(*endpoint, call, std::move(*images), cancellation_);
}

std::expected<selection::SelectionModelAnswer, ChatTurnError> TurnSelectionModel::complete_local(
    const selection::SelectionModelCall& call,
    std::vector<inference::contracts::LocalVisionInput> images) {
  auto cache = runtime::conversation_cache_session(store_, request_.session_id);
  if (!cache) return std::unexpected(std::move(cache.error()));
  runtime::LocalCompletionCall local;
  local.binding = context_.models.local_model;
  local.request_id = call.request_id;
  local.messages = local_selection_messages(call);
  local.phase = context_capacity::LocalInferencePhase::capability_selection;
  local.max_output_tokens = call.max_output_tokens;
  local.context_limit_tokens = call.context_tokens;
  local.sampling = inference::contracts::LocalCompletionSamplingProfile::precise;
  local.json_schema = foundation::write_compact_json(call.output_schema);
  const auto contract_id = foundation::read_json(call.contract);
  if (contract_id && contract_id->is_object() && contract_id->contains("contract")) {
    local.schema_identifier = (*contract_id)["contract"].get<std::string>();
  }
  if (call.on_output) {
    local.on_delta = [on_output = call.on_output](std::string_view chunk) { on_output(chunk); };
  }
  local.cache_scope = std::move(*cache);
  local.turn_id = call.turn_id;
  local.images = std::move(images);
  local.cancellation = cancellation_;
  if (local_requested_) local_requested_(local);
  auto completed = runtime::complete_local_messages(runtime_, std::move(local));
  if (!completed) {
    return std::unexpected(
        model_call_failure(std::move(completed.error()), cancellation_, call.turn_id));
  }
  return selection::SelectionModelAnswer{std::move(completed->output_text),
                                         foundation::write_json_value(completed->receipt)};
}

void TurnSelectionModel::stream_answer(std::string_view piece) {
  if (sink_) sink_(piece);
}

std::expected<std::optional<std::uint64_t>, ChatTurnError> TurnSelectionModel::finish_answer(
    std::string_view final_response) {
  auto streamed = response_.finish(final_response, request_.turn_id);
  if (!streamed) return std::unexpected(std::move(streamed.error()));
  runtime::record_response_stream_metrics(runtime_, request_.turn_id,
                                          cloud_route_ ? "cloud" : "local",
                                          streamed->first_delta_latency_ms);
  return streamed->first_delta_latency_ms;
}

}  // namespace vask::turns::pipeline
