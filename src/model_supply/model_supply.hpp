// Model supply as the application holds it (managed state): the model root, the manifest whose
// files it places there (the router model's among them) and the downloads.
#pragma once

#include <filesystem>
#include <memory>

#include "foundation/error.hpp"
#include "model_download/model_manifest.hpp"
#include "model_supply/model_downloads.hpp"

namespace vask::model_supply {

struct ModelSupplySettings {
  std::filesystem::path model_root;
  ModelManifest manifest;
  DownloadSettings download;
};

// The settings of the program: the model root under `data_root` and the compiled-in manifest.
// Errors: the compiled-in manifest's, as "model_manifest_invalid".
foundation::Result<ModelSupplySettings> built_in_model_supply_settings(
    const std::filesystem::path& data_root);

class ModelSupply {
 public:
  // A manifest without the router's artifact gets an unpinned one, so that the router always has
  // a place in the model root; it is then never downloaded and routing never waits for it.
  explicit ModelSupply(ModelSupplySettings settings);

  const std::filesystem::path& model_root() const { return settings_.model_root; }
  const ModelManifest& manifest() const { return settings_.manifest; }
  // The router's artifact in manifest().
  const ModelArtifact& router() const;
  ModelDownloads& downloads() { return *downloads_; }

 private:
  ModelSupplySettings settings_;
  std::unique_ptr<ModelDownloads> downloads_;
};

}  // namespace vask::model_supply
