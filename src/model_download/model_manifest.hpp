// The model manifest: which model files the program expects in its model root, each with the
// exact size and SHA-256 a file must have to be trusted. One manifest is compiled into the
// program; tests read their own from text and pass it where the compiled-in one is the default.
//
// Format, JSON read strictly (unknown keys refused):
//   {"schemaVersion": 1,
//    "artifacts": [{"id": "assistant.gemma-4-e2b.q4_0",
//                   "fileName": "gemma-4-e2b-it-qat-q4_0.gguf",
//                   "url": "<absolute http or https URL>" or null (may be left out),
//                   "sha256": "<64 lower-case hex digits>" or null,
//                   "byteLength": <unsigned 64-bit> or null}, ...]}
// Ids are unique and not empty; file names are unique plain names (no folder part). `sha256` and
// `byteLength` are pinned together or not at all; an unpinned artifact has a place in the model
// root but no file verifies against it, and it is never downloaded. `url` names where the file
// can be downloaded from; null when this build names no source.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record.hpp"
#include "model_download/model_supply_error.hpp"

namespace vask::model_supply {

// Artifact ids of the built-in assistant model, of its vision projector and of the router's
// classifier model.
inline constexpr std::string_view kAssistantModelArtifactId = "assistant.gemma-4-e2b.q4_0";
inline constexpr std::string_view kAssistantProjectorArtifactId = "assistant.gemma-4-e2b.mmproj";
inline constexpr std::string_view kRouterModelArtifactId = "router.micro-router.q8_0";

// The folder that holds model files: `models` under the runtime data root.
std::filesystem::path model_root(const std::filesystem::path& data_root);

struct ModelArtifact {
  std::string id;
  std::string file_name;
  std::optional<std::string> url;            // where to download the file; absent when none
  std::optional<std::string> sha256;         // lower-case hex; absent when not pinned
  std::optional<std::uint64_t> byte_length;  // absent when not pinned

  // Where the artifact's file lives: `file_name` directly inside `model_root`.
  std::filesystem::path path_in(const std::filesystem::path& model_root) const;

  friend bool operator==(const ModelArtifact&, const ModelArtifact&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModelArtifact;
    return closed_record("ModelArtifact",
                         required(&T::id, "id"),
                         required(&T::file_name, "fileName"),
                         optional(&T::url, "url"),
                         required(&T::sha256, "sha256"),
                         required(&T::byte_length, "byteLength"));
  }
};

struct ModelManifest {
  std::uint16_t schema_version = 0;
  std::vector<ModelArtifact> artifacts;

  // The artifact with this id, compared byte for byte; artifact_unknown when there is none.
  SupplyResult<ModelArtifact> artifact(std::string_view id) const;

  friend bool operator==(const ModelManifest&, const ModelManifest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModelManifest;
    return closed_record("ModelManifest",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::artifacts, "artifacts"));
  }
};

// Reads manifest text in the format above. Errors: manifest_invalid, whose message says what is
// wrong (bad JSON, a missing or mistyped key, an unsupported schema version, an empty or
// repeated id or file name, a file name with a folder part, a malformed digest, half a pin, a URL that is not http or https).
SupplyResult<ModelManifest> read_model_manifest(std::string_view text);

// The exact bytes of the manifest compiled into the program.
std::string_view pinned_manifest_text();

// The compiled-in manifest, read once on first use; the same object on every call.
const SupplyResult<ModelManifest>& pinned_manifest();

// The artifact with this id in the compiled-in manifest. Errors: manifest_invalid when the
// manifest does not read, artifact_unknown when it has no such artifact.
SupplyResult<ModelArtifact> artifact(std::string_view id);

}  // namespace vask::model_supply
