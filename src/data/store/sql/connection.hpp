// A keyed connection to the store's encrypted database, and the write transaction on it.
// A Connection is handed out by open_store_connection() and given back to the store's pool when
// released, unless a call on it failed or it is still inside a transaction; then it is closed.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"
#include "foundation/secret_string.hpp"

struct sqlite3;

namespace vask::data::store {

class ConnectionPool;

// What open_keyed_connection does when the database file is not there.
enum class MissingFile { create, fail };

// How long a connection waits for another process's lock on the file before failing busy.
inline constexpr int kBusyTimeoutMs = 5000;

class Connection {
 public:
  Connection(Connection&& other) noexcept = default;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Returns the connection to its pool when it is reusable (no failure, no open transaction, no
  // unfinished statement); closes it otherwise.
  ~Connection();

  // Prepares one statement. Requires: the statement does not outlive this connection.
  SqlResult<Statement> prepare(std::string_view sql);

  // Runs every statement of `sql` in order, stopping at the first failure.
  // Requires: `sql` is fixed program text; values go through prepare() and bind.
  SqlStatus execute_batch(const char* sql);

  // Rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
  std::int64_t changes() const;

  // Whether a transaction is open on this connection.
  bool in_transaction() const;

  // The library's handle, for code that works on a raw connection (the schema setup). A failure
  // met through it is not seen by the pool, so such code must not leave a transaction open.
  sqlite3* handle() const;

 private:
  friend class ConnectionPool;
  friend class Transaction;
  friend std::expected<Connection, NativeDataError> open_keyed_connection(
      const std::filesystem::path& database_file, const foundation::SecretString& key,
      MissingFile missing);

  explicit Connection(std::unique_ptr<detail::OpenDatabase> database)
      : database_(std::move(database)) {}
  void release() noexcept;

  std::unique_ptr<detail::OpenDatabase> database_;
  std::shared_ptr<ConnectionPool> pool_;  // null: closed when released
};

// Opens `database_file` read-write (created when missing, unless `missing` says to fail) and sets
// the connection up: the key as the database passphrase, memory security, foreign keys, secure
// delete and the busy timeout. Nothing is read, so a wrong key shows only at the first read. The
// connection is not pooled; it can be handed to a pool with ConnectionPool::adopt.
// Requires: `key` is the database passphrase text.
// Fails with "data_storage_failed" and the database's text.
std::expected<Connection, NativeDataError> open_keyed_connection(
    const std::filesystem::path& database_file, const foundation::SecretString& key,
    MissingFile missing = MissingFile::create);

// Reads the schema table once, the first read under the key. A wrong key fails here with the
// database's "not a database" result code.
SqlStatus read_schema_table(Connection& connection);

// read_schema_table as a check of a store connection. Fails with "data_key_unavailable" and the
// database's text (for a wrong key, "file is not a database").
std::expected<void, NativeDataError> probe_connection(Connection& connection);

// How many connections this process has keyed so far. Each pays the database library's
// passphrase stretching when it first reads, the largest cost of opening the store.
std::uint64_t keyed_connections_opened();

// A write transaction, begun with BEGIN IMMEDIATE so that the write lock on the file is taken at
// the start and a read-then-write never meets a busy failure halfway. Rolled back when destroyed
// unless committed. Requires: the connection outlives it.
class Transaction {
 public:
  static SqlResult<Transaction> begin(Connection& connection);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // Commits. On failure the transaction is rolled back when this value is destroyed.
  SqlStatus commit();

 private:
  explicit Transaction(detail::OpenDatabase* database) : database_(database) {}

  detail::OpenDatabase* database_;  // null once committed or moved from
};

}  // namespace vask::data::store
