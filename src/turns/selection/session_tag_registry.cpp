#include "turns/selection/session_tag_registry.hpp"

#include <utility>

#include "foundation/digest.hpp"
#include "network/airgap.hpp"
#include "turns/data_error.hpp"

namespace vask::turns::selection {

ExplicitTagRegistryV1 list_explicit_tags(const routing::CapabilityManifest& manifest) {
  ExplicitTagRegistryV1 registry;
  registry.registry_digest = explicit_tags::explicit_tag_registry_digest();
  registry.tags = explicit_tags::explicit_tag_definitions(
      [&](std::string_view id) { return manifest.is_model_selectable(id); },
      network::airgap::air_gap_mode_active());
  return registry;
}

namespace runtime_mods {

std::expected<ExplicitTagRegistryV1, ChatTurnError> registry(
    const data::ModCatalog& catalog, std::optional<std::string_view> session_id,
    const routing::CapabilityManifest& manifest) {
  constexpr std::string_view kStage = "mod_tags";
  std::optional<std::string> project_id;
  if (session_id) {
    auto project = catalog.chat_session_project_id(*session_id);
    if (!project) return std::unexpected(data_error(project.error(), kStage, std::nullopt));
    project_id = std::move(*project);
  }
  ExplicitTagRegistryV1 registry = list_explicit_tags(manifest);
  auto records = catalog.mod_tag_registry(project_id);
  if (!records) {
    if (records.error().code != "mod_tag_collision") {
      return std::unexpected(data_error(records.error(), kStage, std::nullopt));
    }
    records.emplace();
  }
  registry.mod_tags = std::move(*records);
  if (!registry.mod_tags.empty()) {
    foundation::Json document = foundation::Json::object();
    document["system"] = registry.registry_digest;
    document["projectId"] = project_id ? foundation::Json(*project_id) : foundation::Json(nullptr);
    document["mods"] = foundation::write_json_value(registry.mod_tags);
    registry.registry_digest = foundation::digest_compact_json(document);
  }
  return registry;
}

}  // namespace runtime_mods
}  // namespace vask::turns::selection
