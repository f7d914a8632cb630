// The turn pipeline behind the turn entry: routes, plans, executes and commits one checked turn
// while the entry holds the turn lock.
#pragma once

#include <expected>

#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::runtime {

// Error code of a turn that reaches the pipeline while this build has none.
inline constexpr std::string_view kTurnPipelineUnavailable = "turn_pipeline_unavailable";

// Errors: kTurnPipelineUnavailable at stage "execution": this build runs no turn pipeline yet.
std::expected<ChatTurnResult, ChatTurnError> submit_serialized(
    TurnRuntime& runtime, const data::store::DataStore& store,
    const startup::RuntimeSetupState& setup, const SubmitChatTurnRequest& request,
    ActiveTurnControl& control, TurnCollections& collections);

}  // namespace vask::turns::runtime
