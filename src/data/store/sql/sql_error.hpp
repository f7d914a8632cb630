// The error of the database layer under the store: a failure the database reported, a column
// value that did not convert to the type asked for, or a single-row query that found no row.
// Store code turns it into a NativeDataError at its border; most often with storage().
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"

namespace vask::data::store {

enum class SqlErrorKind {
  database,    // the database library reported a failure; `result_code` holds its code
  conversion,  // a column value is NULL, of another storage class, out of range or not UTF-8
  no_row,      // a single-row query returned no row
};

struct SqlError {
  SqlErrorKind kind = SqlErrorKind::database;
  int result_code = 0;  // the extended result code for `database`, else 0
  std::string message;  // the database's own text, or a description of the conversion

  // A failure reported by the database: `result_code` and its message.
  static SqlError database(int result_code, std::string_view message);
  // Column `column` could not be read as `declared_type`; `cause` says why and is kept in the
  // message word for word (a record parser's diagnostic, for example).
  static SqlError conversion(int column, std::string_view declared_type, std::string_view cause);
  static SqlError no_row();

  // Whether the database refused a write for a constraint (unique, foreign key, check, not null).
  bool is_constraint() const;

  // "data_storage_failed" carrying `message`.
  NativeDataError storage() const { return NativeDataError::storage(message); }

  friend bool operator==(const SqlError&, const SqlError&) = default;
};

template <class T>
using SqlResult = std::expected<T, SqlError>;
using SqlStatus = std::expected<void, SqlError>;

}  // namespace vask::data::store
