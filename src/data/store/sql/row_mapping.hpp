// Turning query rows into values. A row reader maps the current row of a statement to a value
// (SqlResult<T>(const Statement&)); these helpers apply it to every row, or to the one row of a
// single-row query, and stop at the first failure.
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/store/sql/connection.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"

namespace vask::data::store {

template <class ReadRow>
using row_value_t = typename std::invoke_result_t<ReadRow&, const Statement&>::value_type;

// Reads every remaining row of `statement` with `read_row`, in the statement's order. The first
// failing step or row ends the read with its error; no partial list is returned.
template <class ReadRow>
SqlResult<std::vector<row_value_t<ReadRow>>> read_rows(Statement& statement, ReadRow&& read_row) {
  std::vector<row_value_t<ReadRow>> rows;
  for (;;) {
    SqlResult<bool> has_row = statement.step();
    if (!has_row) return std::unexpected(std::move(has_row.error()));
    if (!*has_row) return rows;
    auto value = read_row(std::as_const(statement));
    if (!value) return std::unexpected(std::move(value.error()));
    rows.push_back(std::move(*value));
  }
}

// Prepares `sql` and binds `params` to ?1 .. ?n; another number than the statement takes is a
// database-layer error.
template <class... Params>
SqlResult<Statement> prepare_bound(Connection& connection, std::string_view sql,
                                   const Params&... params) {
  SqlResult<Statement> statement = connection.prepare(sql);
  if (!statement) return statement;
  if (SqlStatus bound = statement->bind_all(params...); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  return statement;
}

// Prepares `sql` with `params` bound (see prepare_bound) and runs it to its end, ignoring rows.
template <class... Params>
SqlStatus execute_bound(Connection& connection, std::string_view sql, const Params&... params) {
  SqlResult<Statement> statement = prepare_bound(connection, sql, params...);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return statement->execute();
}

// Prepares `sql` with `params` bound (see prepare_bound) and reads every row with `read_row`, as
// read_rows does.
template <class ReadRow, class... Params>
SqlResult<std::vector<row_value_t<ReadRow>>> query_rows(Connection& connection,
                                                        std::string_view sql, ReadRow&& read_row,
                                                        const Params&... params) {
  SqlResult<Statement> statement = prepare_bound(connection, sql, params...);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return read_rows(*statement, std::forward<ReadRow>(read_row));
}

// Prepares `sql` with `params` bound (see prepare_bound), steps once and reads the first row with
// `read_row`. A query without a row fails with SqlErrorKind::no_row, which callers may treat as
// absence.
template <class ReadRow, class... Params>
SqlResult<row_value_t<ReadRow>> query_single_row(Connection& connection, std::string_view sql,
                                                 ReadRow&& read_row, const Params&... params) {
  SqlResult<Statement> statement = prepare_bound(connection, sql, params...);
  if (!statement) return std::unexpected(std::move(statement.error()));
  SqlResult<bool> has_row = statement->step();
  if (!has_row) return std::unexpected(std::move(has_row.error()));
  if (!*has_row) return std::unexpected(SqlError::no_row());
  return read_row(std::as_const(*statement));
}

}  // namespace vask::data::store
