// The handle to the encrypted store: the database file, the passphrase that unlocks it, the three
// process-wide locks every copy shares (initialization, write, telemetry), the pool of keyed
// connections, the completed-turn verifier it was opened with and the optional activity logger.
// Made once by open_with_logger; copies are cheap. Code outside the store reaches its connections
// through the accessors (journal/accessors.hpp).
#pragma once

#include <expected>
#include <filesystem>
#include <memory>

#include "data/native_data_error.hpp"
#include "data/store/completed_turn_verifier.hpp"
#include "data/store/expiry_passes.hpp"
#include "foundation/guarded_mutex.hpp"
#include "foundation/secret_string.hpp"
#include "launch/activity_logger.hpp"
#include "platform/keychain.hpp"

namespace vask::data::store {

class Connection;

// What an opening is given besides its folder, logger and Keychain.
struct StoreOptions {
  // The judge of committed chat turns. Without one the store confirms no completed turn: every
  // request to do so fails with "activity_evidence_required" (conversation_activity.hpp).
  CompletedTurnVerifier verify_completed_turn;
  ExpiryPasses expiry_passes;
};

class DataStore {
 public:
  // Opens the store of `data_dir`, in this order: resolves the key (before anything is created on
  // disk; see key_resolution.hpp), creates `data_dir` (0700), opens the first connection (the one
  // that verified the key against an existing file, if any, kept in the pool; else a new one,
  // the file created when missing), refuses another schema version before writing, runs the schema
  // script and migrations, seeds the built-in assistant, makes the file 0600, verifies the schema
  // and its integrity, runs the expiry passes of `options` and checks that the file is encrypted.
  // The first error is returned; what earlier steps created stays.
  // `logger` may be null (command-line dumps). A null `keychain` is "data_keychain_unavailable".
  static std::expected<DataStore, NativeDataError> open_with_logger(
      const std::filesystem::path& data_dir, std::shared_ptr<launch::ActivityLogger> logger,
      std::shared_ptr<platform::Keychain> keychain, StoreOptions options = {});

  // A copy has its own copy of the passphrase (wiped when it goes) and shares the locks, the
  // connection pool, the verifier and the logger. A moved-from handle may only be assigned or
  // destroyed.
  DataStore(const DataStore& other);
  DataStore& operator=(const DataStore& other);
  DataStore(DataStore&&) noexcept = default;
  DataStore& operator=(DataStore&&) noexcept = default;
  ~DataStore() = default;

  const std::filesystem::path& database_path() const { return database_path_; }
  const std::shared_ptr<launch::ActivityLogger>& activity_logger() const { return logger_; }
  // The verifier of the options the store was opened with; empty when none was given.
  const CompletedTurnVerifier& completed_turn_verifier() const;

  // The process-wide locks. Order: the write or telemetry lock before the initialization lock,
  // never the reverse; none is re-entrant. Each user maps a broken lock to its own error.
  foundation::PlainMutex& initialization_lock() const;
  foundation::PlainMutex& write_lock() const;
  foundation::PlainMutex& telemetry_lock() const;

  // Whether `data_dir` holds the database file as a regular file (links followed). Never fails.
  static bool database_exists(const std::filesystem::path& data_dir);

  // Fails with "data_encryption_failed" when the first 16 bytes of `database_file` are a
  // plaintext SQLite header, "data_storage_failed" when they cannot be read.
  static std::expected<void, NativeDataError> verify_encryption(
      const std::filesystem::path& database_file);

 private:
  struct Shared;

  friend std::expected<Connection, NativeDataError> open_store_connection(const DataStore& store);

  DataStore(std::filesystem::path database_path, foundation::SecretString key,
            std::shared_ptr<launch::ActivityLogger> logger, CompletedTurnVerifier verifier);

  std::filesystem::path database_path_;
  foundation::SecretString key_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<launch::ActivityLogger> logger_;
};

// Sets `path` to mode 0600. Fails with "data_storage_failed".
std::expected<void, NativeDataError> set_private_file_permissions(
    const std::filesystem::path& path);

}  // namespace vask::data::store
