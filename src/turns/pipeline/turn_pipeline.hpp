// The turn pipeline the runtime's turn entry runs for every checked chat turn, under the turn
// lock: it assembles the turn context, then routes, answers and commits the turn.
#pragma once

#include <expected>

#include "data/store/data_store.hpp"
#include "startup/setup_state.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/runtime/turn_collections.hpp"
#include "turns/runtime/turn_runtime.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::pipeline {

// A replayed result when the request was committed before, a committed clarification, or the
// committed on-device answer of a turn without tools. Other routes end with
// "turn_pipeline_unavailable" at stage "execution", their user message and routing stored.
std::expected<ChatTurnResult, ChatTurnError> run_turn_pipeline(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const startup::RuntimeSetupState& setup, const SubmitChatTurnRequest& request,
    ActiveTurnControl& control, runtime::TurnCollections& collections);

}  // namespace vask::turns::pipeline
