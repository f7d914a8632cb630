#include "turns/pipeline/native_turn_start.hpp"

#include <utility>

#include "execution/apple/local_clock_context.hpp"
#include "foundation/record.hpp"
#include "system_hardware/system_hardware_profile.hpp"
#include "turns/pipeline/turn_selection_model.hpp"
#include "turns/runtime/routing_conversation.hpp"
#include "turns/runtime/submit_serialized.hpp"
#include "turns/selection/capability_selection_call.hpp"

namespace vask::turns::pipeline {
namespace {

foundation::Json recent_conversation(const TurnContext& context) {
  foundation::Json messages = foundation::Json::array();
  for (const auto& message : runtime::routing_conversation(context.history)) {
    messages.push_back(foundation::write_json_value(message));
  }
  return messages;
}

}  // namespace

std::expected<ModelTurnStart, ChatTurnError> native_turn_start(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const SubmitChatTurnRequest& request, const TurnContext& context,
    const routing::CapabilityManifest& manifest, routing::RoutingTarget target,
    const foundation::CancellationToken& cancellation) {
  selection::CapabilitySelectionInputs inputs;
  inputs.content_model_target = target == routing::RoutingTarget::configured_cloud
                                    ? routing::ContentModelTarget::configured_cloud
                                    : routing::ContentModelTarget::active_on_device;
  inputs.local_model_id = context.models.local_model_id;
  if (context.models.cloud_model) inputs.cloud_model_id = context.models.cloud_model->model_id;
  inputs.local_clock = execution::apple::apple_local_clock_context();
  inputs.recent_conversation = recent_conversation(context);
  // The personal and attachment context have no builder in this build: a complete catalog
  // cannot be offered without them.
  inputs.read_context = [&request]() -> std::expected<selection::SelectionContextReads,
                                                       ChatTurnError> {
    return std::unexpected(ChatTurnError::make(
        runtime::kTurnPipelineUnavailable, "load", request.turn_id,
        "the personal context of capability selection is not available in this build"));
  };
  inputs.hardware = system_hardware::collect_system_hardware_profile();

  TurnSelectionModel model(runtime, store, request, context, cancellation, {});
  auto selected = selection::select_native_capabilities(model, runtime.activity_logger(),
                                                        request, manifest, inputs);
  if (!selected) return std::unexpected(std::move(selected.error()));
  ModelTurnStart start;
  if (!selected->receipt.is_null()) start.planning_receipt = std::move(selected->receipt);
  start.selected_capability_ids = selected->start.selection.native_capability_ids;
  start.requested_filename = selected->start.selection.requested_filename;
  start.selection = std::move(selected->start);
  return start;
}

}  // namespace vask::turns::pipeline
