// A prepared statement of the store's database: values are bound by index, never spliced into
// SQL text; rows are stepped; columns are read with a declared type, and a value of another kind
// is a conversion error rather than a silent coercion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/store/sql/sql_error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vask::data::store {

namespace detail {

// One open database connection and whether a call on it has failed. Closed when destroyed.
// Owned by Connection or by the pool; statements point at it, so its address never changes.
struct OpenDatabase {
  explicit OpenDatabase(sqlite3* handle) : db(handle) {}
  OpenDatabase(const OpenDatabase&) = delete;
  OpenDatabase& operator=(const OpenDatabase&) = delete;
  ~OpenDatabase();

  // Marks the connection failed and describes the failure `result_code` with the database's text.
  SqlError fail(int result_code);

  sqlite3* const db;
  bool failed = false;
};

}  // namespace detail

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds parameter `index` (1-based, as ?1, ?2, ...).
  SqlStatus bind(int index, std::int64_t value);
  SqlStatus bind(int index, std::string_view text);
  SqlStatus bind(int index, std::nullopt_t);
  template <class T>
  SqlStatus bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, std::nullopt);
    return bind(index, *value);
  }

  // Binds `values` to ?1 .. ?n in order. A statement with another number of parameters is a
  // database-layer error (the range code), and nothing is bound then.
  template <class... Values>
  SqlStatus bind_all(const Values&... values) {
    if (SqlStatus count = require_parameter_count(static_cast<int>(sizeof...(Values))); !count) {
      return count;
    }
    SqlStatus status;
    int index = 0;
    // The fold stops at the first failed bind; `status` keeps its error.
    (void)((status = bind(++index, values), status.has_value()) && ...);
    return status;
  }

  // Advances to the next row: true when a row is ready to read, false when the statement is done.
  SqlResult<bool> step();
  // Steps until the statement is done, ignoring any rows.
  SqlStatus execute();
  // Makes the statement ready to run again and clears its bindings.
  SqlStatus reset();

  // Column readers for the current row (0-based). Requires: the last step() returned true.
  // A NULL where a value is required, another storage class, text that is not UTF-8 or an integer
  // out of range is SqlErrorKind::conversion.
  SqlResult<std::int64_t> column_i64(int column) const;
  SqlResult<std::optional<std::int64_t>> column_optional_i64(int column) const;
  SqlResult<std::uint64_t> column_u64(int column) const;
  SqlResult<std::string> column_text(int column) const;
  SqlResult<std::optional<std::string>> column_optional_text(int column) const;

 private:
  friend class Connection;
  Statement(detail::OpenDatabase* database, sqlite3_stmt* statement)
      : database_(database), statement_(statement) {}

  SqlStatus require_parameter_count(int count) const;
  SqlStatus check_bind(int result_code);

  detail::OpenDatabase* database_;
  sqlite3_stmt* statement_;  // null once moved from
};

}  // namespace vask::data::store
