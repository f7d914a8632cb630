#include "turns/pipeline/turn_pipeline.hpp"

#include <utility>
#include <variant>

#include "turns/pipeline/answer_turn.hpp"
#include "turns/pipeline/turn_context.hpp"
#include "turns/pipeline/turn_planning.hpp"

namespace vask::turns::pipeline {

std::expected<ChatTurnResult, ChatTurnError> run_turn_pipeline(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const startup::RuntimeSetupState& setup, const SubmitChatTurnRequest& request,
    ActiveTurnControl& control, runtime::TurnCollections& collections,
    const PipelineServices& services) {
  auto assembled = assemble_turn_context(store, setup, request, control);
  if (!assembled) return std::unexpected(std::move(assembled.error()));
  if (auto* replayed = std::get_if<ChatTurnResult>(&*assembled)) return std::move(*replayed);
  const auto& context = std::get<TurnContext>(*assembled);
  auto planned = plan_turn(runtime, store, request, context, control.cancellation(), services);
  if (!planned) return std::unexpected(std::move(planned.error()));
  if (auto* clarification = std::get_if<ChatTurnResult>(&*planned)) {
    return std::move(*clarification);
  }
  return answer_turn(runtime, store, request, context,
                     std::move(std::get<PlannedTurn>(*planned)), control, collections, services);
}

runtime::TurnPipeline turn_pipeline(PipelineServices services) {
  return [services = std::move(services)](
             runtime::TurnRuntime& runtime, const data::store::DataStore& store,
             const startup::RuntimeSetupState& setup, const SubmitChatTurnRequest& request,
             ActiveTurnControl& control, runtime::TurnCollections& collections) {
    return run_turn_pipeline(runtime, store, setup, request, control, collections, services);
  };
}

}  // namespace vask::turns::pipeline
