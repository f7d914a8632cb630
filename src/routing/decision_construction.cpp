#include "routing/decision_construction.hpp"

#include <set>
#include <string>

namespace vask::routing {
namespace {

constexpr std::string_view kQuickActionType = "native_quick_action_capability_selection";
constexpr std::string_view kQuickActionPrefix = "quick-action-capability:";
constexpr std::string_view kWorkPlanType = "active_content_model_plan";
constexpr std::string_view kWorkPlanPrefix = "model-work-plan:";
constexpr std::string_view kLocalModelPrincipal = "configured_local_model";
constexpr std::string_view kFolderPickerType = "native_folder_picker_selection";
constexpr std::string_view kDocumentQuery = "document.local.query_section";
constexpr std::string_view kFilesList = "files.list";

}  // namespace

std::optional<std::string_view> snapshot_model_selected_public_capability(
    const TurnSnapshot& snapshot) {
  for (const SourceLabel& label : snapshot.source_labels) {
    if (label.source_type != kWorkPlanType || label.principal != kLocalModelPrincipal) continue;
    const std::string_view segment = label.segment_id;
    if (!segment.starts_with(kWorkPlanPrefix)) continue;
    const std::string_view id = segment.substr(kWorkPlanPrefix.size());
    if (id == "web.public.retrieve" || id == "web.public.research") return id;
  }
  return std::nullopt;
}

TurnDecision decision_for_target(const TurnSnapshot& snapshot, RoutingTarget target,
                                 std::optional<std::string_view> public_capability,
                                 std::string_view router_manifest_digest,
                                 const CapabilityManifest& manifest) {
  std::set<std::string> quick_actions;
  for (const SourceLabel& label : snapshot.source_labels) {
    const std::string_view segment = label.segment_id;
    if (label.source_type != kQuickActionType || !segment.starts_with(kQuickActionPrefix)) continue;
    const std::string_view id = segment.substr(kQuickActionPrefix.size());
    if ((id == "deliverables.export_executive_docx" ||
         id == "deliverables.export_financial_xlsx") &&
        manifest.is_model_selectable(id)) {
      quick_actions.insert(std::string(id));
    }
  }

  bool document_query = false;
  bool folder_listing = false;
  std::set<std::string> work_plan;
  if (quick_actions.empty()) {
    for (const AttachmentMetadata& attachment : snapshot.attachments) {
      if (attachment.indexed_document) {
        document_query = manifest.get(kDocumentQuery) != nullptr;
        break;
      }
    }
    for (const SourceLabel& label : snapshot.source_labels) {
      if (label.source_type == kFolderPickerType) {
        folder_listing = manifest.is_model_selectable(kFilesList);
        break;
      }
    }
    for (const SourceLabel& label : snapshot.source_labels) {
      const std::string_view segment = label.segment_id;
      if (label.source_type != kWorkPlanType || !segment.starts_with(kWorkPlanPrefix)) continue;
      const std::string_view id = segment.substr(kWorkPlanPrefix.size());
      if (manifest.is_model_selectable(id)) work_plan.insert(std::string(id));
    }
  }

  const SourceSpan whole_prompt{0, snapshot.user_prompt.size()};
  TurnDecision decision;
  const auto propose = [&](std::string_view id) {
    decision.proposed_capabilities.push_back({std::string(id), "g1", {whole_prompt}});
  };
  if (document_query) propose(kDocumentQuery);
  for (const std::string& id : quick_actions) propose(id);
  if (folder_listing) propose(kFilesList);
  for (const std::string& id : work_plan) propose(id);
  if (public_capability) propose(*public_capability);

  decision.schema_version = 1;
  decision.turn_id = snapshot.turn_id;
  decision.reasoning_route =
      target == RoutingTarget::active_on_device ? ReasoningRoute::local : ReasoningRoute::cloud;
  decision.mode = decision.proposed_capabilities.empty() ? TurnMode::conversation : TurnMode::tool;
  decision.normalized_goals = {{"g1", "current user request", {whole_prompt}}};
  decision.requires_fresh_information = public_capability.has_value();
  decision.requires_visible_browser = false;
  decision.router_model_id = std::string(kMicroRouterName);
  decision.router_manifest_digest = std::string(router_manifest_digest);
  return decision;
}

}  // namespace vask::routing
