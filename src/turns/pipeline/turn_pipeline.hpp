// The turn pipeline the runtime's turn entry runs for every checked chat turn, under the turn
// lock: it assembles the turn context, then routes, answers and commits the turn.
#pragma once

#include <expected>

#include "data/store/data_store.hpp"
#include "startup/setup_state.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/pipeline/pipeline_services.hpp"
#include "turns/runtime/turn_collections.hpp"
#include "turns/runtime/turn_runtime.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::pipeline {

// A replayed result when the request was committed before, a committed clarification, or the
// committed answer of a turn, on the device or at the cloud provider after its capabilities ran,
// or from their receipts alone on a route without a content model.
std::expected<ChatTurnResult, ChatTurnError> run_turn_pipeline(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const startup::RuntimeSetupState& setup, const SubmitChatTurnRequest& request,
    ActiveTurnControl& control, runtime::TurnCollections& collections,
    const PipelineServices& services);

// The pipeline as the runtime runs it, over `services`.
runtime::TurnPipeline turn_pipeline(PipelineServices services);

}  // namespace vask::turns::pipeline
