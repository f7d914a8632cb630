#include "data/store/sql/connection.hpp"

#include <sqlite3.h>

#include <atomic>
#include <string>
#include <utility>

#include "data/store/sql/internal/connection_pool.hpp"
#include "data/store/sql/store_errors.hpp"

namespace vask::data::store {

namespace {

std::atomic<std::uint64_t> keyed_connections{0};

// Runs fixed SQL text; a failure marks the connection failed.
SqlStatus execute_fixed(detail::OpenDatabase& database, const char* sql) {
  char* message = nullptr;
  const int result = sqlite3_exec(database.db, sql, nullptr, nullptr, &message);
  if (result == SQLITE_OK) return {};
  database.failed = true;
  SqlError error = SqlError::database(
      sqlite3_extended_errcode(database.db),
      message != nullptr ? message : sqlite3_errstr(result));
  sqlite3_free(message);
  return std::unexpected(std::move(error));
}

}  // namespace

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    release();
    database_ = std::move(other.database_);
    pool_ = std::move(other.pool_);
  }
  return *this;
}

Connection::~Connection() { release(); }

namespace {

// Whether a statement is still stepping. Idle statements may remain: the full-text module keeps
// its own prepared statements for as long as the connection lives.
bool has_busy_statement(sqlite3* db) {
  for (sqlite3_stmt* statement = sqlite3_next_stmt(db, nullptr); statement != nullptr;
       statement = sqlite3_next_stmt(db, statement)) {
    if (sqlite3_stmt_busy(statement) != 0) return true;
  }
  return false;
}

}  // namespace

void Connection::release() noexcept {
  if (database_ == nullptr) return;
  sqlite3* db = database_->db;
  const bool reusable = pool_ != nullptr && !database_->failed && sqlite3_get_autocommit(db) != 0 &&
                        !has_busy_statement(db);
  if (reusable) pool_->give_back(std::move(database_));
  database_.reset();
  pool_.reset();
}

SqlResult<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  const int result = sqlite3_prepare_v2(database_->db, sql.data(), static_cast<int>(sql.size()),
                                        &statement, nullptr);
  if (result != SQLITE_OK) return std::unexpected(database_->fail(result));
  if (statement == nullptr) {
    return std::unexpected(SqlError::database(SQLITE_MISUSE, "statement text is empty"));
  }
  return Statement(database_.get(), statement);
}

SqlStatus Connection::execute_batch(const char* sql) { return execute_fixed(*database_, sql); }

std::int64_t Connection::changes() const { return sqlite3_changes64(database_->db); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(database_->db) == 0; }

sqlite3* Connection::handle() const { return database_->db; }

std::expected<Connection, NativeDataError> open_keyed_connection(
    const std::filesystem::path& database_file, const foundation::SecretString& key,
    MissingFile missing) {
  const std::string& name = database_file.native();
  if (name.find('\0') != std::string::npos) {
    return std::unexpected(NativeDataError::storage("database path contains a NUL character"));
  }
  sqlite3* raw = nullptr;
  const int create = missing == MissingFile::create ? SQLITE_OPEN_CREATE : 0;
  const int opened = sqlite3_open_v2(
      name.c_str(), &raw, SQLITE_OPEN_READWRITE | create | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
      nullptr);
  // Owns the handle from here on: the library allocates one even when opening fails.
  auto database = std::make_unique<detail::OpenDatabase>(raw);
  if (opened != SQLITE_OK) {
    return std::unexpected(NativeDataError::storage(raw != nullptr ? sqlite3_errmsg(raw)
                                                                   : sqlite3_errstr(opened)));
  }
  // The same passphrase keying as the key pragma, without putting the key into SQL text.
  const std::string_view passphrase = key.reveal();
  if (sqlite3_key_v2(raw, "main", passphrase.data(), static_cast<int>(passphrase.size())) !=
      SQLITE_OK) {
    return std::unexpected(NativeDataError::storage(sqlite3_errmsg(raw)));
  }
  keyed_connections.fetch_add(1, std::memory_order_relaxed);
  if (SqlStatus setup = execute_fixed(*database,
                                      "PRAGMA cipher_memory_security=ON;\n"
                                      "PRAGMA foreign_keys=ON;\n"
                                      "PRAGMA secure_delete=ON;");
      !setup) {
    return std::unexpected(setup.error().storage());
  }
  if (sqlite3_busy_timeout(raw, kBusyTimeoutMs) != SQLITE_OK) {
    return std::unexpected(NativeDataError::storage(sqlite3_errmsg(raw)));
  }
  return Connection(std::move(database));
}

SqlStatus read_schema_table(Connection& connection) {
  SqlResult<Statement> probe = connection.prepare("SELECT count(*) FROM sqlite_master");
  if (!probe) return std::unexpected(std::move(probe.error()));
  SqlResult<bool> row = probe->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(SqlError::no_row());
  return {};
}

std::expected<void, NativeDataError> probe_connection(Connection& connection) {
  SqlStatus read = read_schema_table(connection);
  if (read) return {};
  if (read.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(key_unavailable("schema probe returned no row"));
  }
  return std::unexpected(key_unavailable(read.error().message));
}

std::uint64_t keyed_connections_opened() {
  return keyed_connections.load(std::memory_order_relaxed);
}

SqlResult<Transaction> Transaction::begin(Connection& connection) {
  if (SqlStatus begun = execute_fixed(*connection.database_, "BEGIN IMMEDIATE"); !begun) {
    return std::unexpected(std::move(begun.error()));
  }
  return Transaction(connection.database_.get());
}

Transaction::Transaction(Transaction&& other) noexcept
    : database_(std::exchange(other.database_, nullptr)) {}

Transaction::~Transaction() {
  if (database_ == nullptr || sqlite3_get_autocommit(database_->db) != 0) return;
  // A failed rollback leaves the connection inside the transaction; it is closed on release.
  (void)execute_fixed(*database_, "ROLLBACK");
}

SqlStatus Transaction::commit() {
  if (SqlStatus committed = execute_fixed(*database_, "COMMIT"); !committed) return committed;
  database_ = nullptr;
  return {};
}

}  // namespace vask::data::store
