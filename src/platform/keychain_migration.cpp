#include "platform/keychain_migration.hpp"

namespace vask::keychain_migration {

namespace {

using foundation::SecretString;
using platform::KeychainError;
using platform::KeychainErrorKind;
using platform::KeychainResult;

std::unexpected<foundation::Error> keychain_failure(const KeychainError& error) {
  return foundation::fail("keychain_migration_failed", error_detail(error));
}

}  // namespace

std::string error_detail(const KeychainError& error) {
  if (error.status) return "macOS Keychain OSStatus " + std::to_string(*error.status);
  switch (error.kind) {
    case KeychainErrorKind::not_found:
      return "macOS Keychain item not found";
    case KeychainErrorKind::encoding_invalid:
      return "macOS Keychain value encoding invalid";
    case KeychainErrorKind::ambiguous:
      return "macOS Keychain item ambiguous";
    case KeychainErrorKind::os_status:
    case KeychainErrorKind::backend_failed:
      break;
  }
  return "macOS Keychain backend operation failed";
}

foundation::Status import_value(platform::Keychain& keychain, std::string_view service,
                                std::string_view account, const SecretString& value) {
  KeychainResult<SecretString> stored = keychain.get(service, account);
  if (stored) {
    if (*stored == value) return {};
    return foundation::fail(
        "keychain_migration_conflict",
        "existing Keychain value differs; original software vault was preserved");
  }
  if (!stored.error().is_not_found()) return keychain_failure(stored.error());

  if (KeychainResult<void> added = keychain.add(service, account, value); !added) {
    return keychain_failure(added.error());
  }
  KeychainResult<SecretString> read_back = keychain.get(service, account);
  if (!read_back) return keychain_failure(read_back.error());
  if (!(*read_back == value)) {
    return foundation::fail(
        "keychain_migration_verification_failed",
        "Keychain readback did not match; original software vault was preserved");
  }
  return {};
}

}  // namespace vask::keychain_migration
