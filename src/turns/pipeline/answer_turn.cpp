#include "turns/pipeline/answer_turn.hpp"

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "data/store/conversation/conversation_messages.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/clock.hpp"
#include "turns/answers/content_model_receipts.hpp"
#include "turns/answers/model_contract.hpp"
#include "turns/answers/native_result_projection.hpp"
#include "turns/data_error.hpp"
#include "turns/pipeline/answer_call.hpp"
#include "turns/pipeline/answer_cloud.hpp"
#include "turns/pipeline/answer_commit.hpp"
#include "turns/pipeline/answer_execution.hpp"
#include "turns/pipeline/answer_local.hpp"
#include "turns/pipeline/deterministic_answer.hpp"
#include "turns/pipeline/tool_stage.hpp"
#include "turns/research/product_evidence_projections.hpp"
#include "turns/runtime/active_turn_response.hpp"
#include "turns/runtime/submit_serialized.hpp"

namespace vask::turns::pipeline {
namespace {

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
}

// With VASK_ROUTER_TEST_DEBUG set (empty included), one line on the sizes the answer starts from.
void write_synthesis_debug_line(std::string_view contract,
                                std::span<const data::ChatMessageRecord> history,
                                std::size_t native_receipts) {
  if (std::getenv("VASK_ROUTER_TEST_DEBUG") == nullptr) return;
  std::size_t history_bytes = 0;
  for (const auto& message : history) history_bytes += message.content.size();
  std::cerr << "answer synthesis contract_bytes=" << contract.size()
            << " history_bytes=" << history_bytes << " current_receipts=" << native_receipts
            << '\n';
}

// The follow-up suggestions of the selection reply.
std::vector<std::string> selection_suggestions(const PlannedTurn& planned) {
  std::vector<std::string> suggestions;
  const auto& planning = planned.start.planning_receipt;
  if (planning && planning->is_object() && planning->contains("followUpSuggestions")) {
    for (const auto& suggestion : planning->at("followUpSuggestions")) {
      if (suggestion.is_string()) suggestions.push_back(suggestion.get<std::string>());
    }
  }
  return suggestions;
}

answers::ResolvedModels resolved_models(const TurnContext& context) {
  answers::ResolvedModels models{context.models.local_model_id, std::nullopt};
  if (context.models.cloud_model) {
    models.cloud = {context.models.cloud_model->provider_id, context.models.cloud_model->model_id};
  }
  return models;
}

routing::ReasoningRoute answer_route(const PlannedTurn& planned) {
  return planned.routed.target == routing::RoutingTarget::configured_cloud
             ? routing::ReasoningRoute::cloud
             : routing::ReasoningRoute::local;
}

// An answer already written before the answer stage (the capability selection's direct answer,
// streamed as it was written, or the tool loop's final answer), committed as it stands: the model
// is not asked a second time. Its receipt is the turn's receipts, on the route's model.
std::expected<SynthesizedAnswer, ChatTurnError> ready_answer(
    const TurnContext& context, const PlannedTurn& planned, const foundation::Json& receipts,
    std::string text, std::vector<std::string> suggestions, const ActiveTurnControl& control,
    std::string_view turn_id) {
  if (control.cancellation().is_cancelled()) {
    return fail("turn_cancelled", "execution", turn_id, "the active turn was cancelled");
  }
  auto receipt =
      answers::planning_content_model_receipt(answer_route(planned), resolved_models(context),
                                              receipts);
  if (!receipt) {
    return fail("turn_autonomous_receipt_missing", "tool_loop", turn_id,
                "the autonomous final response has no content-model receipt");
  }
  return SynthesizedAnswer{std::move(text), std::move(suggestions), std::move(*receipt)};
}

}  // namespace

std::expected<ChatTurnResult, ChatTurnError> answer_turn(runtime::TurnRuntime& runtime,
                                                         const data::store::DataStore& store,
                                                         const SubmitChatTurnRequest& request,
                                                         const TurnContext& context,
                                                         PlannedTurn planned,
                                                         ActiveTurnControl& control,
                                                         runtime::TurnCollections& collections,
                                                         const PipelineServices& services) {
  const std::string& turn_id = request.turn_id;
  auto accepted = accept_execution(store, request, context, planned);
  if (!accepted) return std::unexpected(std::move(accepted.error()));
  if (control.cancellation().is_cancelled()) {
    return fail("turn_cancelled", "execution", turn_id, "the active turn was cancelled");
  }
  auto tools = run_turn_tools(runtime, store, request, context, planned, accepted->execution,
                              control, collections, services.credentials);
  if (!tools) return std::unexpected(std::move(tools.error()));
  if (tools->completes_without_model) {
    return commit_deterministic_turn(store, runtime.activity_logger(), request, context, planned,
                                     *accepted, std::move(*tools));
  }
  return answer_after_tools(runtime, store, request, context, planned, *accepted,
                            std::move(*tools), control, services);
}

std::expected<ChatTurnResult, ChatTurnError> answer_after_tools(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const SubmitChatTurnRequest& request, const TurnContext& context, const PlannedTurn& planned,
    const AcceptedExecution& accepted, ToolStageOutcome tools, const ActiveTurnControl& control,
    const PipelineServices& services) {
  const std::string& turn_id = request.turn_id;
  if (auto loci =
          answers::validate_native_receipt_loci(planned.plan, tools.native_receipts, turn_id);
      !loci) {
    return std::unexpected(std::move(loci.error()));
  }
  auto projected = answers::project_native_results(tools.native_receipts, turn_id);
  if (!projected) return std::unexpected(std::move(projected.error()));
  const foundation::SystemClock clock;
  const runtime::ProductEvidenceProjections projections;
  const std::string contract =
      answers::model_contract({accepted.execution, tools.native_receipts, tools.tool_results},
                              projections, clock);
  write_synthesis_debug_line(contract, tools.history, tools.native_receipts.size());

  // The loop's additions to the planning receipts travel with the turn's receipts.
  foundation::Json receipts = accepted.receipts;
  if (tools.loop_receipt && tools.loop_receipt->is_object() && receipts.is_object()) {
    receipts.update(*tools.loop_receipt);
  }

  const AnswerCall call{runtime,  store,    request,       context,
                        planned,  contract, tools.history, receipts,
                        control};
  auto answer =
      planned.start.selection.final_response
          ? ready_answer(context, planned, receipts, *planned.start.selection.final_response,
                         selection_suggestions(planned), control, turn_id)
      : tools.final_answer
          ? ready_answer(context, planned, receipts, *tools.final_answer,
                         tools.follow_up_suggestions, control, turn_id)
      : planned.routed.target == routing::RoutingTarget::configured_cloud
          ? cloud_answer(call, services.credentials.get())
          : local_answer(call, services.observer);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return commit_answer(store, runtime.activity_logger(), request, context, planned, accepted,
                       std::move(*answer), std::move(tools), std::move(*projected), control);
}

}  // namespace vask::turns::pipeline
