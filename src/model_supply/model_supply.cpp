#include "model_supply/model_supply.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "routing/classifier/model_manifest.hpp"

namespace vask::model_supply {

namespace {

// `settings` with an unpinned router artifact added when its manifest has none.
ModelSupplySettings with_router(ModelSupplySettings settings) {
  if (!settings.manifest.artifact(kRouterModelArtifactId)) {
    settings.manifest.artifacts.push_back(
        {.id = std::string(kRouterModelArtifactId),
         .file_name = std::string(routing::kRouterModelFilename),
         .url = std::nullopt,
         .sha256 = std::nullopt,
         .byte_length = std::nullopt});
  }
  return settings;
}

}  // namespace

foundation::Result<ModelSupplySettings> built_in_model_supply_settings(
    const std::filesystem::path& data_root) {
  const SupplyResult<ModelManifest>& manifest = pinned_manifest();
  if (!manifest) return foundation::fail("model_manifest_invalid", manifest.error().message);
  ModelSupplySettings settings;
  settings.model_root = model_root(data_root);
  settings.manifest = *manifest;
  return settings;
}

ModelSupply::ModelSupply(ModelSupplySettings settings)
    : settings_(with_router(std::move(settings))),
      downloads_(std::make_unique<ModelDownloads>(settings_.model_root, settings_.manifest,
                                                  settings_.download)) {}

const ModelArtifact& ModelSupply::router() const {
  const auto found = std::ranges::find(settings_.manifest.artifacts, kRouterModelArtifactId,
                                       &ModelArtifact::id);
  return *found;  // with_router put it there
}

}  // namespace vask::model_supply
