#include "turns/runtime/local_completion.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include "data/store/local_models/local_model_store.hpp"
#include "foundation/digest.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "inference/structured_output.hpp"
#include "inference/worker_owner.hpp"
#include "turns/data_error.hpp"
#include "turns/runtime/turn_closing.hpp"

namespace vask::turns::runtime {
namespace {

using inference::contracts::LocalChatRole;
using inference::contracts::LocalCompletionRequest;
using inference::contracts::LocalCompletionResponse;
using inference::worker::GemmaWorkerError;
using inference::worker::WorkerErrorKind;
using launch::ActivityLogger;
using launch::ActivityLogLevel;

constexpr std::string_view kComponent = "turns.runtime";
constexpr std::string_view kStage = "local_model";

ChatTurnError worker_failure(const GemmaWorkerError& error,
                             const std::optional<std::string>& turn_id) {
  return ChatTurnError::make(error.code(), kStage, turn_id, error.message());
}

foundation::Json base_fields(const LocalCompletionCall& call) {
  foundation::Json fields = foundation::Json::object();
  fields["phase"] = std::string(foundation::enum_text(call.phase));
  fields["requestDigest"] = foundation::sha256_hex(call.request_id);
  return fields;
}

// [system, user, assistant, ..., user]: the shape a too-large conversation is shortened from.
bool can_shorten(const std::vector<inference::contracts::LocalChatMessage>& messages) {
  return messages.size() >= 4 && messages[0].role == LocalChatRole::system &&
         messages[1].role == LocalChatRole::user && messages[2].role == LocalChatRole::assistant &&
         messages.back().role == LocalChatRole::user;
}

std::optional<std::string> structured_output_diagnostic(const GemmaWorkerError& error) {
  switch (error.kind()) {
    case WorkerErrorKind::structured_output_incompatible:
    case WorkerErrorKind::schema_conversion_failed:
    case WorkerErrorKind::grammar_initialization_failed:
    case WorkerErrorKind::structured_output_terminated: return error.detail();
    default: return std::nullopt;
  }
}

void record_completed(const TurnRuntime& runtime, const LocalCompletionCall& call,
                      std::uint64_t elapsed_ms, const LocalCompletionResponse& response) {
  const auto& receipt = response.receipt;
  foundation::Json fields = base_fields(call);
  fields["elapsedMs"] = elapsed_ms;
  fields["inferenceElapsedMs"] = receipt.elapsed_ms;
  fields["promptCache"] = receipt.prompt_cache
                              ? foundation::write_json_value(*receipt.prompt_cache)
                              : foundation::Json();
  fields["cacheReuseUnits"] = receipt.prompt_cache
                                  ? foundation::Json(receipt.prompt_cache->reused_tokens)
                                  : foundation::Json();
  fields["cacheEvaluatedUnits"] = receipt.prompt_cache
                                      ? foundation::Json(receipt.prompt_cache->evaluated_tokens)
                                      : foundation::Json();
  fields["stopReason"] = std::string(foundation::enum_text(receipt.stop_reason));
  fields["structuredOutput"] = receipt.structured_output
                                   ? foundation::write_json_value(*receipt.structured_output)
                                   : foundation::Json();
  fields["capacityLedger"] =
      receipt.token_budget ? receipt.token_budget->privacy_safe_activity_fields()
                           : foundation::Json();
  ActivityLogger::record_best_effort(runtime.activity_logger(), ActivityLogLevel::debug,
                                     kComponent, "turn.local_completion.completed", fields);
}

void record_failed(const TurnRuntime& runtime, const LocalCompletionCall& call,
                   std::uint64_t elapsed_ms, const GemmaWorkerError& error) {
  foundation::Json fields = base_fields(call);
  fields["elapsedMs"] = elapsed_ms;
  fields["code"] = error.code();
  const auto diagnostic = structured_output_diagnostic(error);
  fields["structuredOutputDiagnostic"] = diagnostic ? foundation::Json(*diagnostic)
                                                    : foundation::Json();
  fields["structuredOutputTermination"] =
      error.structured_output_termination_fields().value_or(foundation::Json());
  fields["capacityLedger"] =
      error.kind() == WorkerErrorKind::input_too_large && error.budget()
          ? error.budget()->privacy_safe_activity_fields()
          : foundation::Json();
  ActivityLogger::record_best_effort(runtime.activity_logger(), ActivityLogLevel::debug,
                                     kComponent, "turn.local_completion.failed", fields);
}

// The name the user registered the model under, which decides its prompt format; the model id
// when the listing cannot be read.
std::string registered_display_name(const TurnRuntime& runtime, const std::string& model_id) {
  auto listed = data::store::local_model_store::list_local_models(runtime.store());
  if (listed) {
    for (const auto& model : *listed) {
      if (model.model_id == model_id) return model.display_name;
    }
  }
  return model_id;
}

}  // namespace

std::expected<inference::worker::GemmaWorkerOwner*, ChatTurnError> local_model_worker(
    TurnRuntime& runtime, LocalModelSlot& slot, const model_registry::LocalModelBinding& binding,
    const std::optional<std::string>& turn_id) {
  const LocalModelWorkerIdentity wanted = LocalModelWorkerIdentity::from(binding);
  if (slot && slot->identity == wanted) return slot->worker.get();
  slot.reset();
  auto config = runtime.built_in_model_config();
  if (!binding.built_in) {
    auto registered = inference::worker::GemmaWorkerConfig::for_registered_model(
        binding, registered_display_name(runtime, binding.model_id));
    if (!registered) return std::unexpected(worker_failure(registered.error(), turn_id));
    config = std::move(*registered);
  }
  auto worker = std::make_unique<inference::worker::GemmaWorkerOwner>(std::move(config),
                                                                      runtime.worker_log());
  if (auto started = worker->start(); !started) {
    return std::unexpected(worker_failure(started.error(), turn_id));
  }
  slot = LoadedLocalModel{std::move(worker), wanted};
  return slot->worker.get();
}

std::expected<LocalCompletionResponse, ChatTurnError> complete_local_messages(
    TurnRuntime& runtime, LocalCompletionCall call) {
  const auto started = std::chrono::steady_clock::now();
  std::optional<inference::worker::GrammarProjectionSchema> projection;
  if (call.json_schema) {
    auto projected = inference::worker::project_json_schema_for_local_grammar(*call.json_schema);
    if (!projected) return std::unexpected(worker_failure(projected.error(), call.turn_id));
    projection = std::move(*projected);
  }
  foundation::Json started_fields = base_fields(call);
  started_fields["maxOutputTokens"] = call.max_output_tokens;
  ActivityLogger::record_best_effort(runtime.activity_logger(), ActivityLogLevel::debug,
                                     kComponent, "turn.local_completion.started", started_fields);

  auto slot = runtime.local_model().lock();
  if (!slot) {
    return std::unexpected(ChatTurnError::make("turn_runtime_unavailable", kStage, call.turn_id,
                                               "local_model runtime lock is unavailable"));
  }
  if (!call.images.empty() && !call.binding.built_in) {
    return std::unexpected(ChatTurnError::make(
        "local_vision_model_unsupported", kStage, call.turn_id,
        "the selected local model has no verified vision projector"));
  }
  auto worker = local_model_worker(runtime, **slot, call.binding, call.turn_id);
  if (!worker) return std::unexpected(std::move(worker.error()));

  const inference::worker::DeltaCallback on_delta =
      call.on_delta ? call.on_delta : [](std::string_view) {};
  LocalCompletionRequest request;
  request.request_id = call.request_id;
  if (projection) {
    request.json_schema = projection->projected_schema;
    request.authoritative_json_schema_sha256 = projection->authoritative_schema_sha256;
    request.schema_identifier = call.schema_identifier;
    request.grammar_projection = projection->diagnostics();
  }
  request.max_output_tokens = call.max_output_tokens;
  request.context_limit_tokens = call.context_limit_tokens;
  request.sampling_profile = call.sampling;
  request.budget_phase = call.phase;
  const std::stop_token stop = call.cancellation.stop_token();

  for (;;) {
    request.messages = call.messages;
    auto response =
        call.images.empty()
            ? (*worker)->complete_streaming_scoped(request, call.cache_scope, on_delta, stop)
            : (*worker)->complete_vision_streaming({request, call.images}, on_delta, stop);
    if (!response && response.error().kind() == WorkerErrorKind::input_too_large &&
        can_shorten(call.messages)) {
      call.messages.erase(call.messages.begin() + 1, call.messages.begin() + 3);
      continue;
    }
    const std::uint64_t elapsed = elapsed_ms_since(started);
    if (!response) {
      record_failed(runtime, call, elapsed, response.error());
      return std::unexpected(worker_failure(response.error(), call.turn_id));
    }
    record_completed(runtime, call, elapsed, *response);
    return std::move(*response);
  }
}

std::expected<LocalCompletionResponse, ChatTurnError> complete_local_product(
    TurnRuntime& runtime, std::string request_id,
    std::vector<inference::contracts::LocalChatMessage> messages,
    context_capacity::LocalInferencePhase phase, std::uint32_t max_output_tokens,
    std::optional<std::uint32_t> context_limit_tokens, std::optional<std::string> json_schema,
    std::optional<std::string> schema_identifier) {
  auto binding = data::store::local_model_store::resolve_local_model(
      runtime.store(), model_registry::kBuiltInModelId);
  if (!binding) return std::unexpected(data_error(binding.error(), kStage, std::nullopt));
  LocalCompletionCall call;
  call.binding = std::move(*binding);
  call.cache_scope = "product:" + request_id;
  call.request_id = std::move(request_id);
  call.messages = std::move(messages);
  call.phase = phase;
  call.max_output_tokens = max_output_tokens;
  call.context_limit_tokens = context_limit_tokens;
  call.sampling = inference::contracts::LocalCompletionSamplingProfile::precise;
  call.json_schema = std::move(json_schema);
  call.schema_identifier = std::move(schema_identifier);
  call.cancellation = runtime.product_cancellation();
  return complete_local_messages(runtime, std::move(call));
}

}  // namespace vask::turns::runtime
