// Reading back what the mutation journal committed: the data_mutations row of an operation id,
// proved against its stored digest and rebuilt into the MutationResult the write returned. A row
// that does not verify or decode is refused, never repaired.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/store/sql/connection.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"

namespace vask::data::store {

// The columns of one data_mutations row that a replay reads (not the request digest).
struct CommittedMutation {
  std::string operation;
  std::string entity_kind;
  std::string entity_id;
  std::string result_json;
  std::string result_digest;
  std::int64_t committed_at_ms = 0;
};

// Reads the row of `operation_id`: nullopt when there is none. The SHA-256 of result_json exactly
// as stored must equal result_digest byte for byte, else "data_receipt_corrupt". A database
// failure or a NULL or mistyped column is "data_storage_failed". Only reads, inside or outside a
// transaction; the statement is finished before returning.
// Requires: `operation_id` has passed validate_operation_id.
std::expected<std::optional<CommittedMutation>, NativeDataError> read_committed_mutation(
    Connection& connection, std::string_view operation_id);

// The receipt of a verified row: stored fields, the receipt id of `operation_id`, replayed false.
MutationReceipt committed_receipt(const CommittedMutation& row, std::string_view operation_id);

// Decodes a verified row's result_json as T and pairs it with committed_receipt (replayed false).
// A result that does not read as T is "data_storage_failed" with the reader's message.
template <class T>
std::expected<MutationResult<T>, NativeDataError> rebuild_mutation_result(
    const CommittedMutation& row, std::string_view operation_id) {
  foundation::Result<foundation::Json> json = foundation::read_json(row.result_json);
  if (!json) return std::unexpected(NativeDataError::storage(json.error().message));
  foundation::Result<T> value = foundation::read_json_value<T>(*json);
  if (!value) return std::unexpected(NativeDataError::storage(value.error().message));
  return MutationResult<T>{std::move(*value), committed_receipt(row, operation_id)};
}

template <class T>
using ReplayOutcome = std::expected<std::optional<MutationResult<T>>, NativeDataError>;

// The result committed under `operation_id`, replayed false; nullopt when nothing was committed.
// Checks fall in this order: row found, stored digest ("data_receipt_corrupt"), decoding as T
// ("data_storage_failed"). Takes no lock.
template <class T>
ReplayOutcome<T> replay_committed(Connection& connection, std::string_view operation_id) {
  auto row = read_committed_mutation(connection, operation_id);
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::optional<MutationResult<T>>();
  auto result = rebuild_mutation_result<T>(**row, operation_id);
  if (!result) return std::unexpected(std::move(result.error()));
  return std::optional<MutationResult<T>>(std::move(*result));
}

// replay_committed, with a found result's receipt marked replayed.
template <class T>
ReplayOutcome<T> replay_mutation(Connection& connection, std::string_view operation_id) {
  ReplayOutcome<T> outcome = replay_committed<T>(connection, operation_id);
  if (outcome && *outcome) (*outcome)->receipt.replayed = true;
  return outcome;
}

// The operation id under which the store itself commits an expired staged deletion:
// "recoverable-delete-commit-" and the first 40 hex digits of the SHA-256 of the three texts
// joined by NUL characters. 66 characters; the same inputs always give the same id.
std::string recovery_commit_operation_id(std::string_view entity_kind, std::string_view entity_id,
                                         std::string_view staged_operation_id);

}  // namespace vask::data::store
