#include "model_supply/verified_artifacts.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/private_files.hpp"
#include "startup/model_file_lock.hpp"

namespace vask::model_supply {

namespace {

constexpr std::uint64_t kMaxRecordBytes = 64 * 1024;

struct VerifiedFile {
  std::string artifact_id;
  std::string sha256;
  std::uint64_t byte_length = 0;
  std::int64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = VerifiedFile;
    return open_record("VerifiedFile",
                       required(&T::artifact_id, "artifactId"),
                       required(&T::sha256, "sha256"),
                       required(&T::byte_length, "byteLength"),
                       required(&T::device, "device"),
                       required(&T::inode, "inode"),
                       required(&T::modified_seconds, "modifiedSeconds"),
                       required(&T::modified_nanoseconds, "modifiedNanoseconds"));
  }
};

// The verified files, and the files a verification refused: `sha256` of a refused one is the pin
// it failed, so that a build with another pin checks it again.
struct VerifiedFiles {
  std::vector<VerifiedFile> files;
  std::vector<VerifiedFile> refused_files;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return open_record("VerifiedFiles", defaulted(&VerifiedFiles::files, "files"),
                       defaulted(&VerifiedFiles::refused_files, "refusedFiles"));
  }
};

// The record file; a missing one is empty. A record that does not read counts as empty too: it
// only makes files read as "changed" until they are verified again.
VerifiedFiles read_record(const std::filesystem::path& model_root) {
  auto text = foundation::read_file_bounded(model_root / kVerifiedArtifactsFileName,
                                            kMaxRecordBytes);
  if (!text) return {};
  auto json = foundation::read_json(*text);
  if (!json) return {};
  auto files = foundation::read_json_value<VerifiedFiles>(*json);
  return files ? std::move(*files) : VerifiedFiles{};
}

std::optional<struct stat> metadata(const std::filesystem::path& path) {
  struct stat result {};
  if (::stat(path.c_str(), &result) != 0) return std::nullopt;
  return result;
}

// Whether `entries` holds `artifact`'s entry for its pin and `file` still has its identity.
bool recorded_in_present_state(const std::vector<VerifiedFile>& entries,
                               const ModelArtifact& artifact, const struct stat& file) {
  const auto entry = std::ranges::find(entries, artifact.id, &VerifiedFile::artifact_id);
  return entry != entries.end() && S_ISREG(file.st_mode) && entry->sha256 == artifact.sha256 &&
         static_cast<std::uint64_t>(file.st_size) == entry->byte_length &&
         static_cast<std::int64_t>(file.st_dev) == entry->device &&
         static_cast<std::uint64_t>(file.st_ino) == entry->inode &&
         file.st_mtim.tv_sec == entry->modified_seconds &&
         file.st_mtim.tv_nsec == entry->modified_nanoseconds;
}

// Replaces whatever the record holds for `artifact_id` by an entry of `file`'s identity, in the
// verified list or the refused one.
foundation::Status record_identity(const std::filesystem::path& model_root,
                                   std::string_view artifact_id, std::string_view sha256,
                                   const std::filesystem::path& file, bool verified) {
  const std::optional<struct stat> present = metadata(file);
  if (!present) return foundation::fail("model_file_missing", "the model file is gone");
  VerifiedFiles record = read_record(model_root);
  const auto same_artifact = [&](const VerifiedFile& entry) {
    return entry.artifact_id == artifact_id;
  };
  std::erase_if(record.files, same_artifact);
  std::erase_if(record.refused_files, same_artifact);
  (verified ? record.files : record.refused_files)
      .push_back(VerifiedFile{std::string(artifact_id), std::string(sha256),
                              static_cast<std::uint64_t>(present->st_size),
                              static_cast<std::int64_t>(present->st_dev),
                              static_cast<std::uint64_t>(present->st_ino),
                              present->st_mtim.tv_sec, present->st_mtim.tv_nsec});
  return foundation::write_file_atomically(
      model_root / kVerifiedArtifactsFileName,
      foundation::write_compact_json(foundation::write_json_value(record)));
}

// A refusal that says the file is not the pinned one, rather than that it could not be read.
bool refuses_the_file(ModelSupplyErrorKind kind) {
  return kind == ModelSupplyErrorKind::size_mismatch ||
         kind == ModelSupplyErrorKind::digest_mismatch;
}

}  // namespace

ArtifactFileState artifact_file_state(const std::filesystem::path& model_root,
                                      const ModelArtifact& artifact) {
  if (!artifact.sha256 || !artifact.byte_length) return ArtifactFileState::unpinned;
  const std::optional<struct stat> file = metadata(artifact.path_in(model_root));
  if (!file) return ArtifactFileState::missing;
  const bool same = recorded_in_present_state(read_record(model_root).files, artifact, *file) &&
                    file->st_size == static_cast<off_t>(*artifact.byte_length);
  return same ? ArtifactFileState::ready : ArtifactFileState::changed;
}

bool artifact_file_refused(const std::filesystem::path& model_root, const ModelArtifact& artifact) {
  if (!artifact.sha256 || !artifact.byte_length) return false;
  const std::optional<struct stat> file = metadata(artifact.path_in(model_root));
  return file && recorded_in_present_state(read_record(model_root).refused_files, artifact, *file);
}

foundation::Status record_verified_artifact(const std::filesystem::path& model_root,
                                            const VerifiedModelArtifact& verified) {
  return record_identity(model_root, verified.artifact_id, verified.sha256,
                         model_root / verified.file_name, true);
}

foundation::Result<VerifiedModelArtifact> verify_and_record_artifact(
    const std::filesystem::path& model_root, const ModelArtifact& artifact) {
  auto guard = startup::model_file_lock().lock();
  if (!guard) {
    return foundation::fail("model_file_lock_unavailable", "the model file lock is unavailable");
  }
  const std::filesystem::path file = artifact.path_in(model_root);
  SupplyResult<VerifiedModelArtifact> verified = verify_artifact_against(artifact, file);
  if (!verified) {
    if (refuses_the_file(verified.error().kind) && artifact.sha256) {
      if (auto noted = record_identity(model_root, artifact.id, *artifact.sha256, file, false);
          !noted) {
        spdlog::warn("the refusal of model file {} could not be recorded: {}", artifact.id,
                     noted.error().message);
      }
    }
    return foundation::fail("model_artifact_invalid", verified.error().message);
  }
  if (auto recorded = record_verified_artifact(model_root, *verified); !recorded) {
    return std::unexpected(recorded.error());
  }
  return std::move(*verified);
}

}  // namespace vask::model_supply
