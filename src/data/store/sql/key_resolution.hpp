// Finding the passphrase of a data directory's database before anything is created on disk:
// a legacy key file is migrated into the Keychain once, a migrated passphrase is used as it is,
// otherwise the Keychain's database secret is derived (created first when neither it nor a
// database exists). Nothing here deletes or overwrites a Keychain item or a database.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/sql/connection.hpp"
#include "foundation/secret_string.hpp"
#include "platform/keychain.hpp"

namespace vask::data::store {

// The legacy key file, relative to the data directory; removed once migrated.
inline constexpr std::string_view kLegacyKeyFolderName = "test-vault";
inline constexpr std::string_view kLegacyKeyFileName = "database-key-v1";

struct ResolvedDatabaseKey {
  foundation::SecretString key;
  // The keyed connection that proved `key` opens the existing database, for the store to use;
  // none when the key needed no check (a new database, a migrated passphrase).
  std::optional<Connection> verified_connection;
};

// The passphrase of the database in `data_dir`. A null `keychain` (none could be opened) fails
// with "data_keychain_unavailable". Every Keychain value used is first checked to be 64
// hexadecimal digits ("data_key_unavailable" otherwise). Other errors, each leaving the Keychain
// and the database file as they were:
//   legacy file: "data_legacy_key_invalid", "data_legacy_key_mismatch", "data_storage_failed",
//     the import's own codes ("keychain_migration_*"), "data_keychain_read_failed";
//   Keychain: "data_keychain_read_failed", "data_keychain_key_missing" (no item but a database),
//     "data_keychain_write_failed", "data_keychain_postcondition_failed";
//   derivation: "data_key_unavailable" when neither parameter set opens the existing database.
std::expected<ResolvedDatabaseKey, NativeDataError> resolve_native_database_key(
    const std::filesystem::path& data_dir, platform::Keychain* keychain);

}  // namespace vask::data::store
