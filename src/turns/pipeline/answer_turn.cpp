#include "turns/pipeline/answer_turn.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/store/conversation/conversation_messages.hpp"
#include "data/store/conversation/conversation_usage_ledger.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "routing/execution_context.hpp"
#include "turns/answers/completed_turn_facts.hpp"
#include "turns/answers/content_model_receipts.hpp"
#include "turns/answers/evidence_projections.hpp"
#include "turns/answers/model_contract.hpp"
#include "turns/answers/response_sanitising.hpp"
#include "turns/data_error.hpp"
#include "turns/persisted_turn_evidence.hpp"
#include "turns/pipeline/pipeline_helpers.hpp"
#include "turns/pipeline/tool_stage.hpp"
#include "turns/runtime/active_turn_response.hpp"
#include "turns/runtime/content_messages.hpp"
#include "turns/runtime/conversation_cache_session.hpp"
#include "turns/runtime/local_completion.hpp"
#include "turns/runtime/submit_serialized.hpp"
#include "turns/runtime/turn_identifiers.hpp"
#include "turns/runtime/turn_persistence.hpp"
#include "turns/selection/request_facts.hpp"

namespace vask::turns::pipeline {
namespace {

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
}

std::expected<void, ChatTurnError> ensure_running(const ActiveTurnControl& control,
                                                  std::string_view turn_id) {
  if (!control.cancellation().is_cancelled()) return {};
  return fail("turn_cancelled", "execution", turn_id, "the active turn was cancelled");
}

// The content model's answer: its text and its receipt.
struct ModelAnswer {
  std::string text;
  ContentModelReceipt receipt;
};

// The streamed on-device answer: the turn id as request id, natural sampling, the session's
// prompt cache, and every delta sent to the main window.
std::expected<ModelAnswer, ChatTurnError> local_answer(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const SubmitChatTurnRequest& request, const TurnContext& context, const PlannedTurn& planned,
    std::string_view contract, std::span<const data::ChatMessageRecord> history,
    const ActiveTurnControl& control) {
  const auto& budget = planned.local_budget;
  const bool structured =
      planned.plan.output_kind == routing::TurnOutputKind::rendered_structured_text;
  const std::uint32_t output_tokens =
      structured ? budget.structured_text_output_tokens : budget.answer_output_tokens;
  const std::uint32_t context_limit =
      clamp_token_limit(context.session.context_limit_tokens, budget.context_tokens);
  auto cache = runtime::conversation_cache_session(store, request.session_id);
  if (!cache) return std::unexpected(std::move(cache.error()));

  const answers::ResolvedModels models{context.models.local_model_id, std::nullopt};
  auto response = runtime::ActiveTurnResponse::start();
  runtime::LocalCompletionCall call;
  call.binding = context.models.local_model;
  call.request_id = request.turn_id;
  call.messages =
      runtime::local_messages(contract, history, context_limit, output_tokens, structured);
  call.phase = structured ? context_capacity::LocalInferencePhase::structured_text_synthesis
                          : context_capacity::LocalInferencePhase::answer_synthesis;
  call.max_output_tokens = output_tokens;
  call.context_limit_tokens = context_limit;
  call.sampling = inference::contracts::LocalCompletionSamplingProfile::natural;
  call.on_delta = response.ipc_delta_sink(
      runtime.event_emitter(), request.session_id, request.turn_id,
      answers::streaming_model_provenance(routing::ReasoningRoute::local, models));
  call.cache_scope = std::move(*cache);
  call.turn_id = request.turn_id;
  call.cancellation = control.cancellation();
  auto completed = runtime::complete_local_messages(runtime, std::move(call));
  if (!completed) return std::unexpected(std::move(completed.error()));
  auto streamed = response.finish(completed->output_text, request.turn_id);
  if (!streamed) return std::unexpected(std::move(streamed.error()));
  runtime::record_response_stream_metrics(runtime, request.turn_id, "local",
                                          streamed->first_delta_latency_ms);
  foundation::Json receipt = answers::with_first_token_latency(
      foundation::write_json_value(completed->receipt), streamed->first_delta_latency_ms);
  ContentModelReceipt content;
  content.kind = ContentModelKind::local;
  content.model_id = context.models.local_model_id;
  content.receipt = answers::completion_receipt_chain(planned.start.planning_receipt, std::move(receipt));
  return ModelAnswer{std::move(completed->output_text), std::move(content)};
}

// The evidence as it reads back from its canonical JSON text.
std::expected<PersistedTurnEvidence, ChatTurnError> canonical_evidence(
    const PersistedTurnEvidence& evidence, std::string_view turn_id) {
  auto json = foundation::read_json(foundation::canonical_json_string(to_json_value(evidence)));
  if (!json) {
    return fail("turn_receipt_serialization_failed", "persistence", turn_id, json.error().message);
  }
  auto read = read_persisted_turn_evidence(*json);
  if (!read) {
    return fail("turn_receipt_serialization_failed", "persistence", turn_id, read.error().message);
  }
  return std::move(*read);
}

}  // namespace

