// The answer of a turn: the plan made executable, the turn's native work (run_turn_tools), the
// answer contract over its results, the streamed answer of the on-device model or of the
// configured cloud provider, and the commit of the assistant message, its evidence and its usage.
#pragma once

#include <expected>

#include "data/store/data_store.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/pipeline/pipeline_services.hpp"
#include "turns/pipeline/turn_context.hpp"
#include "turns/pipeline/turn_planning.hpp"
#include "turns/runtime/turn_collections.hpp"
#include "turns/runtime/turn_runtime.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::pipeline {

// Errors: those of accept_execution; "turn_cancelled"; those of run_turn_tools; the native
// receipts' locus check; the local or cloud answer's; those of commit_answer.
std::expected<ChatTurnResult, ChatTurnError> answer_turn(runtime::TurnRuntime& runtime,
                                                         const data::store::DataStore& store,
                                                         const SubmitChatTurnRequest& request,
                                                         const TurnContext& context,
                                                         PlannedTurn planned,
                                                         ActiveTurnControl& control,
                                                         runtime::TurnCollections& collections,
                                                         const PipelineServices& services);

}  // namespace vask::turns::pipeline
