#include "model_supply/verified_artifacts.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

struct VerifiedFiles {
  std::vector<VerifiedFile> files;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return open_record("VerifiedFiles", defaulted(&VerifiedFiles::files, "files"));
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

}  // namespace

ArtifactFileState artifact_file_state(const std::filesystem::path& model_root,
                                      const ModelArtifact& artifact) {
  if (!artifact.sha256 || !artifact.byte_length) return ArtifactFileState::unpinned;
  const std::optional<struct stat> file = metadata(artifact.path_in(model_root));
  if (!file) return ArtifactFileState::missing;
  const VerifiedFiles record = read_record(model_root);
  const auto entry = std::ranges::find(record.files, artifact.id, &VerifiedFile::artifact_id);
  const bool same = entry != record.files.end() && S_ISREG(file->st_mode) &&
                    entry->sha256 == *artifact.sha256 &&
                    entry->byte_length == *artifact.byte_length &&
                    static_cast<std::uint64_t>(file->st_size) == entry->byte_length &&
                    static_cast<std::int64_t>(file->st_dev) == entry->device &&
                    static_cast<std::uint64_t>(file->st_ino) == entry->inode &&
                    file->st_mtim.tv_sec == entry->modified_seconds &&
                    file->st_mtim.tv_nsec == entry->modified_nanoseconds;
  return same ? ArtifactFileState::ready : ArtifactFileState::changed;
}

foundation::Status record_verified_artifact(const std::filesystem::path& model_root,
                                            const VerifiedModelArtifact& verified) {
  const std::optional<struct stat> file = metadata(model_root / verified.file_name);
  if (!file) return foundation::fail("model_file_missing", "the verified model file is gone");
  VerifiedFiles record = read_record(model_root);
  std::erase_if(record.files,
                [&](const VerifiedFile& entry) { return entry.artifact_id == verified.artifact_id; });
  record.files.push_back(VerifiedFile{verified.artifact_id, verified.sha256,
                                      static_cast<std::uint64_t>(file->st_size),
                                      static_cast<std::int64_t>(file->st_dev),
                                      static_cast<std::uint64_t>(file->st_ino),
                                      file->st_mtim.tv_sec, file->st_mtim.tv_nsec});
  return foundation::write_file_atomically(
      model_root / kVerifiedArtifactsFileName,
      foundation::write_compact_json(foundation::write_json_value(record)));
}

foundation::Result<VerifiedModelArtifact> verify_and_record_artifact(
    const std::filesystem::path& model_root, const ModelArtifact& artifact) {
  auto guard = startup::model_file_lock().lock();
  if (!guard) {
    return foundation::fail("model_file_lock_unavailable", "the model file lock is unavailable");
  }
  SupplyResult<VerifiedModelArtifact> verified =
      verify_artifact_against(artifact, artifact.path_in(model_root));
  if (!verified) return foundation::fail("model_artifact_invalid", verified.error().message);
  if (auto recorded = record_verified_artifact(model_root, *verified); !recorded) {
    return std::unexpected(recorded.error());
  }
  return std::move(*verified);
}

}  // namespace vask::model_supply
