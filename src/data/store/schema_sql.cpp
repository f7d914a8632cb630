#include "data/store/schema_sql.hpp"

#include <fmt/format.h>

#include <utility>

namespace vask::data::store::schema_sql {
namespace {

std::unexpected<NativeDataError> database_failure(sqlite3* db) {
  return std::unexpected(NativeDataError::storage(sqlite3_errmsg(db)));
}

std::string_view storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "integer";
    case SQLITE_FLOAT: return "real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "blob";
    default: return "null";
  }
}

// `sql` prepared and stepped onto its first row; no row is a failure.
std::expected<Statement, NativeDataError> first_row(sqlite3* db, std::string_view sql) {
  auto statement = Statement::prepare(db, sql);
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(NativeDataError::storage(fmt::format("no row from {}", sql)));
  return statement;
}

}  // namespace

Outcome execute_batch(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
  std::string text = message != nullptr ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return std::unexpected(NativeDataError::storage(text));
}

std::expected<Statement, NativeDataError> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(statement);
    return database_failure(db);
  }
  if (statement == nullptr) return std::unexpected(NativeDataError::storage("statement is empty"));
  return Statement(db, statement);
}

Outcome Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_.get(), index, value) != SQLITE_OK) return database_failure(db_);
  return {};
}

std::expected<bool, NativeDataError> Statement::step() {
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return database_failure(db_);
}

std::expected<std::int64_t, NativeDataError> Statement::integer_column(int index) const {
  const int type = sqlite3_column_type(statement_.get(), index);
  if (type != SQLITE_INTEGER) {
    return std::unexpected(NativeDataError::storage(
        fmt::format("column {} ({}) holds {}, expected integer", index,
                    sqlite3_column_name(statement_.get(), index), storage_class_name(type))));
  }
  return sqlite3_column_int64(statement_.get(), index);
}

std::expected<std::string, NativeDataError> Statement::text_column(int index) const {
  const int type = sqlite3_column_type(statement_.get(), index);
  if (type != SQLITE_TEXT) {
    return std::unexpected(NativeDataError::storage(
        fmt::format("column {} ({}) holds {}, expected text", index,
                    sqlite3_column_name(statement_.get(), index), storage_class_name(type))));
  }
  const auto* bytes = sqlite3_column_text(statement_.get(), index);
  const int size = sqlite3_column_bytes(statement_.get(), index);
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

std::expected<std::int64_t, NativeDataError> single_integer(sqlite3* db, std::string_view sql) {
  auto statement = first_row(db, sql);
  if (!statement) return std::unexpected(statement.error());
  return statement->integer_column(0);
}

std::expected<std::string, NativeDataError> single_text(sqlite3* db, std::string_view sql) {
  auto statement = first_row(db, sql);
  if (!statement) return std::unexpected(statement.error());
  return statement->text_column(0);
}

std::expected<std::vector<std::string>, NativeDataError> column_names(sqlite3* db,
                                                                      std::string_view table) {
  auto statement = Statement::prepare(db, fmt::format("PRAGMA table_info({})", table));
  if (!statement) return std::unexpected(statement.error());
  std::vector<std::string> names;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return names;
    auto name = statement->text_column(1);
    if (!name) return std::unexpected(name.error());
    names.push_back(std::move(*name));
  }
}

std::expected<ImmediateTransaction, NativeDataError> ImmediateTransaction::begin(sqlite3* db) {
  if (auto begun = execute_batch(db, "BEGIN IMMEDIATE"); !begun) {
    return std::unexpected(begun.error());
  }
  return ImmediateTransaction(db);
}

ImmediateTransaction::ImmediateTransaction(ImmediateTransaction&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

ImmediateTransaction::~ImmediateTransaction() {
  // A failed statement may already have ended the transaction; ROLLBACK then only reports that.
  if (db_ != nullptr) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Outcome ImmediateTransaction::commit() {
  auto committed = execute_batch(db_, "COMMIT");
  if (committed) db_ = nullptr;
  return committed;
}

}  // namespace vask::data::store::schema_sql
