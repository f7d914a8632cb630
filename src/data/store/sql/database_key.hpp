// The database key: a random secret kept in the Keychain, stretched with Argon2id into the
// passphrase the database is keyed with, and the check that a candidate passphrase opens an
// existing database file. The key is never written to disk.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/sql/connection.hpp"
#include "foundation/secret_string.hpp"

namespace vask::data::store {

// The database file inside the data directory.
inline constexpr std::string_view kDatabaseFileName = "vask-zelk2.sqlite";

// Keychain account of the database secret, shared by every data directory of the user.
inline constexpr std::string_view kDatabaseSecretAccount = "xeru-nkshv.gxblkkyd-ynmjyw.d7";
// Keychain account of a passphrase migrated from a legacy key file: this prefix followed by the
// SHA-256 of the data directory's path.
inline constexpr std::string_view kMigratedKeyAccountPrefix = "data-store.migrated-key.v1.";

struct KeyDerivationParameters {
  std::uint32_t memory_kib;
  std::uint32_t passes;
};
// Every new database is keyed with the current set; the legacy set only opens older files.
inline constexpr KeyDerivationParameters kCurrentKeyParameters{19456, 3};
inline constexpr KeyDerivationParameters kLegacyKeyParameters{64, 1};

// The Keychain service of the database items: the provider-key vault's service, the bundle
// identifier followed by ".credentials".
std::string database_key_service();

// The Argon2id salt: a versioned label, the operating system and the CPU architecture of this
// build, joined by colons.
std::string database_key_salt();

// The migrated-key account of `data_dir`. The path is hashed as UTF-8 text; bytes that are not
// valid UTF-8 count as U+FFFD.
std::string migrated_key_account(const std::filesystem::path& data_dir);

// Whether `text` is exactly 64 hexadecimal digits (either case): the only form of a key or
// secret this store accepts from the Keychain or a key file.
bool is_hex_key_text(std::string_view text);

// A new database secret: 32 bytes of the system's random source as 64 lower-case hexadecimal
// digits; the raw bytes are wiped. Fails with "data_storage_failed" when the source fails.
std::expected<foundation::SecretString, NativeDataError> generate_database_secret();

// The passphrase derived from `secret` (its text as UTF-8 bytes is the password) with Argon2id,
// version 0x13, one lane, 32 bytes of output, written as 64 lower-case hexadecimal digits.
// Fails with "data_storage_failed" and the library's text (memory below the minimum, for example).
std::expected<foundation::SecretString, NativeDataError> derive_database_key_with_parameters(
    const foundation::SecretString& secret, std::uint32_t memory_kib, std::uint32_t passes);

// Success when `data_dir` holds no database file (no connection), or when `candidate` opens it:
// then the keyed connection that read it, set up as open_keyed_connection sets up every
// connection, so that the store can use it instead of keying another. The file is only read.
// Fails with "data_legacy_key_mismatch" when the file does not read as a database under
// `candidate`, "data_storage_failed" for any other failure.
std::expected<std::optional<Connection>, NativeDataError> verify_existing_database_key(
    const std::filesystem::path& data_dir, const foundation::SecretString& candidate);

}  // namespace vask::data::store
