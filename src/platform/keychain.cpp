#include "platform/keychain.hpp"

#include <string>

#include "foundation/private_files.hpp"

namespace vask::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileBackend = "file";
constexpr std::string_view kSecretServiceBackend = "secret-service";

// The backend recorded for the data root; when none is, `choose` picks one and it is recorded.
template <class Choose>
foundation::Result<std::string> read_or_record_backend(const fs::path& record, Choose choose) {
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
  const std::string chosen(choose());
  if (!foundation::write_file_atomically(record, chosen + "\n")) {
    return foundation::fail("keychain_backend_unavailable",
                            "the Keychain backend choice could not be recorded");
  }
  return chosen;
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
  std::shared_ptr<Keychain> secret_service;
  foundation::Result<std::string> backend =
      read_or_record_backend(paths.data_root / kKeychainBackendFileName, [&] {
        if (paths.session_bus) {
          if (auto opened = open_keychain_secret_service()) {
            secret_service = *opened;
            return kSecretServiceBackend;
          }
        }
        return kFileBackend;
      });
  if (!backend) return std::unexpected(backend.error());
  if (*backend == kSecretServiceBackend) {
    if (secret_service) return secret_service;
    if (!paths.session_bus) {
      return foundation::fail("keychain_backend_unavailable",
                              "this data folder keeps its secrets in the Secret Service, and no "
                              "session bus is set");
    }
    return open_keychain_secret_service();
  }
  if (*backend != kFileBackend) {
    return foundation::fail("keychain_backend_unavailable",
                            "the Keychain backend recorded for this data folder is not available");
  }
  return open_keychain_file_store(paths.keychain_dir);
}

}  // namespace vask::platform
