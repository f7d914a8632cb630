// Model supply as the application holds it (managed state): the model root, the manifest whose
// files it places there, the router model's pinned file and the downloads.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "foundation/error.hpp"
#include "model_download/model_manifest.hpp"
#include "model_supply/model_downloads.hpp"

namespace vask::model_supply {

inline constexpr std::string_view kRouterArtifactId = "router.micro-router.q8_0";

struct ModelSupplySettings {
  std::filesystem::path model_root;
  ModelManifest manifest;
  // The micro-router's file as an artifact: unpinned when the build pins no router.
  ModelArtifact router;
  DownloadSettings download;
};

// The settings of the program: the model root under `data_root`, the compiled-in manifest and
// router pin. Errors: the compiled-in manifest's, as "model_manifest_invalid".
foundation::Result<ModelSupplySettings> built_in_model_supply_settings(
    const std::filesystem::path& data_root);

class ModelSupply {
 public:
  explicit ModelSupply(ModelSupplySettings settings);

  const std::filesystem::path& model_root() const { return settings_.model_root; }
  const ModelManifest& manifest() const { return settings_.manifest; }
  const ModelArtifact& router() const { return settings_.router; }
  ModelDownloads& downloads() { return *downloads_; }

 private:
  ModelSupplySettings settings_;
  std::unique_ptr<ModelDownloads> downloads_;
};

}  // namespace vask::model_supply
