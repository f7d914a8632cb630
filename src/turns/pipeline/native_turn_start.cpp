#include "turns/pipeline/native_turn_start.hpp"

#include <utility>

#include "data/store/projects/project_documents.hpp"
#include "execution/apple/local_clock_context.hpp"
#include "foundation/record.hpp"
#include "system_hardware/system_hardware_profile.hpp"
#include "turns/data_error.hpp"
#include "turns/pipeline/turn_selection_model.hpp"
#include "turns/runtime/content_context.hpp"
#include "turns/runtime/routing_conversation.hpp"
#include "turns/selection/capability_selection_call.hpp"
#include "turns/selection/personal_context.hpp"

namespace vask::turns::pipeline {
namespace {

foundation::Json recent_conversation(const TurnContext& context) {
  foundation::Json messages = foundation::Json::array();
  for (const auto& message : runtime::routing_conversation(context.history)) {
    messages.push_back(foundation::write_json_value(message));
  }
  return messages;
}

foundation::Json segments_json(const std::vector<routing::ContextSegment>& segments) {
  foundation::Json list = foundation::Json::array();
  for (const auto& segment : segments) list.push_back(foundation::write_json_value(segment));
  return list;
}

}  // namespace

std::expected<ModelTurnStart, ChatTurnError> native_turn_start(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const SubmitChatTurnRequest& request, const TurnContext& context,
    const routing::CapabilityManifest& manifest, routing::RoutingTarget target,
    const foundation::CancellationToken& cancellation,
    const credentials::CredentialBackend* credentials, const PipelineObserver& observer,
    const std::optional<explicit_tags::ResolvedExplicitTags>& tags) {
  selection::CapabilitySelectionInputs inputs;
  inputs.content_model_target = target == routing::RoutingTarget::configured_cloud
                                    ? routing::ContentModelTarget::configured_cloud
                                    : routing::ContentModelTarget::active_on_device;
  inputs.local_model_id = context.models.local_model_id;
  if (context.models.cloud_model) inputs.cloud_model_id = context.models.cloud_model->model_id;
  inputs.local_clock = execution::apple::apple_local_clock_context();
  // The documents of the chat's project, which the selection may offer the model to query.
  std::vector<data::ProjectDocumentRecord> project_documents;
  if (context.models.project) {
    auto listed = data::store::list_project_documents(store, context.models.project->project_id);
    if (!listed) return std::unexpected(data_error(listed.error(), "preflight", request.turn_id));
    project_documents = std::move(*listed);
  }
  inputs.project_documents = project_documents;
  inputs.recent_conversation = recent_conversation(context);
  const bool on_device = target == routing::RoutingTarget::active_on_device;
  inputs.read_context = [&context, on_device]() -> std::expected<selection::SelectionContextReads,
                                                                  ChatTurnError> {
    selection::SelectionContextReads reads;
    if (!context.attachments.empty()) {
      reads.attachment_context = segments_json(
          runtime::content_context(std::nullopt, std::nullopt, std::nullopt, context.attachments,
                                   data::ProfileSettings{}, false));
    }
    reads.personal_context =
        selection::selection_personal_context(context.profile, context.agent, on_device,
                                              context.ambient_memory);
    reads.project_context = segments_json(selection::context_segments(
        std::nullopt, std::nullopt, std::nullopt, context.models.project,
        context.models.scratchpad));
    return reads;
  };
  inputs.hardware = system_hardware::collect_system_hardware_profile();
  inputs.explicit_tags = tags;

  TurnSelectionModel model(runtime, store, request, context, cancellation,
                           [&store, &context, credentials](std::string_view turn_id) {
                             return stored_cloud_selection_endpoint(store, credentials,
                                                                    context.models, turn_id);
                           },
                           observer.local_selection_requested);
  auto selected = selection::select_native_capabilities(model, runtime.activity_logger(),
                                                        request, manifest, inputs);
  if (!selected) return std::unexpected(std::move(selected.error()));
  ModelTurnStart start;
  if (!selected->receipt.is_null()) start.planning_receipt = std::move(selected->receipt);
  // The public retrieval the model chose is a capability of the plan like the native ones.
  if (const auto& public_id = selected->start.selection.public_retrieval_capability_id) {
    start.selected_capability_ids.push_back(*public_id);
  }
  start.selected_capability_ids.insert(start.selected_capability_ids.end(),
                                       selected->start.selection.native_capability_ids.begin(),
                                       selected->start.selection.native_capability_ids.end());
  start.requested_filename = selected->start.selection.requested_filename;
  start.selection = std::move(selected->start);
  return start;
}

}  // namespace vask::turns::pipeline
