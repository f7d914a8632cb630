#include "turns/runtime/submit_serialized.hpp"

namespace vask::turns::runtime {

std::expected<ChatTurnResult, ChatTurnError> submit_serialized(
    TurnRuntime&, const data::store::DataStore&, const startup::RuntimeSetupState&,
    const SubmitChatTurnRequest& request, ActiveTurnControl&, TurnCollections&) {
  return std::unexpected(ChatTurnError::make(kTurnPipelineUnavailable, "execution",
                                             request.turn_id,
                                             "the turn pipeline is not available in this build"));
}

}  // namespace vask::turns::runtime
