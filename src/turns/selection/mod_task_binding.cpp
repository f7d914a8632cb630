#include "turns/selection/mod_task_binding.hpp"

#include <string>
#include <utility>

#include "foundation/json_semantics.hpp"
#include "turns/data_error.hpp"

namespace vask::turns::selection::runtime_mods {
namespace {

using foundation::Json;

constexpr std::string_view kAssetRead = "mods.asset.read";
constexpr std::string_view kStateRead = "mods.state.read";
constexpr std::string_view kStateReplace = "mods.state.replace";
constexpr std::string_view kStage = "mod_binding";

bool is_mod_capability(std::string_view id) {
  return id == kAssetRead || id == kStateRead || id == kStateReplace;
}

ChatTurnError binding_changed() {
  return ChatTurnError::make("mod_tag_binding_changed", kStage, std::nullopt,
                             "the proposal does not match the selected verified Mod task");
}

}  // namespace

std::optional<Json> fixed_arguments(const explicit_tags::ResolvedExplicitTags& tags) {
  if (!tags.mod_tag || !tags.mod_tag->task || !tags.mod_tag->task->action) return std::nullopt;
  const auto& task = *tags.mod_tag->task;
  const std::string& action = *task.action;
  Json arguments = Json::object();
  arguments["modId"] = tags.mod_tag->mod_id;
  if (action == kAssetRead && task.target_asset) {
    arguments["assetPath"] = *task.target_asset;
    return arguments;
  }
  if ((action == kStateRead || action == kStateReplace) && task.state_key) {
    arguments["key"] = *task.state_key;
    return arguments;
  }
  return std::nullopt;
}

std::optional<ModelTurnStart> fixed_read(const explicit_tags::ResolvedExplicitTags& tags) {
  if (!tags.mod_tag || !tags.mod_tag->task || !tags.mod_tag->task->action) return std::nullopt;
  const std::string& action = *tags.mod_tag->task->action;
  // A replace needs its new value from the model, so it always goes through selection.
  if (action != kAssetRead && action != kStateRead) return std::nullopt;
  auto arguments = fixed_arguments(tags);
  if (!arguments) return std::nullopt;
  return turn_start(action, std::move(*arguments));
}

ModelTurnStart turn_start(std::string_view capability_id, Json arguments) {
  ModelTurnStart start;
  start.selection.native_capability_ids = {std::string(capability_id)};
  start.selection.output_kind = SelectionOutputKind::native_action;
  start.selection.evidence_authority = EvidenceAuthorityKind::current_request;
  start.initial_proposal_arguments = std::move(arguments);
  return start;
}

std::expected<void, ChatTurnError> verify_proposal_binding(
    const data::ModCatalog& catalog, const explicit_tags::ResolvedExplicitTags& tags,
    const tool_proposals::CapabilityToolProposal& proposal) {
  if (!tags.mod_tag) return {};
  const auto& record = *tags.mod_tag;
  auto snapshot = catalog.verified_mod_runtime_metadata(record.mod_id);
  if (!snapshot) return std::unexpected(data_error(snapshot.error(), kStage, std::nullopt));
  const auto fixed = fixed_arguments(tags);
  if ((*snapshot)->package_digest != record.package_digest) {
    return std::unexpected(binding_changed());
  }
  if (!tags.allowed_capability_ids.contains(proposal.capability_id)) {
    return std::unexpected(binding_changed());
  }
  const Json& arguments = proposal.arguments;
  if (is_mod_capability(proposal.capability_id)) {
    const auto mod_id = arguments.is_object() ? arguments.find("modId") : arguments.end();
    if (!arguments.is_object() || mod_id == arguments.end() || !mod_id->is_string() ||
        mod_id->get_ref<const std::string&>() != record.mod_id) {
      return std::unexpected(binding_changed());
    }
  }
  if (fixed) {
    for (const auto& [key, value] : fixed->items()) {
      if (!arguments.is_object()) return std::unexpected(binding_changed());
      const auto given = arguments.find(key);
      if (given == arguments.end() || !foundation::json_equal(*given, value)) {
        return std::unexpected(binding_changed());
      }
    }
  }
  return {};
}

}  // namespace vask::turns::selection::runtime_mods
