// The answer of a turn on the on-device model: the execution context of the plan, the turn's
// native work (run_turn_tools), the answer contract over its results, the streamed completion, and
// the commit of the assistant message, its evidence and its usage.
#pragma once

#include <expected>

#include "data/store/data_store.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/pipeline/turn_context.hpp"
#include "turns/pipeline/turn_planning.hpp"
#include "turns/runtime/turn_runtime.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::pipeline {

// Errors: "turn_pipeline_unavailable" at "execution" for a turn not answered on the device (not
// part of this build); "turn_plan_digest_failed", "turn_execution_envelope_invalid" at
// "routing"; "turn_cancelled"; those of run_turn_tools; the local completion's and
// the stream check's; "turn_assistant_response_contains_only_protocol_reasoning" and
// "turn_content_model_locus_mismatch" at "synthesis"; "turn_trusted_fact_invalid"; the store's at
// "load", "persistence" and "usage_ledger"; the commit's.
std::expected<ChatTurnResult, ChatTurnError> answer_turn(runtime::TurnRuntime& runtime,
                                                         const data::store::DataStore& store,
                                                         const SubmitChatTurnRequest& request,
                                                         const TurnContext& context,
                                                         PlannedTurn planned,
                                                         const ActiveTurnControl& control);

}  // namespace vask::turns::pipeline
