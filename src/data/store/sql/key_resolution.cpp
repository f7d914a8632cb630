#include "data/store/sql/key_resolution.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "data/store/data_store.hpp"
#include "data/store/sql/database_key.hpp"
#include "data/store/sql/store_errors.hpp"
#include "foundation/unicode_text.hpp"
#include "foundation/unique_fd.hpp"
#include "platform/keychain_migration.hpp"

namespace vask::data::store {

namespace {

using foundation::SecretString;
using KeyResult = std::expected<SecretString, NativeDataError>;
using ResolvedResult = std::expected<ResolvedDatabaseKey, NativeDataError>;

constexpr std::size_t kLegacyKeyReadLimit = 65;

NativeDataError keychain_error(std::string_view code, const platform::KeychainError& error) {
  return NativeDataError::make(code, keychain_migration::error_detail(error));
}

NativeDataError storage_errno(std::string_view what, int error) {
  return NativeDataError::storage(
      fmt::format("{}: {}", what, std::generic_category().message(error)));
}

// The value of a Keychain item that is about to be used as a key or secret.
KeyResult require_hex_key(SecretString value) {
  if (!is_hex_key_text(value.reveal())) {
    return std::unexpected(key_unavailable(kCredentialMalformedDiagnostic));
  }
  return value;
}

NativeDataError legacy_invalid(std::string_view diagnostic) {
  return NativeDataError::make(kDataLegacyKeyInvalid, diagnostic);
}

// Reads at most kLegacyKeyReadLimit bytes of the key file, never through a symbolic link.
std::expected<std::string, NativeDataError> read_legacy_key_text(
    const std::filesystem::path& file) {
  const foundation::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(storage_errno("legacy key cannot be opened", errno));
  std::string text(kLegacyKeyReadLimit, '\0');
  std::size_t size = 0;
  while (size < text.size()) {
    const ssize_t count = ::read(fd.get(), text.data() + size, text.size() - size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      OPENSSL_cleanse(text.data(), text.size());
      return std::unexpected(storage_errno("legacy key cannot be read", errno));
    }
    if (count == 0) break;
    size += static_cast<std::size_t>(count);
  }
  text.resize(size);
  if (!foundation::is_valid_utf8(text)) {
    OPENSSL_cleanse(text.data(), text.size());
    return std::unexpected(NativeDataError::storage("legacy key is not UTF-8 text"));
  }
  return text;
}

// Moves the passphrase of a legacy key file into the migrated account and removes the file.
// Every check runs before anything is written; a failure leaves the file in place.
ResolvedResult migrate_legacy_key_file(const std::filesystem::path& data_dir,
                                       const std::filesystem::path& file,
                                       platform::Keychain& keychain, std::string_view service,
                                       std::string_view account) {
  struct stat file_status {};
  if (::lstat(file.c_str(), &file_status) != 0) {
    return std::unexpected(storage_errno("legacy key metadata cannot be read", errno));
  }
  if (!S_ISREG(file_status.st_mode) || file_status.st_size != 64) {
    return std::unexpected(legacy_invalid(kLegacyKeyInvalidDiagnostic));
  }
  struct stat folder_status {};
  if (::lstat(file.parent_path().c_str(), &folder_status) != 0) {
    return std::unexpected(storage_errno("legacy key folder metadata cannot be read", errno));
  }
  if (!S_ISDIR(folder_status.st_mode)) {
    return std::unexpected(legacy_invalid(kLegacyKeyDirectoryInvalidDiagnostic));
  }

  std::expected<std::string, NativeDataError> text = read_legacy_key_text(file);
  if (!text) return std::unexpected(std::move(text.error()));
  const SecretString legacy(std::move(*text));
  if (legacy.size() != 64) return std::unexpected(legacy_invalid(kLegacyKeySizeChangedDiagnostic));
  if (!is_hex_key_text(legacy.reveal())) {
    return std::unexpected(legacy_invalid(kLegacyKeyInvalidDiagnostic));
  }
  if (auto verified = verify_existing_database_key(data_dir, legacy); !verified) {
    return std::unexpected(std::move(verified.error()));
  }
  if (foundation::Status imported =
          keychain_migration::import_value(keychain, service, account, legacy);
      !imported) {
    return std::unexpected(NativeDataError::make(imported.error().code, imported.error().message));
  }
  platform::KeychainResult<SecretString> stored = keychain.get(service, account);
  if (!stored) return std::unexpected(keychain_error(kDataKeychainReadFailed, stored.error()));
  KeyResult key = require_hex_key(std::move(*stored));
  if (!key) return std::unexpected(std::move(key.error()));
  auto verified = verify_existing_database_key(data_dir, *key);
  if (!verified) return std::unexpected(std::move(verified.error()));
  std::error_code removed;
  std::filesystem::remove(file, removed);
  if (removed) {
    return std::unexpected(NativeDataError::storage(
        fmt::format("legacy key cannot be removed: {}", removed.message())));
  }
  return ResolvedDatabaseKey{std::move(*key), std::move(*verified)};
}

// Makes a new database secret, stores it create-only and reads it back.
KeyResult create_database_secret(platform::Keychain& keychain, std::string_view service) {
  KeyResult generated = generate_database_secret();
  if (!generated) return generated;
  SecretString secret = std::move(*generated);

  if (auto added = keychain.add(service, kDatabaseSecretAccount, secret); !added) {
    return std::unexpected(keychain_error(kDataKeychainWriteFailed, added.error()));
  }
  platform::KeychainResult<SecretString> stored = keychain.get(service, kDatabaseSecretAccount);
  if (!stored) {
    return std::unexpected(keychain_error(kDataKeychainPostconditionFailed, stored.error()));
  }
  if (!(*stored == secret)) {
    return std::unexpected(
        NativeDataError::make(kDataKeychainPostconditionFailed, kSecretMismatchDiagnostic));
  }
  return secret;
}

// The passphrase derived from `secret`: the current parameters, or for an existing database that
// they do not open, the legacy ones.
ResolvedResult derive_for_directory(const std::filesystem::path& data_dir,
                                    const SecretString& secret) {
  KeyResult current = derive_database_key_with_parameters(secret, kCurrentKeyParameters.memory_kib,
                                                          kCurrentKeyParameters.passes);
  if (!current) return std::unexpected(std::move(current.error()));
  if (!DataStore::database_exists(data_dir)) {
    return ResolvedDatabaseKey{std::move(*current), std::nullopt};
  }
  auto verified = verify_existing_database_key(data_dir, *current);
  if (verified) return ResolvedDatabaseKey{std::move(*current), std::move(*verified)};
  if (verified.error().code != kDataLegacyKeyMismatch) return std::unexpected(verified.error());

  KeyResult legacy = derive_database_key_with_parameters(secret, kLegacyKeyParameters.memory_kib,
                                                         kLegacyKeyParameters.passes);
  if (!legacy) return std::unexpected(std::move(legacy.error()));
  verified = verify_existing_database_key(data_dir, *legacy);
  if (verified) return ResolvedDatabaseKey{std::move(*legacy), std::move(*verified)};
  if (verified.error().code == kDataLegacyKeyMismatch) {
    return std::unexpected(key_unavailable(kCredentialDoesNotUnlockDiagnostic));
  }
  return std::unexpected(verified.error());
}

}  // namespace

ResolvedResult resolve_native_database_key(const std::filesystem::path& data_dir,
                                           platform::Keychain* keychain) {
  if (keychain == nullptr) {
    return std::unexpected(
        keychain_error(kDataKeychainUnavailable, platform::KeychainError::backend_failed()));
  }
  const std::string service = database_key_service();
  const std::string account = migrated_key_account(data_dir);
  const std::filesystem::path legacy_file =
      data_dir / kLegacyKeyFolderName / kLegacyKeyFileName;

  std::error_code ignored;
  if (std::filesystem::exists(legacy_file, ignored)) {
    return migrate_legacy_key_file(data_dir, legacy_file, *keychain, service, account);
  }

  platform::KeychainResult<SecretString> migrated = keychain->get(service, account);
  if (migrated) {
    KeyResult key = require_hex_key(std::move(*migrated));
    if (!key) return std::unexpected(std::move(key.error()));
    return ResolvedDatabaseKey{std::move(*key), std::nullopt};
  }
  if (!migrated.error().is_not_found()) {
    return std::unexpected(keychain_error(kDataKeychainReadFailed, migrated.error()));
  }

  platform::KeychainResult<SecretString> stored = keychain->get(service, kDatabaseSecretAccount);
  KeyResult secret;
  if (stored) {
    secret = require_hex_key(std::move(*stored));
  } else if (!stored.error().is_not_found()) {
    return std::unexpected(keychain_error(kDataKeychainReadFailed, stored.error()));
  } else if (DataStore::database_exists(data_dir)) {
    return std::unexpected(NativeDataError::make(kDataKeychainKeyMissing, kKeyMissingDiagnostic));
  } else {
    secret = create_database_secret(*keychain, service);
  }
  if (!secret) return std::unexpected(std::move(secret.error()));
  return derive_for_directory(data_dir, *secret);
}

}  // namespace vask::data::store
