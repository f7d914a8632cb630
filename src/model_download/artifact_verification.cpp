#include "model_download/artifact_verification.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "foundation/file_digest.hpp"

namespace vask::model_supply {

SupplyResult<VerifiedModelArtifact> verify_artifact_against(const ModelArtifact& artifact,
                                                            const std::filesystem::path& path) {
  if (!artifact.sha256 || !artifact.byte_length) {
    return supply_failure(
        ModelSupplyErrorKind::artifact_unpinned,
        fmt::format("model artifact `{}` has no pinned size and SHA-256", artifact.id));
  }
  struct stat metadata {};
  if (::stat(path.c_str(), &metadata) != 0) {
    return supply_failure(ModelSupplyErrorKind::file_unavailable,
                          fmt::format("model artifact `{}` could not be examined: {}", artifact.id,
                                      std::strerror(errno)));
  }
  if (!S_ISREG(metadata.st_mode)) {
    return supply_failure(ModelSupplyErrorKind::not_regular_file,
                          fmt::format("model artifact `{}` is not a regular file", artifact.id));
  }
  const auto size = static_cast<std::uint64_t>(metadata.st_size);
  if (size != *artifact.byte_length) {
    return supply_failure(ModelSupplyErrorKind::size_mismatch,
                          fmt::format("model artifact `{}` is {} bytes, expected {}", artifact.id,
                                      size, *artifact.byte_length));
  }
  foundation::Result<std::string> digest = foundation::sha256_file_hex(path);
  if (!digest) {
    return supply_failure(
        ModelSupplyErrorKind::file_unavailable,
        fmt::format("model artifact `{}`: {}", artifact.id, digest.error().message));
  }
  if (*digest != *artifact.sha256) {
    return supply_failure(
        ModelSupplyErrorKind::digest_mismatch,
        fmt::format("model artifact `{}` does not match its pinned SHA-256", artifact.id));
  }
  return VerifiedModelArtifact{artifact.id, artifact.file_name, std::move(*digest)};
}

}  // namespace vask::model_supply
