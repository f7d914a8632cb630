#include "turns/pipeline/answer_commit.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/store/conversation/conversation_messages.hpp"
#include "data/store/conversation/conversation_usage_ledger.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/answers/completed_turn_facts.hpp"
#include "turns/answers/content_model_receipts.hpp"
#include "turns/answers/response_sanitising.hpp"
#include "turns/data_error.hpp"
#include "turns/persisted_turn_evidence.hpp"
#include "turns/pipeline/answer_response_shape.hpp"
#include "turns/pipeline/pipeline_helpers.hpp"
#include "turns/research/plain_web_citations.hpp"
#include "turns/research/research_fact_verifier.hpp"
#include "turns/runtime/tagged_tool_path.hpp"
#include "turns/runtime/turn_identifiers.hpp"
#include "turns/runtime/turn_persistence.hpp"
#include "turns/selection/request_facts.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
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

// {"schemaVersion": 1, "blocks": [{tag, content, contentDigest}...]} of the removed blocks.
Json protocol_reasoning(const std::vector<answers::ReasoningBlock>& removed) {
  Json blocks = Json::array();
  for (const auto& block : removed) {
    const char* tag = block.kind == answers::ReasoningKind::think ? "think" : "thought";
    blocks.push_back({{"tag", tag},
                      {"content", block.text},
                      {"contentDigest", foundation::sha256_hex(block.text)}});
  }
  return {{"schemaVersion", 1}, {"blocks", std::move(blocks)}};
}

// The usage row of the content model that wrote `assistant`, none without a receipt. Everything in
// it comes from the receipt and the stored message, so writing it again gives the same row.
std::expected<void, ChatTurnError> record_answer_usage(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    const std::optional<ContentModelReceipt>& receipt, const data::ChatMessageRecord& assistant) {
  if (!receipt) return {};
  data::store::RecordModelUsage usage;
  usage.turn_id = request.turn_id;
  usage.session_id = request.session_id;
  usage.execution_kind = receipt->kind == ContentModelKind::cloud
                             ? data::store::ModelExecutionKind::cloud
                             : data::store::ModelExecutionKind::local;
  usage.provider_id = receipt->provider_id;
  usage.model_id = receipt->model_id;
  if (auto tokens = answers::completion_token_evidence(receipt->receipt)) {
    usage.input_tokens = tokens->first;
    usage.output_tokens = tokens->second;
  }
  usage.completed_at_ms = assistant.created_at_ms;
  if (auto recorded = data::store::record_model_usage(store, std::move(usage)); !recorded) {
    return std::unexpected(data_error(recorded.error(), "usage_ledger", request.turn_id));
  }
  return {};
}

}  // namespace

