// A turn on a route without a content model: the capabilities it accepted ran, and their receipts
// are the whole answer. No model is asked; the assistant message says what ran, carries the
// receipts as the turn's evidence, and the turn commits as any other.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>

#include "data/store/data_store.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "launch/activity_logger.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/pipeline/answer_execution.hpp"
#include "turns/pipeline/tool_stage.hpp"
#include "turns/pipeline/turn_context.hpp"
#include "turns/pipeline/turn_planning.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::pipeline {

// One line per receipt, in order: the page a navigation opened ("Opened the settings page."), the
// models a runtime status reported, else the capability that ran.
std::string deterministic_answer_text(
    std::span<const execution::receipts::NativeReceipt> receipts);

// Commits the turn from its receipts: the trusted facts they and the prompt give, the evidence
// without a content-model receipt, the assistant message, no usage row. Requires: `tools` marked
// to complete without a model. Errors: the fact set's at "trusted_fact_persistence"; those of
// store_completed_turn.
std::expected<ChatTurnResult, ChatTurnError> commit_deterministic_turn(
    const data::store::DataStore& store,
    const std::shared_ptr<launch::ActivityLogger>& activity_logger,
    const SubmitChatTurnRequest& request, const TurnContext& context, const PlannedTurn& planned,
    const AcceptedExecution& accepted, ToolStageOutcome tools);

}  // namespace vask::turns::pipeline
