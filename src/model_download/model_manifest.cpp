#include "model_download/model_manifest.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>

#include "foundation/json_reader.hpp"

namespace vask::model_supply {

namespace {

constexpr std::uint16_t kSchemaVersion = 1;

bool is_lower_hex_digest(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// A name that stays directly inside the folder it is joined to.
bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::unexpected<ModelSupplyError> invalid_manifest(std::string_view detail) {
  return supply_failure(ModelSupplyErrorKind::manifest_invalid,
                        fmt::format("model manifest is invalid: {}", detail));
}

// What is wrong with a manifest whose JSON read, or nothing.
std::optional<std::string> manifest_fault(const ModelManifest& manifest) {
  if (manifest.schema_version != kSchemaVersion) {
    return fmt::format("unsupported schema version {}", manifest.schema_version);
  }
  std::set<std::string_view> ids;
  std::set<std::string_view> file_names;
  for (const ModelArtifact& entry : manifest.artifacts) {
    if (entry.id.empty()) return "an artifact id is empty";
    if (!ids.insert(entry.id).second) return fmt::format("artifact `{}` is listed twice", entry.id);
    if (!is_plain_file_name(entry.file_name)) {
      return fmt::format("artifact `{}` has a file name that is not a plain file name", entry.id);
    }
    if (!file_names.insert(entry.file_name).second) {
      return fmt::format("artifact `{}` shares its file name with another artifact", entry.id);
    }
    if (entry.sha256.has_value() != entry.byte_length.has_value()) {
      return fmt::format("artifact `{}` pins only one of sha256 and byteLength", entry.id);
    }
    if (entry.url && !entry.url->starts_with("https://") && !entry.url->starts_with("http://")) {
      return fmt::format("artifact `{}` has a URL that is not http or https", entry.id);
    }
    if (entry.sha256 && !is_lower_hex_digest(*entry.sha256)) {
      return fmt::format("artifact `{}` has a sha256 that is not 64 lower-case hex digits",
                         entry.id);
    }
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path model_root(const std::filesystem::path& data_root) {
  return data_root / "models";
}

std::filesystem::path ModelArtifact::path_in(const std::filesystem::path& model_root) const {
  return model_root / file_name;
}

SupplyResult<ModelArtifact> ModelManifest::artifact(std::string_view id) const {
  for (const ModelArtifact& entry : artifacts) {
    if (entry.id == id) return entry;
  }
  return supply_failure(ModelSupplyErrorKind::artifact_unknown,
                        fmt::format("model manifest has no artifact `{}`", id));
}

SupplyResult<ModelManifest> read_model_manifest(std::string_view text) {
  const foundation::Result<foundation::Json> json = foundation::read_json(text);
  if (!json) return invalid_manifest(json.error().message);
  foundation::Result<ModelManifest> manifest =
      foundation::read_json_value<ModelManifest>(*json);
  if (!manifest) return invalid_manifest(manifest.error().message);
  if (const std::optional<std::string> fault = manifest_fault(*manifest)) {
    return invalid_manifest(*fault);
  }
  return std::move(*manifest);
}

const SupplyResult<ModelManifest>& pinned_manifest() {
  static const SupplyResult<ModelManifest> manifest = read_model_manifest(pinned_manifest_text());
  return manifest;
}

SupplyResult<ModelArtifact> artifact(std::string_view id) {
  const SupplyResult<ModelManifest>& manifest = pinned_manifest();
  if (!manifest) return std::unexpected(manifest.error());
  return manifest->artifact(id);
}

}  // namespace vask::model_supply