std::expected<ChatTurnResult, ChatTurnError> complete_answered_turn(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    ChatTurnResult answered) {
  if (!answered.assistant_message) {
    return fail("turn_persistence_corrupt", "persistence", request.turn_id,
                "an answered turn has no assistant message");
  }
  if (auto recorded = record_answer_usage(store, request, answered.content_model_receipt,
                                          *answered.assistant_message);
      !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  answered.replayed = false;
  auto committed = runtime::commit_turn_result(store, request, std::move(answered));
  if (!committed) return std::unexpected(std::move(committed.error()));
  committed->replayed = true;
  return std::move(*committed);
}

std::expected<ChatTurnResult, ChatTurnError> commit_answer(
    const data::store::DataStore& store,
    const std::shared_ptr<launch::ActivityLogger>& activity_logger,
    const SubmitChatTurnRequest& request, const TurnContext& context, const PlannedTurn& planned,
    const AcceptedExecution& accepted, SynthesizedAnswer answer, ToolStageOutcome tools,
    answers::ProjectedNativeResults projected, const ActiveTurnControl& control) {
  const std::string& turn_id = request.turn_id;
  ContentModelReceipt& receipt = answer.receipt;
  if (auto locus = answers::validate_content_model_locus(
          planned.plan.content_model_target, receipt.kind, receipt.provider_id.has_value(),
          turn_id);
      !locus) {
    return std::unexpected(std::move(locus.error()));
  }
  // A plain web retrieval answer may link only the pages the retrieval returned.
  const auto& capability_ids = accepted.execution.capability_ids;
  if (planned.plan.output_kind == routing::TurnOutputKind::conversational_prose &&
      capability_ids.size() == 1 && capability_ids.front() == "web.public.retrieve" &&
      !tools.delivery_receipt) {
    if (auto refused = runtime::validate_plain_web_citations(answer.text, projected.public_sources)) {
      return fail("turn_public_citation_invalid", "synthesis", turn_id, *refused);
    }
  }
  auto sanitized = answers::sanitize_assistant_response(answer.text);
  // The store keeps a message's content trimmed; the answer's trusted fact must name that text.
  const std::string answer_text(foundation::trim_white_space(sanitized.answer));
  if (answer_text.empty()) {
    return fail("turn_assistant_response_contains_only_protocol_reasoning", "synthesis", turn_id,
                "the content model returned internal reasoning without a user-visible answer");
  }
  // The tool loop's delivery receipt, to which the response shape adds its reduction.
  std::optional<DeliverableReductionReceiptV1> delivery_receipt =
      std::move(tools.delivery_receipt);
  const selection::NativeCapabilitySelection& selected = planned.start.selection.selection;
  if (selected.response_shape) {
    const std::string_view capability_id = selected.native_capability_ids.empty()
                                               ? kFallbackCapability
                                               : selected.native_capability_ids.front();
    auto measured = measure_response_shape(*selected.response_shape, sanitized.answer,
                                           std::nullopt, capability_id,
                                           std::move(delivery_receipt), turn_id);
    if (!measured) return std::unexpected(std::move(measured.error()));
    delivery_receipt = std::move(measured->delivery_receipt);
    answers::append_content_model_receipt_evidence(answer.receipt.receipt, "responseShape",
                                                   std::move(measured->evidence));
  }
  const std::vector<routing::facts::TrustedFact> user_facts =
      selection::verified_decimal_user_facts(turn_id, request.prompt);
  const answers::CompletedTurnFactInputs fact_inputs{.request = request,
                                                     .verified_user_facts = user_facts,
                                                     .answer = answer_text,
                                                     .native_receipts = tools.native_receipts,
                                                     .public_sources = projected.public_sources,
                                                     .research_mapping =
                                                         tools.accepted_research_mapping
                                                             ? &*tools.accepted_research_mapping
                                                             : nullptr};
  auto facts = answers::trusted_fact_set_for_completed_turn(
      fact_inputs, runtime::ResearchEvidenceFactVerifier{});
  if (!facts) return std::unexpected(std::move(facts.error()));
  if (control.cancellation().is_cancelled()) {
    return fail("turn_cancelled", "execution", turn_id, "the active turn was cancelled");
  }

  CompletedTurnEvidenceParts parts = accepted_turn_evidence(planned, accepted, std::move(*facts));
  parts.content_model_receipt = std::move(receipt);
  parts.delivery_receipt = std::move(delivery_receipt);
  parts.native_receipts = std::move(tools.native_receipts);
  parts.public_sources = std::move(projected.public_sources);
  parts.visible_browser_session = std::move(projected.visible_browser_session);
  parts.navigation_target = std::move(tools.navigation_target);
  std::optional<Json> reasoning;
  if (!sanitized.reasoning.empty()) reasoning = protocol_reasoning(sanitized.reasoning);
  return store_completed_turn(store, activity_logger, request, context, std::move(parts),
                              answer_text, std::move(answer.follow_up_suggestions),
                              std::move(reasoning));
}

CompletedTurnEvidenceParts accepted_turn_evidence(const PlannedTurn& planned,
                                                  const AcceptedExecution& accepted,
                                                  answers::CompletedTurnFactSet facts) {
  CompletedTurnEvidenceParts parts;
  parts.decision = planned.routed.decision;
  parts.turn_plan = planned.plan;
  parts.turn_plan_digest = accepted.plan_digest;
  parts.trusted_fact_set = std::move(facts.set);
  parts.trusted_fact_set_digest = std::move(facts.digest);
  parts.routing_receipt = planned.routed.receipt;
  return parts;
}

std::expected<ChatTurnResult, ChatTurnError> store_completed_turn(
    const data::store::DataStore& store,
    const std::shared_ptr<launch::ActivityLogger>& activity_logger,
    const SubmitChatTurnRequest& request, const TurnContext& context,
    CompletedTurnEvidenceParts parts, std::string_view answer_text,
    std::vector<std::string> follow_up_suggestions, std::optional<Json> protocol_reasoning) {
  const std::string& turn_id = request.turn_id;
  const std::optional<ContentModelReceipt> receipt = parts.content_model_receipt;
  // The store keeps message metadata with sorted keys; the result carries the evidence in that
  // same form so that the two compare equal when the completed turn is verified.
  auto evidence = canonical_evidence(completed_with_trusted_facts(std::move(parts)), turn_id);
  if (!evidence) return std::unexpected(std::move(evidence.error()));
  Json evidence_json = to_json_value(*evidence);
  if (protocol_reasoning) evidence_json["protocolReasoning"] = std::move(*protocol_reasoning);

  data::AppendChatMessageRequest append;
  append.operation_id = runtime::child_operation_id(request.operation_id, "assistant");
  append.message_id = runtime::message_id(turn_id, "assistant");
  append.session_id = request.session_id;
  append.turn_id = turn_id;
  append.role = data::MessageRole::assistant;
  append.content = std::string(answer_text);
  if (receipt) {
    append.provider_id = receipt->provider_id;
    append.model_id = receipt->model_id;
  }
  append.metadata = {{"followUpSuggestions", std::move(follow_up_suggestions)},
                     {"turnEvidence", std::move(evidence_json)}};
  auto appended = data::store::append_chat_message(store, std::move(append));
  if (!appended) return std::unexpected(data_error(appended.error(), "persistence", turn_id));
  data::ChatMessageRecord assistant = std::move(appended->value);

  if (auto recorded = record_answer_usage(store, request, receipt, assistant); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  runtime::TaggedToolPathHarnessV1::record(
      activity_logger, context.tagged, turn_id, runtime::TaggedToolPathStageV1::final_response,
      "passed", 0, 0, std::nullopt, assistant.message_id);

  ChatTurnResult result;
  static_cast<TurnEvidence&>(result) = std::move(*evidence);
  result.turn_id = turn_id;
  result.user_message = context.user_message;
  result.assistant_message = std::move(assistant);
  return runtime::commit_turn_result(store, request, std::move(result));
}

}  // namespace vask::turns::pipeline
