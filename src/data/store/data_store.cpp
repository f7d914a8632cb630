#include "data/store/data_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "data/store/internal/store_connection.hpp"
#include "data/store/sql/database_key.hpp"
#include "data/store/sql/general_assistant.hpp"
#include "data/store/sql/internal/connection_pool.hpp"
#include "data/store/sql/key_resolution.hpp"
#include "data/store/sql/schema.hpp"
#include "data/store/sql/store_errors.hpp"
#include "foundation/clock.hpp"
#include "foundation/private_files.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::data::store {

namespace {

using Status = std::expected<void, NativeDataError>;

constexpr std::array<char, 16> kPlaintextHeader = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                   'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

Status create_data_directory(const std::filesystem::path& data_dir) {
  if (foundation::Status created = foundation::ensure_private_directory(data_dir); !created) {
    return std::unexpected(NativeDataError::storage(created.error().message));
  }
  std::error_code error;
  std::filesystem::permissions(data_dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, error);
  if (error) return std::unexpected(NativeDataError::storage(error.message()));
  return {};
}

// Everything the opening does on its first connection, which is released afterwards.
Status prepare_database(const DataStore& store) {
  std::expected<Connection, NativeDataError> connection = open_store_connection(store);
  if (!connection) return std::unexpected(std::move(connection.error()));
  const std::int64_t now_ms = foundation::unix_time_ms_i64();
  if (Status prepared = prepare_schema(*connection, now_ms); !prepared) return prepared;
  if (Status seeded = ensure_general_assistant(*connection, now_ms); !seeded) return seeded;
  if (Status made_private = set_private_file_permissions(store.database_path()); !made_private) {
    return made_private;
  }
  return verify_schema(*connection);
}

}  // namespace

struct DataStore::Shared {
  foundation::PlainMutex initialization_lock;
  foundation::PlainMutex write_lock;
  foundation::PlainMutex telemetry_lock;
  std::shared_ptr<ConnectionPool> pool = std::make_shared<ConnectionPool>(kConnectionPoolCapacity);
  CompletedTurnVerifier verifier;
};

DataStore::DataStore(std::filesystem::path database_path, foundation::SecretString key,
                     std::shared_ptr<launch::ActivityLogger> logger, CompletedTurnVerifier verifier)
    : database_path_(std::move(database_path)),
      key_(std::move(key)),
      shared_(std::make_shared<Shared>()),
      logger_(std::move(logger)) {
  shared_->verifier = std::move(verifier);
}

DataStore::DataStore(const DataStore& other)
    : database_path_(other.database_path_),
      key_(other.key_.clone()),
      shared_(other.shared_),
      logger_(other.logger_) {}

DataStore& DataStore::operator=(const DataStore& other) {
  if (this != &other) {
    database_path_ = other.database_path_;
    key_ = other.key_.clone();
    shared_ = other.shared_;
    logger_ = other.logger_;
  }
  return *this;
}

std::expected<DataStore, NativeDataError> DataStore::open_with_logger(
    const std::filesystem::path& data_dir, std::shared_ptr<launch::ActivityLogger> logger,
    std::shared_ptr<platform::Keychain> keychain, StoreOptions options) {
  std::expected<ResolvedDatabaseKey, NativeDataError> key =
      resolve_native_database_key(data_dir, keychain.get());
  if (!key) return std::unexpected(std::move(key.error()));
  if (Status created = create_data_directory(data_dir); !created) {
    return std::unexpected(std::move(created.error()));
  }
  DataStore store(data_dir / kDatabaseFileName, std::move(key->key), std::move(logger),
                  std::move(options.verify_completed_turn));
  if (key->verified_connection) {
    // Adopted and released at once, it waits in the pool: the opening's first connection is the
    // one that proved the key, so the database's passphrase stretching runs once.
    store.shared_->pool->adopt(std::move(*key->verified_connection));
  }
  if (Status prepared = prepare_database(store); !prepared) {
    return std::unexpected(std::move(prepared.error()));
  }
  if (Status expired = run_expiry_passes(options.expiry_passes, store); !expired) {
    return std::unexpected(std::move(expired.error()));
  }
  if (Status encrypted = verify_encryption(store.database_path()); !encrypted) {
    return std::unexpected(std::move(encrypted.error()));
  }
  return store;
}

std::expected<Connection, NativeDataError> open_store_connection(const DataStore& store) {
  auto guard = store.shared_->initialization_lock.lock();
  if (!guard) {
    return std::unexpected(
        NativeDataError::make(kDataStoreBusy, kInitializationLockUnavailableDiagnostic));
  }
  std::optional<Connection> pooled = store.shared_->pool->take();
  if (!pooled) {
    std::expected<Connection, NativeDataError> opened =
        open_keyed_connection(store.database_path_, store.key_);
    if (!opened) return std::unexpected(std::move(opened.error()));
    pooled = store.shared_->pool->adopt(std::move(*opened));
  }
  if (Status probed = probe_connection(*pooled); !probed) {
    return std::unexpected(std::move(probed.error()));
  }
  return std::move(*pooled);
}

const CompletedTurnVerifier& DataStore::completed_turn_verifier() const {
  return shared_->verifier;
}

foundation::PlainMutex& DataStore::initialization_lock() const {
  return shared_->initialization_lock;
}

foundation::PlainMutex& DataStore::write_lock() const { return shared_->write_lock; }

foundation::PlainMutex& DataStore::telemetry_lock() const { return shared_->telemetry_lock; }

bool DataStore::database_exists(const std::filesystem::path& data_dir) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(data_dir / kDatabaseFileName, ignored);
}

std::expected<void, NativeDataError> DataStore::verify_encryption(
    const std::filesystem::path& database_file) {
  const foundation::UniqueFd fd(::open(database_file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    return std::unexpected(NativeDataError::storage(std::generic_category().message(errno)));
  }
  std::array<char, kPlaintextHeader.size()> header{};
  std::size_t size = 0;
  while (size < header.size()) {
    const ssize_t count = ::read(fd.get(), header.data() + size, header.size() - size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      return std::unexpected(NativeDataError::storage(std::generic_category().message(errno)));
    }
    if (count == 0) {
      return std::unexpected(
          NativeDataError::storage("database file is shorter than its 16-byte header"));
    }
    size += static_cast<std::size_t>(count);
  }
  if (header == kPlaintextHeader) {
    return std::unexpected(
        NativeDataError::make(kDataEncryptionFailed, kPlaintextHeaderDiagnostic));
  }
  return {};
}

std::expected<void, NativeDataError> set_private_file_permissions(
    const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
      std::filesystem::perm_options::replace, error);
  if (error) return std::unexpected(NativeDataError::storage(error.message()));
  return {};
}

}  // namespace vask::data::store
