#include "model_registry/binding_verification.hpp"

#include <sys/stat.h>

#include <string>

#include "foundation/file_digest.hpp"

namespace vask::model_registry {

namespace {

std::unexpected<data::NativeDataError> changed() {
  return std::unexpected(
      data::NativeDataError::make(kLocalModelChanged, kLocalModelChangedDiagnostic));
}

}  // namespace

std::expected<void, data::NativeDataError> verify_binding(const LocalModelBinding& binding) {
  if (binding.built_in) return {};
  struct stat metadata {};
  if (::stat(binding.canonical_path.c_str(), &metadata) != 0) {
    return std::unexpected(
        data::NativeDataError::make(kLocalModelMissing, kLocalModelMissingDiagnostic));
  }
  // Checking the type before hashing also keeps a pipe from blocking the read.
  if (!S_ISREG(metadata.st_mode) || metadata.st_size == 0) return changed();
  const foundation::Result<std::string> digest =
      foundation::model_file_digests().sha256_file_hex(binding.canonical_path);
  if (!digest) {
    return std::unexpected(data::NativeDataError::make(digest.error().code, digest.error().message));
  }
  if (*digest != binding.sha256) return changed();
  return {};
}

}  // namespace vask::model_registry
