#include "data/store/sql/statement.hpp"

#include <sqlite3.h>

#include <utility>

#include <fmt/format.h>

#include "foundation/unicode_text.hpp"

namespace vask::data::store {

namespace {

std::string_view storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "integer";
    case SQLITE_FLOAT: return "real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "blob";
    default: return "null";
  }
}

SqlError wrong_storage_class(int column, std::string_view declared_type, int actual) {
  return SqlError::conversion(column, declared_type,
                              fmt::format("found {}", storage_class_name(actual)));
}

}  // namespace

namespace detail {

OpenDatabase::~OpenDatabase() { sqlite3_close_v2(db); }

SqlError OpenDatabase::fail(int result_code) {
  failed = true;
  const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result_code);
  return SqlError::database(result_code, text != nullptr ? text : sqlite3_errstr(result_code));
}

}  // namespace detail

Statement::Statement(Statement&& other) noexcept
    : database_(other.database_), statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    database_ = other.database_;
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

SqlStatus Statement::check_bind(int result_code) {
  if (result_code == SQLITE_OK) return {};
  return std::unexpected(database_->fail(result_code));
}

SqlStatus Statement::bind(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(statement_, index, value));
}

SqlStatus Statement::bind(int index, std::string_view text) {
  return check_bind(sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                        SQLITE_TRANSIENT, SQLITE_UTF8));
}

SqlStatus Statement::bind(int index, std::nullopt_t) {
  return check_bind(sqlite3_bind_null(statement_, index));
}

SqlStatus Statement::require_parameter_count(int count) const {
  const int expected = sqlite3_bind_parameter_count(statement_);
  if (expected == count) return {};
  return std::unexpected(SqlError::database(
      SQLITE_RANGE, fmt::format("statement takes {} parameters but {} were given", expected,
                                count)));
}

SqlResult<bool> Statement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  return std::unexpected(database_->fail(result));
}

SqlStatus Statement::execute() {
  for (;;) {
    SqlResult<bool> row = step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return {};
  }
}

SqlStatus Statement::reset() {
  const int result = sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  if (result != SQLITE_OK) return std::unexpected(database_->fail(result));
  return {};
}

SqlResult<std::int64_t> Statement::column_i64(int column) const {
  const int type = sqlite3_column_type(statement_, column);
  if (type != SQLITE_INTEGER) return std::unexpected(wrong_storage_class(column, "integer", type));
  return static_cast<std::int64_t>(sqlite3_column_int64(statement_, column));
}

SqlResult<std::optional<std::int64_t>> Statement::column_optional_i64(int column) const {
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  SqlResult<std::int64_t> value = column_i64(column);
  if (!value) return std::unexpected(std::move(value.error()));
  return *value;
}

SqlResult<std::uint64_t> Statement::column_u64(int column) const {
  SqlResult<std::int64_t> value = column_i64(column);
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value < 0) {
    return std::unexpected(
        SqlError::conversion(column, "unsigned integer", fmt::format("{} is negative", *value)));
  }
  return static_cast<std::uint64_t>(*value);
}

SqlResult<std::string> Statement::column_text(int column) const {
  const int type = sqlite3_column_type(statement_, column);
  if (type != SQLITE_TEXT) return std::unexpected(wrong_storage_class(column, "text", type));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  if (bytes == nullptr && size > 0) {
    return std::unexpected(database_->fail(sqlite3_errcode(database_->db)));
  }
  std::string text(bytes == nullptr ? "" : bytes, static_cast<std::size_t>(size));
  if (!foundation::is_valid_utf8(text)) {
    return std::unexpected(SqlError::conversion(column, "text", "invalid UTF-8"));
  }
  return text;
}

SqlResult<std::optional<std::string>> Statement::column_optional_text(int column) const {
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  SqlResult<std::string> value = column_text(column);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::move(*value);
}

}  // namespace vask::data::store
