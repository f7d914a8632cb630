// The identity of each manifest artifact's file at its last verification, kept in a small private
// file beside the models, so that listing and setup can tell by metadata alone (no hashing)
// whether a downloaded model is still the file that was verified, or still the file that a
// verification refused.
#pragma once

#include <filesystem>
#include <string_view>

#include "foundation/error.hpp"
#include "foundation/record.hpp"
#include "model_download/artifact_verification.hpp"
#include "model_download/model_manifest.hpp"

namespace vask::model_supply {

inline constexpr std::string_view kVerifiedArtifactsFileName = "verified-artifacts.json";

// ready: the file is the one verified against the pin; missing: no file; changed: a file that is
// not (or no longer) the verified one; unpinned: this build pins no size and digest for it.
enum class ArtifactFileState { ready, missing, changed, unpinned };

constexpr auto enum_texts(ArtifactFileState) {
  using enum ArtifactFileState;
  return std::to_array<foundation::EnumText<ArtifactFileState>>(
      {{ready, "ready"}, {missing, "missing"}, {changed, "changed"}, {unpinned, "unpinned"}});
}

// The state of `artifact`'s file in `model_root`, from its metadata against the recorded identity.
ArtifactFileState artifact_file_state(const std::filesystem::path& model_root,
                                      const ModelArtifact& artifact);

// Whether `artifact`'s file is, by its metadata, the one a verification against the present pin
// refused. False for an unpinned artifact or a missing file.
bool artifact_file_refused(const std::filesystem::path& model_root, const ModelArtifact& artifact);

// Records the identity the file of `verified` has now. Requires: the caller holds the model-file
// lock and has just verified the file. Errors: those of reading or writing the record file.
foundation::Status record_verified_artifact(const std::filesystem::path& model_root,
                                            const VerifiedModelArtifact& verified);

// Hashes `artifact`'s file against its pin and records its identity: as verified when it matches,
// as refused when its size or digest differs (a read failure records nothing). Takes the
// model-file lock. Errors: those of verify_artifact_against (as their display text, code
// "model_artifact_invalid"), "model_file_lock_unavailable", and the record's write errors.
foundation::Result<VerifiedModelArtifact> verify_and_record_artifact(
    const std::filesystem::path& model_root, const ModelArtifact& artifact);

}  // namespace vask::model_supply
