// Reading the columns of a statement's current row as declared types in one call: into a tuple,
// or into the listed members of a record. Columns are read in order and the first one that fails
// ends the read with its error, so a row reader names its columns once and handles one error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"

namespace vask::data::store {

// Column `column` of the current row as `Value`: text, a signed or unsigned integer, or optional
// text or signed integer where NULL reads as nothing. Conversion rules are Statement's.
template <class Value>
SqlResult<Value> read_column(const Statement& row, int column) {
  if constexpr (std::is_same_v<Value, std::string>) {
    return row.column_text(column);
  } else if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
    return row.column_optional_text(column);
  } else if constexpr (std::is_same_v<Value, std::int64_t>) {
    return row.column_i64(column);
  } else if constexpr (std::is_same_v<Value, std::optional<std::int64_t>>) {
    return row.column_optional_i64(column);
  } else {
    static_assert(std::is_same_v<Value, std::uint64_t>, "no column reader for this type");
    return row.column_u64(column);
  }
}

namespace detail {

// Reads `column` into `out`; on failure keeps the error in `failure` and returns false.
template <class Value>
bool read_column_into(const Statement& row, int column, Value& out,
                      std::optional<SqlError>& failure) {
  SqlResult<Value> value = read_column<Value>(row, column);
  if (!value) {
    failure = std::move(value.error());
    return false;
  }
  out = std::move(*value);
  return true;
}

}  // namespace detail

// Columns `first_column`, `first_column` + 1, ... as `Values`, in order.
template <class... Values>
SqlResult<std::tuple<Values...>> read_columns(const Statement& row, int first_column = 0) {
  std::tuple<Values...> values;
  std::optional<SqlError> failure;
  std::apply(
      [&](Values&... out) {
        int column = first_column;
        (detail::read_column_into(row, column++, out, failure) && ...);
      },
      values);
  if (failure) return std::unexpected(std::move(*failure));
  return values;
}

// Columns 0, 1, ... into the members `fields` of a value-initialised `Record`, in order.
template <class Record, class... Fields>
SqlResult<Record> read_record(const Statement& row, Fields Record::*... fields) {
  Record record{};
  std::optional<SqlError> failure;
  int column = 0;
  (detail::read_column_into(row, column++, record.*fields, failure) && ...);
  if (failure) return std::unexpected(std::move(*failure));
  return record;
}

}  // namespace vask::data::store
