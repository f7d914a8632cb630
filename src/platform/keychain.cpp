#include "platform/keychain.hpp"

#include <string>

#include "foundation/private_files.hpp"

namespace vask::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileBackend = "file";

foundation::Result<std::string> read_or_record_backend(const fs::path& record) {
  foundation::Result<std::string> text = foundation::read_file_bounded(record, 256);
  if (text) {
    std::string_view name = *text;
    if (name.ends_with('\n')) name.remove_suffix(1);
    return std::string(name);
  }
  if (text.error().code != foundation::kFileNotFound) {
    return foundation::fail("keychain_backend_unavailable",
                            "the recorded Keychain backend could not be read");
  }
  if (!foundation::write_file_atomically(record, std::string(kFileBackend) + "\n")) {
    return foundation::fail("keychain_backend_unavailable",
                            "the Keychain backend choice could not be recorded");
  }
  return std::string(kFileBackend);
}

}  // namespace

KeychainError KeychainError::from_status(std::int32_t number) {
  if (number == kErrSecItemNotFound) return not_found();
  return {KeychainErrorKind::os_status, number};
}

foundation::Result<std::shared_ptr<Keychain>> open_keychain(const AppPaths& paths) {
  if (!foundation::ensure_private_directory(paths.data_root)) {
    return foundation::fail("keychain_backend_unavailable",
                            "the data folder could not be created");
  }
  foundation::Result<std::string> backend =
      read_or_record_backend(paths.data_root / kKeychainBackendFileName);
  if (!backend) return std::unexpected(backend.error());
  if (*backend != kFileBackend) {
    return foundation::fail("keychain_backend_unavailable",
                            "the Keychain backend recorded for this data folder is not available");
  }
  return open_keychain_file_store(paths.keychain_dir);
}

}  // namespace vask::platform
