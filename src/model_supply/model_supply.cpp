#include "model_supply/model_supply.hpp"

#include <string>
#include <utility>

#include "routing/classifier/model_manifest.hpp"

namespace vask::model_supply {

foundation::Result<ModelSupplySettings> built_in_model_supply_settings(
    const std::filesystem::path& data_root) {
  const SupplyResult<ModelManifest>& manifest = pinned_manifest();
  if (!manifest) return foundation::fail("model_manifest_invalid", manifest.error().message);
  const routing::RouterModelManifest& router = routing::pinned_router_model_manifest();
  ModelSupplySettings settings;
  settings.model_root = model_root(data_root);
  settings.manifest = *manifest;
  settings.router.id = std::string(kRouterArtifactId);
  settings.router.file_name = router.filename;
  if (!router.artifact_sha256.empty() && router.artifact_bytes > 0) {
    settings.router.sha256 = router.artifact_sha256;
    settings.router.byte_length = router.artifact_bytes;
  }
  return settings;
}

ModelSupply::ModelSupply(ModelSupplySettings settings)
    : settings_(std::move(settings)),
      downloads_(std::make_unique<ModelDownloads>(settings_.model_root, settings_.manifest,
                                                  settings_.download)) {}

}  // namespace vask::model_supply
