#include "model_supply/setup_readiness.hpp"

#include <spdlog/spdlog.h>

#include "data/store/local_models/local_model_store.hpp"
#include "data/store/providers/cloud_connection_store.hpp"
#include "network/airgap.hpp"
#include "model_supply/verified_artifacts.hpp"

namespace vask::model_supply {

namespace {

void verify_if_unrecorded(const ModelSupply& supply, const ModelArtifact& artifact) {
  if (artifact_file_state(supply.model_root(), artifact) != ArtifactFileState::changed) return;
  if (artifact_file_refused(supply.model_root(), artifact)) return;
  if (auto verified = verify_and_record_artifact(supply.model_root(), artifact); !verified) {
    spdlog::warn("model file {} did not verify: {}", artifact.id, verified.error().message);
  }
}

}  // namespace

model_registry::LocalModelState built_in_model_state(const ModelSupply& supply) {
  auto artifact = supply.manifest().artifact(kAssistantModelArtifactId);
  if (!artifact) return model_registry::LocalModelState::missing;
  switch (artifact_file_state(supply.model_root(), *artifact)) {
    case ArtifactFileState::ready:
      return model_registry::LocalModelState::ready;
    case ArtifactFileState::changed:
      return model_registry::LocalModelState::changed;
    case ArtifactFileState::missing:
    case ArtifactFileState::unpinned:
      break;
  }
  return model_registry::LocalModelState::missing;
}

ModelReadiness model_readiness(const data::store::DataStore& store, const ModelSupply& supply) {
  ModelReadiness readiness;
  const ArtifactFileState router = artifact_file_state(supply.model_root(), supply.router());
  readiness.routing_model_ready =
      router == ArtifactFileState::ready || router == ArtifactFileState::unpinned;
  if (!network::airgap::air_gap_mode_active()) {
    auto connections = data::store::cloud_connection_store::list_cloud_model_connections(store);
    readiness.cloud_model_ready = connections && !connections->empty();
  }
  auto models = data::store::local_model_store::list_local_models(store);
  if (!models) return readiness;
  for (const model_registry::LocalModelRecord& model : *models) {
    if (!model.is_default) continue;
    const model_registry::LocalModelState state =
        model.built_in ? built_in_model_state(supply) : model.state;
    readiness.assistant_model_ready = state == model_registry::LocalModelState::ready;
  }
  return readiness;
}

void verify_unrecorded_files(const ModelSupply& supply) {
  for (const ModelArtifact& artifact : supply.manifest().artifacts) {
    verify_if_unrecorded(supply, artifact);
  }
}

startup::StartupStatus refresh_setup_state(const data::store::DataStore& store,
                                           const startup::StartupStore& startup,
                                           const ModelSupply& supply) {
  const ModelReadiness readiness = model_readiness(store, supply);
  return startup.record_model_readiness(readiness.assistant_model_ready,
                                        readiness.routing_model_ready,
                                        readiness.cloud_model_ready);
}

}  // namespace vask::model_supply
