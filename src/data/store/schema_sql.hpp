// The few SQLite operations the schema code runs on the opening connection: a batch, one prepared
// statement, a table's column names and an immediate transaction. Every failure is
// "data_storage_failed" carrying the database's own text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"

namespace vask::data::store::schema_sql {

using Outcome = std::expected<void, NativeDataError>;

// Runs every statement of `sql` in order with sqlite3_exec; stops at the first failure.
// Requires: `sql` is fixed text with no values spliced into it.
Outcome execute_batch(sqlite3* db, const char* sql);

// One prepared statement, finalised when it goes out of scope.
class Statement {
 public:
  static std::expected<Statement, NativeDataError> prepare(sqlite3* db, std::string_view sql);

  Outcome bind(int index, std::int64_t value);
  // True when a row is ready to be read, false when the statement is done.
  std::expected<bool, NativeDataError> step();
  // Column readers for the current row; a value of another storage class is a failure.
  std::expected<std::int64_t, NativeDataError> integer_column(int index) const;
  std::expected<std::string, NativeDataError> text_column(int index) const;

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

// The first column of the first row of `sql`, which must be of the named storage class.
// No row is a failure.
std::expected<std::int64_t, NativeDataError> single_integer(sqlite3* db, std::string_view sql);
std::expected<std::string, NativeDataError> single_text(sqlite3* db, std::string_view sql);

// The live column names of `table`, in table order, read once with "PRAGMA table_info".
// Requires: `table` is a fixed table name, never user input.
std::expected<std::vector<std::string>, NativeDataError> column_names(sqlite3* db,
                                                                      std::string_view table);

// A write transaction begun with BEGIN IMMEDIATE; rolled back on destruction unless committed.
class ImmediateTransaction {
 public:
  static std::expected<ImmediateTransaction, NativeDataError> begin(sqlite3* db);
  ImmediateTransaction(ImmediateTransaction&& other) noexcept;
  ImmediateTransaction& operator=(ImmediateTransaction&&) = delete;
  ImmediateTransaction(const ImmediateTransaction&) = delete;
  ImmediateTransaction& operator=(const ImmediateTransaction&) = delete;
  ~ImmediateTransaction();

  Outcome commit();

 private:
  explicit ImmediateTransaction(sqlite3* db) : db_(db) {}
  sqlite3* db_;  // null once committed or moved from
};

}  // namespace vask::data::store::schema_sql
