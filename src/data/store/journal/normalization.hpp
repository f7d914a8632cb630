// The checks every store writer applies to its input before touching the database (trimmed and
// bounded text, identifiers, entity ids against their kind's prefix, operation ids, the ids that
// creations derive from them) and its helpers at the database border: existence and single-row
// checks, row collection and the mapping of failures to data errors. None holds state or a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/native_data_error.hpp"
#include "data/store/sql/connection.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"

namespace vask::data::store {

inline constexpr std::string_view kDataInvalidOperationId = "data_invalid_operation_id";
inline constexpr std::string_view kOperationIdDiagnostic =
    "operation id must be a bounded opaque identifier";
inline constexpr std::size_t kOperationIdMaxBytes = 160;
inline constexpr std::size_t kEntityIdMaxChars = 200;

using NormalizedText = std::expected<std::string, NativeDataError>;

// Trims Unicode White_Space from both ends. The result may be empty. Fails with
// "data_invalid_field" for `entity_kind` and `field` ("value must contain no more than <max>
// characters") when it holds more than `max_chars` Unicode scalar values or a NUL.
NormalizedText normalize_text(std::string_view text, std::size_t max_chars,
                              std::string_view entity_kind, std::string_view field);

// As normalize_text, but an empty result is refused too; the message for every refusal is
// "value must contain 1 to <max> characters".
NormalizedText normalize_required(std::string_view text, std::size_t max_chars,
                                  std::string_view entity_kind, std::string_view field);

// normalize_required, then every byte must be an ASCII letter or digit or one of "-./:_";
// otherwise "identifier contains unsupported characters".
NormalizedText normalize_identifier(std::string_view text, std::size_t max_chars,
                                    std::string_view entity_kind, std::string_view field);

// normalize_identifier with at most 200 characters, then the id must begin with `prefix`
// (case-sensitive); otherwise "identifier must start with <prefix>". The prefix alone is valid.
NormalizedText validate_entity_id(std::string_view text, std::string_view prefix,
                                  std::string_view entity_kind, std::string_view field);

// The trimmed operation id: 1 to 160 bytes of ASCII letters, digits and "-.:_". Otherwise
// "data_invalid_operation_id" for entity kind "mutation", field "operationId".
NormalizedText validate_operation_id(std::string_view text);

// The id of an entity created under `operation_id`: a prefix chosen by the kind ("project" ->
// "project", "chat_session" -> "chat", "chat_message" -> "message", any other kind itself), "_",
// and the first 32 hex digits of SHA-256("zelk2:<entity_kind>:<operation_id>"). Deterministic.
// Requires: `operation_id` has passed validate_operation_id.
std::string generated_entity_id(std::string_view entity_kind, std::string_view operation_id);

// Maps a failed write for `entity_kind`: a constraint violation (unique, foreign key, check, not
// null) becomes "data_conflict" with the diagnostic "<entity_kind> violates a unique or reference
// constraint" and no entity kind or field; anything else "data_storage_failed" with its own text.
NativeDataError map_constraint(std::string_view entity_kind, const SqlError& error);

// The database layer's conversion error for a record parser's failure inside a row reader: column
// 0 read as text, the parser's diagnostic kept as the cause. Its code, entity kind and field are
// dropped; storage() of the result is "data_storage_failed" with a text holding the diagnostic.
SqlError sql_decode_error(const NativeDataError& error);

// Whether `table` has a row whose `key_column` equals `key` (bound as text). "data_not_found" for
// `entity_kind` when it has none; "data_storage_failed" when the query fails.
// Requires: `table` and `key_column` are names from the store's own code, never from input.
std::expected<void, NativeDataError> require_exists(Connection& connection, std::string_view table,
                                                    std::string_view key_column,
                                                    std::string_view key,
                                                    std::string_view entity_kind);

// Runs one statement with `params` and returns the number of rows it changed. A failed statement
// is "data_storage_failed".
template <class... Params>
std::expected<std::int64_t, NativeDataError> execute_counted(Connection& connection,
                                                             std::string_view sql,
                                                             const Params&... params) {
  SqlResult<Statement> statement = connection.prepare(sql);
  if (!statement) return std::unexpected(statement.error().storage());
  SqlStatus ran = statement->bind_all(params...);
  if (ran) ran = statement->execute();
  if (!ran) return std::unexpected(ran.error().storage());
  return connection.changes();
}

// Runs an UPDATE that must change exactly one row: none is "data_not_found" for `entity_kind`,
// more than one "data_postcondition_failed" ("mutation changed more than one row"), a failed
// statement "data_storage_failed".
// Requires: a transaction is open on `connection`; the caller rolls it back on any error.
template <class... Params>
std::expected<void, NativeDataError> update_one(Connection& connection, std::string_view sql,
                                                std::string_view entity_kind,
                                                const Params&... params) {
  auto counted = execute_counted(connection, sql, params...);
  if (!counted) return std::unexpected(std::move(counted.error()));
  const std::int64_t changed = *counted;
  if (changed == 0) return std::unexpected(NativeDataError::not_found(entity_kind));
  if (changed > 1) {
    return std::unexpected(
        NativeDataError::make(kDataPostconditionFailed, kMoreThanOneRowDiagnostic));
  }
  return {};
}

// Reads every remaining row of `statement` with `read_row(const Statement&)`, which returns a
// SqlResult; the values in order. The first failing step or row ends it: "data_storage_failed"
// with that failure's text.
template <class ReadRow>
std::expected<std::vector<row_value_t<ReadRow>>, NativeDataError> collect_rows(
    Statement& statement, ReadRow&& read_row) {
  auto rows = read_rows(statement, std::forward<ReadRow>(read_row));
  if (!rows) return std::unexpected(rows.error().storage());
  return std::move(*rows);
}

}  // namespace vask::data::store
