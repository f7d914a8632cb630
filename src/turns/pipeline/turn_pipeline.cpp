#include "turns/pipeline/turn_pipeline.hpp"

#include <utility>
#include <variant>

#include "turns/pipeline/turn_context.hpp"
#include "turns/runtime/submit_serialized.hpp"

namespace vask::turns::pipeline {

std::expected<ChatTurnResult, ChatTurnError> run_turn_pipeline(
    runtime::TurnRuntime&, const data::store::DataStore& store,
    const startup::RuntimeSetupState& setup, const SubmitChatTurnRequest& request,
    ActiveTurnControl& control, runtime::TurnCollections&) {
  auto assembled = assemble_turn_context(store, setup, request, control);
  if (!assembled) return std::unexpected(std::move(assembled.error()));
  if (auto* replayed = std::get_if<ChatTurnResult>(&*assembled)) return std::move(*replayed);
  return std::unexpected(ChatTurnError::make(runtime::kTurnPipelineUnavailable, "routing",
                                             request.turn_id,
                                             "routing a new turn is not available in this build"));
}

}  // namespace vask::turns::pipeline