std::expected<ChatTurnResult, ChatTurnError> answer_turn(runtime::TurnRuntime& runtime,
                                                         const data::store::DataStore& store,
                                                         const SubmitChatTurnRequest& request,
                                                         const TurnContext& context,
                                                         PlannedTurn planned,
                                                         const ActiveTurnControl& control) {
  const std::string& turn_id = request.turn_id;
  if (planned.routed.target != routing::RoutingTarget::active_on_device) {
    return fail(runtime::kTurnPipelineUnavailable, "execution", turn_id,
                "this turn's route is not available in this build");
  }
  auto plan_digest = planned.plan.digest();
  if (!plan_digest) {
    return fail("turn_plan_digest_failed", "routing", turn_id, plan_digest.error().message);
  }
  auto execution = routing::TurnExecutionContext::from_turn_plan(
      planned.snapshot, planned.routed.decision, planned.plan, planned.manifest, {},
      context.models.local_model_id, foundation::Json::object());
  if (!execution) {
    return fail("turn_execution_envelope_invalid", "routing", turn_id,
                execution.error().message);
  }
  if (auto running = ensure_running(control, turn_id); !running) {
    return std::unexpected(std::move(running.error()));
  }
  auto tools =
      run_turn_tools(runtime, store, request, context, planned, *execution, control, nullptr);
  if (!tools) return std::unexpected(std::move(tools.error()));

  const foundation::SystemClock clock;
  const answers::UnavailableEvidenceProjections projections;
  const std::string contract = answers::model_contract(
      {*execution, tools->native_receipts, tools->tool_results}, projections, clock);
  auto answer =
      local_answer(runtime, store, request, context, planned, contract, tools->history, control);
  if (!answer) return std::unexpected(std::move(answer.error()));

  if (auto locus = answers::validate_content_model_locus(planned.plan.content_model_target,
                                                         answer->receipt.kind, false, turn_id);
      !locus) {
    return std::unexpected(std::move(locus.error()));
  }
  auto sanitized = answers::sanitize_assistant_response(answer->text);
  if (foundation::trim_white_space(sanitized.answer).empty()) {
    return fail("turn_assistant_response_contains_only_protocol_reasoning", "synthesis", turn_id,
                "the content model returned internal reasoning without a user-visible answer");
  }
  const std::vector<routing::facts::TrustedFact> user_facts =
      selection::verified_decimal_user_facts(turn_id, request.prompt);
  const answers::CompletedTurnFactInputs fact_inputs{.request = request,
                                                     .verified_user_facts = user_facts,
                                                     .answer = sanitized.answer};
  auto facts = answers::trusted_fact_set_for_completed_turn(
      fact_inputs, answers::UnavailableResearchFactVerifier{});
  if (!facts) return std::unexpected(std::move(facts.error()));
  if (auto running = ensure_running(control, turn_id); !running) {
    return std::unexpected(std::move(running.error()));
  }

  CompletedTurnEvidenceParts parts;
  parts.decision = planned.routed.decision;
  parts.turn_plan = planned.plan;
  parts.turn_plan_digest = *plan_digest;
  parts.trusted_fact_set = facts->set;
  parts.trusted_fact_set_digest = facts->digest;
  parts.routing_receipt = planned.routed.receipt;
  parts.content_model_receipt = answer->receipt;
  parts.native_receipts = std::move(tools->native_receipts);
  parts.navigation_target = std::move(tools->navigation_target);
  // The store keeps message metadata with sorted keys; the result carries the evidence in that
  // same form so that the two compare equal when the completed turn is verified.
  auto evidence = canonical_evidence(completed_with_trusted_facts(std::move(parts)), turn_id);
  if (!evidence) return std::unexpected(std::move(evidence.error()));
  foundation::Json evidence_json = to_json_value(*evidence);
  if (!sanitized.reasoning.empty()) {
    foundation::Json blocks = foundation::Json::array();
    for (const auto& block : sanitized.reasoning) {
      const char* tag = block.kind == answers::ReasoningKind::think ? "think" : "thought";
      blocks.push_back({{"tag", tag},
                        {"content", block.text},
                        {"contentDigest", foundation::sha256_hex(block.text)}});
    }
    evidence_json["protocolReasoning"] = {{"schemaVersion", 1}, {"blocks", std::move(blocks)}};
  }

  data::AppendChatMessageRequest append;
  append.operation_id = runtime::child_operation_id(request.operation_id, "assistant");
  append.message_id = runtime::message_id(turn_id, "assistant");
  append.session_id = request.session_id;
  append.turn_id = turn_id;
  append.role = data::MessageRole::assistant;
  append.content = sanitized.answer;
  append.model_id = answer->receipt.model_id;
  append.metadata = {{"followUpSuggestions", foundation::Json::array()},
                     {"turnEvidence", std::move(evidence_json)}};
  auto appended = data::store::append_chat_message(store, std::move(append));
  if (!appended) return std::unexpected(data_error(appended.error(), "persistence", turn_id));
  data::ChatMessageRecord assistant = std::move(appended->value);

  data::store::RecordModelUsage usage;
  usage.turn_id = turn_id;
  usage.session_id = request.session_id;
  usage.execution_kind = data::store::ModelExecutionKind::local;
  usage.model_id = answer->receipt.model_id;
  if (auto tokens = answers::completion_token_evidence(answer->receipt.receipt)) {
    usage.input_tokens = tokens->first;
    usage.output_tokens = tokens->second;
  }
  usage.completed_at_ms = assistant.created_at_ms;
  if (auto recorded = data::store::record_model_usage(store, std::move(usage)); !recorded) {
    return std::unexpected(data_error(recorded.error(), "usage_ledger", turn_id));
  }

  ChatTurnResult result;
  static_cast<TurnEvidence&>(result) = std::move(*evidence);
  result.turn_id = turn_id;
  result.user_message = context.user_message;
  result.assistant_message = std::move(assistant);
  return runtime::commit_turn_result(store, request, std::move(result));
}

}  // namespace vask::turns::pipeline
