#include "turns/pipeline/tool_proposal_attempt.hpp"

#include <algorithm>
#include <utility>

#include "cloud_transport/streaming_completion.hpp"
#include "data/store/providers/cloud_connection_store.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "turns/answers/synthesis_messages.hpp"
#include "turns/pipeline/cloud_call_errors.hpp"
#include "turns/pipeline/pipeline_helpers.hpp"
#include "turns/runtime/conversation_cache_session.hpp"
#include "turns/runtime/local_completion.hpp"
#include "turns/runtime/vision_inputs.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;
using inference::contracts::LocalVisionInput;

constexpr std::string_view kStage = "tool_proposal";

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
}

// The contract as read, its schema and its id.
struct ReadContract {
  Json value;
  Json output_schema;
  std::string id;
};

std::expected<ReadContract, ChatTurnError> read_contract(std::string_view text,
                                                         std::string_view turn_id) {
  auto value = foundation::read_json(text);
  if (!value) return fail("turn_tool_contract_invalid", kStage, turn_id, value.error().message);
  if (!value->is_object() || !value->contains("outputSchema")) {
    return fail("turn_tool_contract_invalid", kStage, turn_id,
                "the tool proposal contract has no output schema");
  }
  ReadContract contract{.value = std::move(*value), .output_schema = {}, .id = {}};
  contract.output_schema = contract.value["outputSchema"];
  const auto id = contract.value.find("contract");
  contract.id = id != contract.value.end() && id->is_string()
                    ? id->get<std::string>()
                    : std::string(kDefaultAttemptContract);
  return contract;
}

}  // namespace

std::expected<ToolProposalAttemptReply, ChatTurnError>
TurnContentModelAttempts::complete_tool_proposal_attempt(ToolProposalAttempt attempt) {
  auto cache = runtime::conversation_cache_session(turn_.store, turn_.session_id);
  if (!cache) return std::unexpected(std::move(cache.error()));
  auto images = runtime::verified_local_vision_inputs(turn_.store, turn_.attachments,
                                                      turn_.turn_id);
  if (!images) return std::unexpected(std::move(images.error()));
  attempt.on_delta = {};
  return complete_tool_proposal_attempt_streaming(std::move(attempt), std::move(*cache),
                                                  std::move(*images));
}

std::expected<ToolProposalAttemptReply, ChatTurnError>
TurnContentModelAttempts::complete_tool_proposal_attempt_streaming(
    ToolProposalAttempt attempt, std::optional<std::string> cache_scope,
    std::vector<LocalVisionInput> images) {
  const std::string& turn_id = turn_.turn_id;
  auto contract = read_contract(attempt.contract, turn_id);
  if (!contract) return std::unexpected(std::move(contract.error()));
  if (attempt.target != routing::ContentModelTarget::active_on_device &&
      attempt.target != routing::ContentModelTarget::configured_cloud) {
    return fail("turn_tool_arguments_require_content_model", kStage, turn_id,
                "typed tool arguments require the accepted content model");
  }

  if (attempt.target == routing::ContentModelTarget::active_on_device) {
    Json shown = contract->value;
    // A work plan reads its format description; the schema still constrains decoding.
    if (contract->id == kModelWorkPlanContract && shown.contains("outputFormat")) {
      shown.erase("outputSchema");
    }
    runtime::LocalCompletionCall call;
    call.binding = turn_.models.local_model;
    call.request_id = std::move(attempt.label);
    call.messages = answers::task_synthesis_messages(foundation::write_compact_json(shown),
                                                     attempt.task);
    call.phase = attempt.stage;
    call.max_output_tokens = attempt.output_token_limit;
    call.context_limit_tokens = attempt.context_limit;
    call.sampling = contract->id == kStructureRepairContract
                        ? inference::contracts::LocalCompletionSamplingProfile::natural
                        : inference::contracts::LocalCompletionSamplingProfile::precise;
    call.json_schema = foundation::write_compact_json(contract->output_schema);
    call.schema_identifier = contract->id;
    call.on_delta = std::move(attempt.on_delta);
    call.cache_scope = std::move(cache_scope);
    call.turn_id = turn_id;
    call.images = std::move(images);
    call.cancellation = turn_.cancellation;
    auto completed = runtime::complete_local_messages(turn_.runtime, std::move(call));
    if (!completed) {
      return std::unexpected(
          model_call_failure(std::move(completed.error()), turn_.cancellation, turn_id));
    }
    return ToolProposalAttemptReply{std::move(completed->output_text),
                                    foundation::write_json_value(completed->receipt)};
  }

  if (!turn_.models.cloud_model) {
    return fail("turn_cloud_not_configured", "preflight", turn_id,
                "the accepted cloud route has no exact configured provider and model");
  }
  const runtime::ExactCloudModel& cloud = *turn_.models.cloud_model;
  if (!turn_.credentials) {
    return std::unexpected(
        cloud_credential_error(credentials::CredentialError::BackendUnavailable, kStage, turn_id));
  }
  // The key lives in wiped memory and is dropped on every path out of this call.
  auto key = credentials::load_provider_api_key(*turn_.credentials, cloud.provider_id);
  if (!key) return std::unexpected(cloud_credential_error(key.error(), kStage, turn_id));
  auto provider = data::store::cloud_connection_store::resolve_cloud_provider_for_model(
      turn_.store, cloud.provider_id, cloud.model_id);
  if (!provider) {
    return fail("turn_cloud_provider_unavailable", kStage, turn_id,
                provider.error().code + ": " + provider.error().diagnostic);
  }
  auto model = provider->model(cloud.model_id);
  if (!model) {
    return fail("turn_cloud_model_unavailable", kStage, turn_id,
                "model identifier is not available for this provider");
  }
  cloud_transport::ProviderCompletionRequest request;
  request.images = provider_images(std::move(images));
  request.messages =
      provider_messages(answers::task_synthesis_messages(attempt.contract, attempt.task));
  if (attempt.structured_output) request.json_schema = contract->output_schema;
  request.max_output_tokens = std::min((*model)->max_output_tokens, attempt.output_token_limit);
  request.budget_phase = attempt.stage;
  cloud_transport::CompletionControls controls;
  controls.cancellation = turn_.cancellation;
  auto completed = cloud_transport::complete_provider_turn_streaming_with_descriptor(
      *provider, cloud.model_id, key->reveal(), request, attempt.on_delta, controls);
  if (!completed) {
    return std::unexpected(model_call_failure(
        cloud_transport_error(completed.error(), "turn_cloud_tool_proposal_failed", kStage,
                              turn_id),
        turn_.cancellation, turn_id));
  }
  std::string text = completed->text;
  return ToolProposalAttemptReply{std::move(text), foundation::write_json_value(*completed)};
}

}  // namespace vask::turns::pipeline
