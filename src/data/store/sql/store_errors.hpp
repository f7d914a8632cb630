// The error codes and fixed diagnostics of opening and keying the store, and the small makers
// shared by the files that raise them.
#pragma once

#include <string_view>

#include "data/native_data_error.hpp"

namespace vask::data::store {

inline constexpr std::string_view kDataKeychainUnavailable = "data_keychain_unavailable";
inline constexpr std::string_view kDataKeychainReadFailed = "data_keychain_read_failed";
inline constexpr std::string_view kDataKeychainKeyMissing = "data_keychain_key_missing";
inline constexpr std::string_view kDataKeychainWriteFailed = "data_keychain_write_failed";
inline constexpr std::string_view kDataKeychainPostconditionFailed =
    "data_keychain_postcondition_failed";
inline constexpr std::string_view kDataLegacyKeyInvalid = "data_legacy_key_invalid";
inline constexpr std::string_view kDataLegacyKeyMismatch = "data_legacy_key_mismatch";
inline constexpr std::string_view kDataKeyUnavailable = "data_key_unavailable";
inline constexpr std::string_view kDataEncryptionFailed = "data_encryption_failed";

inline constexpr std::string_view kKeyMissingDiagnostic =
    "existing encrypted database has no Keychain key; database preserved";
inline constexpr std::string_view kSecretMismatchDiagnostic =
    "stored database secret did not match the generated secret";
inline constexpr std::string_view kLegacyKeyInvalidDiagnostic =
    "legacy key is invalid; original data preserved";
inline constexpr std::string_view kLegacyKeyDirectoryInvalidDiagnostic =
    "legacy key directory is invalid; source preserved";
inline constexpr std::string_view kLegacyKeySizeChangedDiagnostic =
    "legacy key size changed; source preserved";
inline constexpr std::string_view kLegacyKeyMismatchDiagnostic =
    "legacy key does not unlock existing database; original data preserved";
inline constexpr std::string_view kCredentialDoesNotUnlockDiagnostic =
    "the saved credential does not unlock the existing database; database and credential preserved";
inline constexpr std::string_view kCredentialMalformedDiagnostic =
    "the saved credential is not a 64-character hexadecimal key; database and credential preserved";
inline constexpr std::string_view kPlaintextHeaderDiagnostic =
    "data-store header is readable as plaintext SQLite";

// "data_key_unavailable" with `diagnostic`.
inline NativeDataError key_unavailable(std::string_view diagnostic) {
  return NativeDataError::make(kDataKeyUnavailable, diagnostic);
}

}  // namespace vask::data::store
