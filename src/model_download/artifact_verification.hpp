// Checking a model file on disk against its manifest artifact before anything loads it: the file
// must be a regular file of exactly the pinned size whose SHA-256 is the pinned one.
#pragma once

#include <filesystem>
#include <string>

#include "model_download/model_manifest.hpp"
#include "model_download/model_supply_error.hpp"

namespace vask::model_supply {

// A file that passed verify_artifact_against.
struct VerifiedModelArtifact {
  std::string artifact_id;
  std::string file_name;  // the artifact's file name from the manifest
  std::string sha256;     // the file's digest as computed, lower-case hex

  friend bool operator==(const VerifiedModelArtifact&, const VerifiedModelArtifact&) = default;
};

// Checks the file at `path` (symbolic links followed) against `artifact`, reading the whole file
// when its size matches. Only a path that is a regular file when examined is opened, so a pipe
// or a device cannot stall the check.
// Errors, checked in this order: artifact_unpinned; file_unavailable when the metadata cannot be
// read; not_regular_file; size_mismatch; file_unavailable when reading fails; digest_mismatch.
SupplyResult<VerifiedModelArtifact> verify_artifact_against(const ModelArtifact& artifact,
                                                            const std::filesystem::path& path);

}  // namespace vask::model_supply
