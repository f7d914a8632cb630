#include "model_registry/local_model_records.hpp"

namespace vask::model_registry {

namespace {

LocalModelRecord built_in_record_of_length(std::uint64_t byte_length) {
  LocalModelRecord record;
  record.model_id = std::string(kBuiltInModelId);
  record.display_name = "Gemma 4 E2B";
  record.architecture = "Gemma 4";
  record.byte_length = byte_length;
  record.state = LocalModelState::missing;
  record.is_default = true;
  record.built_in = true;
  return record;
}

std::uint64_t pinned_length(const model_supply::SupplyResult<model_supply::ModelArtifact>& found) {
  return found && found->byte_length ? *found->byte_length : 0;
}

}  // namespace

LocalModelRecord built_in_record() {
  return built_in_record_of_length(
      pinned_length(model_supply::artifact(model_supply::kAssistantModelArtifactId)));
}

LocalModelRecord built_in_record(const model_supply::ModelManifest& manifest) {
  return built_in_record_of_length(
      pinned_length(manifest.artifact(model_supply::kAssistantModelArtifactId)));
}

LocalModelBinding built_in_binding() {
  return LocalModelBinding{std::string(kBuiltInModelId), "gemma4", {}, {}, true};
}

}  // namespace vask::model_registry
