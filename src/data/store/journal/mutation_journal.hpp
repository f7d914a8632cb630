// The journal of user-repeatable writes. A write runs its body and records its data_mutations row
// in one transaction under the store's write lock; a later call with the same operation id and the
// same request returns the stored result marked replayed instead of writing twice, and the same id
// with another operation, entity kind or request is refused.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "data/store/journal/mutation_replay.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/connection.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::data::store {

// The answer of a journaled write whose body ended on an exception: the write lock is broken from
// then on, and the transaction was rolled back.
inline constexpr std::string_view kBodyFaultDiagnostic =
    "journaled write ended on an internal fault";

// What a body is given. The transaction is open on `connection` (begun IMMEDIATE); the body must
// not commit or roll it back. `now_ms` is read once before the body runs and becomes the receipt's
// commit time. `entity_id` is the caller's, or the derived one for mutate().
struct MutationContext {
  Connection& connection;
  std::int64_t now_ms;
  std::string_view entity_id;
};

template <class T>
using MutationOutcome = std::expected<MutationResult<T>, NativeDataError>;

// The request digest stored for `operation_id`. A missing row or any database failure is
// "data_storage_failed".
std::expected<std::string, NativeDataError> stored_request_digest(Connection& connection,
                                                                  std::string_view operation_id);

namespace detail {

// The names of one journaled write.
struct JournalCall {
  std::string_view operation_id;
  std::string_view operation;
  std::string_view entity_kind;
  std::string_view entity_id;
  const foundation::Json& request;
};

// The part of a journaled write that knows the result type; the journal's steps do not.
class JournalValue {
 public:
  virtual ~JournalValue() = default;
  // Runs the body (once) and returns the value form of its result, keeping the typed value.
  virtual std::expected<foundation::Json, NativeDataError> run_body(
      const MutationContext& context) = 0;
  // Decodes a verified row's result and keeps it as the value of a replay.
  virtual std::expected<void, NativeDataError> keep_stored(const CommittedMutation& row,
                                                           std::string_view operation_id) = 0;
  // Decodes a verified row's result and returns its value digest; keeps nothing.
  virtual std::expected<std::string, NativeDataError> stored_value_digest(
      const CommittedMutation& row, std::string_view operation_id) = 0;
};

// Runs the journal's steps for `call`. Returns the receipt: replayed true when the stored result
// was kept through `value.keep_stored`, false when the body's result was committed.
std::expected<MutationReceipt, NativeDataError> run_journal(const DataStore& store,
                                                           const JournalCall& call,
                                                           JournalValue& value);

template <class T, class Body>
class TypedJournalValue final : public JournalValue {
 public:
  explicit TypedJournalValue(Body& body) : body_(body) {}

  std::expected<foundation::Json, NativeDataError> run_body(
      const MutationContext& context) override {
    std::expected<T, NativeDataError> produced = body_(context);
    if (!produced) return std::unexpected(std::move(produced.error()));
    value_ = std::move(*produced);
    return foundation::write_json_value(*value_);
  }

  std::expected<void, NativeDataError> keep_stored(const CommittedMutation& row,
                                                   std::string_view operation_id) override {
    auto stored = rebuild_mutation_result<T>(row, operation_id);
    if (!stored) return std::unexpected(std::move(stored.error()));
    value_ = std::move(stored->value);
    return {};
  }

  std::expected<std::string, NativeDataError> stored_value_digest(
      const CommittedMutation& row, std::string_view operation_id) override {
    auto stored = rebuild_mutation_result<T>(row, operation_id);
    if (!stored) return std::unexpected(std::move(stored.error()));
    return stored->value_digest();
  }

  T take_value() { return std::move(*value_); }

 private:
  Body& body_;
  std::optional<T> value_;
};

template <class T, class Body>
MutationOutcome<T> journaled(const DataStore& store, const JournalCall& call, Body& body) {
  TypedJournalValue<T, Body> value(body);
  auto receipt = run_journal(store, call, value);
  if (!receipt) return std::unexpected(std::move(receipt.error()));
  return MutationResult<T>{value.take_value(), std::move(*receipt)};
}

}  // namespace detail

// Writes the entity `entity_id` of `entity_kind` under `operation_id` through the journal.
// `body(const MutationContext&)` returns std::expected<T, NativeDataError>; it runs at most once,
// inside the journal's transaction, and only when the id was not committed before. T is a record,
// a list of records or std::string, readable and writable as JSON.
// Requires: `operation_id` came from validate_operation_id; the request is the JSON object of the
// write's inputs.
// Outcomes: the fresh result (replayed false); the stored result of an earlier commit with the
// same operation, entity kind and request digest (replayed true, body not run);
// "data_operation_conflict" when the id was committed with other input; "data_lock_failed" once
// the write lock is broken; "data_receipt_corrupt" or "data_storage_failed" for a stored row that
// does not verify or decode; the body's own error; "data_conflict" when the journal row collides;
// "data_postcondition_failed" when the committed row does not read back as written;
// "data_worker_failed" when the body throws, which also breaks the write lock. After
// "data_postcondition_failed" the write stays committed; after every other error nothing is.
template <class T, class Body>
MutationOutcome<T> mutate_existing(const DataStore& store, std::string_view operation_id,
                                   std::string_view operation, std::string_view entity_kind,
                                   std::string_view entity_id, const foundation::Json& request,
                                   Body body) {
  return detail::journaled<T>(
      store, detail::JournalCall{operation_id, operation, entity_kind, entity_id, request}, body);
}

// mutate_existing for a created entity: its id is generated_entity_id(entity_kind, operation_id),
// given to the body in the context and named by the receipt.
template <class T, class Body>
MutationOutcome<T> mutate(const DataStore& store, std::string_view operation_id,
                          std::string_view operation, std::string_view entity_kind,
                          const foundation::Json& request, Body body) {
  const std::string entity_id = generated_entity_id(entity_kind, operation_id);
  return detail::journaled<T>(
      store, detail::JournalCall{operation_id, operation, entity_kind, entity_id, request}, body);
}

}  // namespace vask::data::store
