// The last stage of an answered turn: the answer checked against the accepted plan, cleaned of
// the model's reasoning, its trusted facts derived, and the assistant message with the turn's
// evidence, the usage row and the committed result written.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/store/data_store.hpp"
#include "foundation/json.hpp"
#include "launch/activity_logger.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/answers/completed_turn_facts.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/answers/native_result_projection.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/persisted_turn_evidence.hpp"
#include "turns/pipeline/answer_call.hpp"
#include "turns/pipeline/answer_execution.hpp"
#include "turns/pipeline/tool_stage.hpp"
#include "turns/pipeline/turn_context.hpp"
#include "turns/pipeline/turn_planning.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::pipeline {

// The turn observes cancellation for the last time before the assistant message is written. When
// the capability selection asked for a response shape, the cleaned answer is measured against it
// (the delivery receipt and the receipt's "responseShape" evidence). The projected public sources
// and browser session become evidence. Errors:
// "turn_content_model_locus_mismatch" and
// "turn_assistant_response_contains_only_protocol_reasoning" at "synthesis";
// "turn_delivery_receipt_invalid" at "persistence"; the fact set's; a tagged turn's final stage is
// recorded on `activity_logger` once its usage is;
// "turn_cancelled" at "execution"; "turn_receipt_serialization_failed" at "persistence"; the
// store's at "persistence" and "usage_ledger"; the commit's.
std::expected<ChatTurnResult, ChatTurnError> commit_answer(
    const data::store::DataStore& store,
    const std::shared_ptr<launch::ActivityLogger>& activity_logger,
    const SubmitChatTurnRequest& request, const TurnContext& context, const PlannedTurn& planned,
    const AcceptedExecution& accepted, SynthesizedAnswer answer, ToolStageOutcome tools,
    answers::ProjectedNativeResults projected, const ActiveTurnControl& control);

// What the evidence of every completed turn starts from: its routing, its accepted plan and
// that plan's digest, and its trusted facts.
CompletedTurnEvidenceParts accepted_turn_evidence(const PlannedTurn& planned,
                                                  const AcceptedExecution& accepted,
                                                  answers::CompletedTurnFactSet facts);

// The writes that complete a turn, in order: the assistant message holding `answer_text` and
// `parts` as the turn's evidence (with "protocolReasoning" when given), the usage row of the
// content model that wrote the answer (none without a content-model receipt), a tagged turn's
// final stage, and the committed result. Requires: `answer_text` trimmed and not empty. Errors:
// "turn_receipt_serialization_failed" at "persistence"; the store's at "persistence" and
// "usage_ledger"; the commit's.
std::expected<ChatTurnResult, ChatTurnError> store_completed_turn(
    const data::store::DataStore& store,
    const std::shared_ptr<launch::ActivityLogger>& activity_logger,
    const SubmitChatTurnRequest& request, const TurnContext& context,
    CompletedTurnEvidenceParts parts, std::string_view answer_text,
    std::vector<std::string> follow_up_suggestions,
    std::optional<foundation::Json> protocol_reasoning);

// Completes a turn whose assistant message was stored but whose later writes were not: the usage
// row (as store_completed_turn writes it) and the committed result, both written only when
// missing. `answered` is the turn replayed from the chat's messages; it is given back replayed.
// Errors: "turn_persistence_corrupt" at "persistence" without an assistant message; the store's
// at "usage_ledger"; the commit's.
std::expected<ChatTurnResult, ChatTurnError> complete_answered_turn(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    ChatTurnResult answered);

}  // namespace vask::turns::pipeline
