// The one error of model supply: what went wrong with the model manifest or a model file, and a
// display text that callers pass on word for word (never quoting a path or file contents).
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vask::model_supply {

enum class ModelSupplyErrorKind {
  manifest_invalid,   // the manifest text does not read as a valid manifest
  artifact_unknown,   // the manifest has no artifact with the asked id
  artifact_unpinned,  // the artifact carries no size and digest in this build
  file_unavailable,   // the file's metadata or contents could not be read
  not_regular_file,   // the path names a folder, a device, a pipe, ...
  size_mismatch,      // the file's byte length differs from the pinned one
  digest_mismatch,    // the file's SHA-256 differs from the pinned one
};

struct ModelSupplyError {
  ModelSupplyErrorKind kind;
  std::string message;  // the display text, one English sentence

  friend bool operator==(const ModelSupplyError&, const ModelSupplyError&) = default;
};

template <class T>
using SupplyResult = std::expected<T, ModelSupplyError>;

inline std::unexpected<ModelSupplyError> supply_failure(ModelSupplyErrorKind kind,
                                                        std::string message) {
  return std::unexpected(ModelSupplyError{kind, std::move(message)});
}

}  // namespace vask::model_supply
