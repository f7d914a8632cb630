// The answer of a turn: the plan made executable, the turn's native work (run_turn_tools), the
// answer contract over its results, the streamed answer of the on-device model or of the
// configured cloud provider, and the commit of the assistant message, its evidence and its usage.
#pragma once

#include <expected>

#include "data/store/data_store.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/pipeline/answer_execution.hpp"
#include "turns/pipeline/pipeline_services.hpp"
#include "turns/pipeline/turn_context.hpp"
#include "turns/pipeline/tool_stage.hpp"
#include "turns/pipeline/turn_planning.hpp"
#include "turns/runtime/turn_collections.hpp"
#include "turns/runtime/turn_runtime.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::pipeline {

// A route without a content model commits from its receipts (commit_deterministic_turn). Errors:
// those of accept_execution; "turn_cancelled"; those of run_turn_tools; the native receipts' locus
// check; the local or cloud answer's; those of commit_answer or commit_deterministic_turn.
std::expected<ChatTurnResult, ChatTurnError> answer_turn(runtime::TurnRuntime& runtime,
                                                         const data::store::DataStore& store,
                                                         const SubmitChatTurnRequest& request,
                                                         const TurnContext& context,
                                                         PlannedTurn planned,
                                                         ActiveTurnControl& control,
                                                         runtime::TurnCollections& collections,
                                                         const PipelineServices& services);

// The answer stage after the turn's native work: the receipts' locus check, the projected results
// and the answer contract, then the selection's direct answer, the tool loop's final answer (shown
// in the main window as one "turn:response_delta"), or the local or cloud answer; then the commit.
// Errors: the locus check's and the projection's; "turn_cancelled" at "execution";
// "turn_autonomous_receipt_missing" at "tool_loop"; the local or cloud answer's; commit_answer's.
std::expected<ChatTurnResult, ChatTurnError> answer_after_tools(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const SubmitChatTurnRequest& request, const TurnContext& context, const PlannedTurn& planned,
    const AcceptedExecution& accepted, ToolStageOutcome tools, const ActiveTurnControl& control,
    const PipelineServices& services);

}  // namespace vask::turns::pipeline
