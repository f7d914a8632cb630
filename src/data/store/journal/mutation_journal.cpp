#include "data/store/journal/mutation_journal.hpp"

#include "data/store/journal/accessors.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "launch/activity_logger.hpp"

namespace vask::data::store {

namespace {

constexpr const char* kSelectRequestDigest =
    "SELECT request_digest FROM data_mutations WHERE operation_id=?1";
constexpr const char* kInsertMutation =
    "INSERT INTO data_mutations(operation_id,operation,request_digest,entity_kind,entity_id,"
    "result_json,result_digest,committed_at_ms) VALUES(?1,?2,?3,?4,?5,?6,?7,?8)";
constexpr std::string_view kComponent = "data.store";

using ReceiptOutcome = std::expected<MutationReceipt, NativeDataError>;

NativeDataError operation_conflict() {
  return NativeDataError::make(kDataOperationConflict, kOperationConflictDiagnostic);
}

NativeDataError postcondition_failed(std::string_view diagnostic) {
  return NativeDataError::make(kDataPostconditionFailed, diagnostic);
}

// The stored result of `call`'s operation id, when it was committed with the same operation,
// entity kind and request digest. These are compared before the result is decoded, so reusing an
// id for another write is a conflict even when the stored result is of another type.
ReceiptOutcome replay_stored(Connection& connection, const detail::JournalCall& call,
                             std::string_view request_digest, const CommittedMutation& row,
                             detail::JournalValue& value) {
  if (row.operation != call.operation || row.entity_kind != call.entity_kind) {
    return std::unexpected(operation_conflict());
  }
  auto stored_digest = stored_request_digest(connection, call.operation_id);
  if (!stored_digest) return std::unexpected(std::move(stored_digest.error()));
  if (*stored_digest != request_digest) return std::unexpected(operation_conflict());
  if (auto kept = value.keep_stored(row, call.operation_id); !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  MutationReceipt receipt = committed_receipt(row, call.operation_id);
  receipt.replayed = true;
  return receipt;
}

// Runs the body and inserts the journal row. Requires: the transaction is open on `connection`.
ReceiptOutcome write_fresh(Connection& connection, const detail::JournalCall& call,
                           std::string_view request_digest, detail::JournalValue& value) {
  const std::int64_t now_ms = foundation::unix_time_ms_i64();
  auto result_value = value.run_body(MutationContext{connection, now_ms, call.entity_id});
  if (!result_value) return std::unexpected(std::move(result_value.error()));
  const std::string result_json = foundation::canonical_json_string(*result_value);
  MutationReceipt receipt{.receipt_id = mutation_receipt_id(call.operation_id),
                          .operation_id = std::string(call.operation_id),
                          .operation = std::string(call.operation),
                          .entity_kind = std::string(call.entity_kind),
                          .entity_id = std::string(call.entity_id),
                          .result_digest = foundation::sha256_hex(result_json),
                          .committed_at_ms = now_ms,
                          .replayed = false};

  SqlResult<Statement> insert = connection.prepare(kInsertMutation);
  if (!insert) return std::unexpected(insert.error().storage());
  SqlStatus inserted = insert->bind_all(call.operation_id, call.operation, request_digest,
                                        call.entity_kind, call.entity_id,
                                        std::string_view(result_json),
                                        std::string_view(receipt.result_digest), now_ms);
  if (inserted) inserted = insert->execute();
  if (!inserted) return std::unexpected(map_constraint(call.entity_kind, inserted.error()));
  return receipt;
}

// Steps inside the transaction: replay a committed id, or run the body and record its row. The
// transaction rolls back on every error.
ReceiptOutcome commit_or_replay(Connection& connection, const detail::JournalCall& call,
                                detail::JournalValue& value) {
  SqlResult<Transaction> transaction = Transaction::begin(connection);
  if (!transaction) return std::unexpected(transaction.error().storage());
  const std::string request_digest = foundation::digest_json(call.request);

  auto stored = read_committed_mutation(connection, call.operation_id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  ReceiptOutcome receipt =
      *stored ? replay_stored(connection, call, request_digest, **stored, value)
              : write_fresh(connection, call, request_digest, value);
  if (!receipt) return receipt;
  if (SqlStatus committed = transaction->commit(); !committed) {
    return std::unexpected(committed.error().storage());
  }
  return receipt;
}

// Reads a fresh commit's row back and proves it holds what was written.
std::expected<void, NativeDataError> verify_committed(Connection& connection,
                                                      const MutationReceipt& receipt,
                                                      detail::JournalValue& value) {
  auto row = read_committed_mutation(connection, receipt.operation_id);
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(postcondition_failed(kReceiptUnreadableDiagnostic));
  if ((*row)->result_digest != receipt.result_digest) {
    return std::unexpected(postcondition_failed(kResultDigestUnverifiedDiagnostic));
  }
  auto digest = value.stored_value_digest(**row, receipt.operation_id);
  if (!digest) return std::unexpected(std::move(digest.error()));
  if (*digest != receipt.result_digest) {
    return std::unexpected(postcondition_failed(kResultDigestUnverifiedDiagnostic));
  }
  return {};
}

void record_event(const DataStore& store, const detail::JournalCall& call,
                  const MutationReceipt& receipt) {
  foundation::Json fields = foundation::Json::object();
  fields["operation"] = std::string(call.operation);
  fields["entityKind"] = std::string(call.entity_kind);
  fields["resultDigest"] = receipt.result_digest;
  if (receipt.replayed) {
    launch::ActivityLogger::record_best_effort(store.activity_logger(),
                                               launch::ActivityLogLevel::debug, kComponent,
                                               "mutation.replayed", fields);
  } else {
    fields["replayed"] = false;
    launch::ActivityLogger::record_best_effort(store.activity_logger(),
                                               launch::ActivityLogLevel::info, kComponent,
                                               "mutation.committed", fields);
  }
}

// The whole write under the write lock. An exception escaping the body unwinds through the lock's
// guard and leaves the lock broken; the connection is released before the lock.
ReceiptOutcome run_locked(const DataStore& store, const detail::JournalCall& call,
                          detail::JournalValue& value) {
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> ReceiptOutcome {
        ReceiptOutcome receipt = commit_or_replay(connection, call, value);
        if (!receipt) return receipt;
        if (!receipt->replayed) {
          if (auto verified = verify_committed(connection, *receipt, value); !verified) {
            return std::unexpected(std::move(verified.error()));
          }
        }
        record_event(store, call, *receipt);
        return receipt;
      },
      [](const AccessFailure& failure) -> ReceiptOutcome {
        return std::unexpected(failure.error);
      });
}

}  // namespace

std::expected<std::string, NativeDataError> stored_request_digest(Connection& connection,
                                                                  std::string_view operation_id) {
  SqlResult<std::string> digest = query_single_row(
      connection, kSelectRequestDigest, [](const Statement& row) { return row.column_text(0); },
      operation_id);
  if (!digest) return std::unexpected(digest.error().storage());
  return std::move(*digest);
}

namespace detail {

std::expected<MutationReceipt, NativeDataError> run_journal(const DataStore& store,
                                                           const JournalCall& call,
                                                           JournalValue& value) {
  try {
    return run_locked(store, call, value);
  } catch (...) {
    return std::unexpected(NativeDataError::make(kDataWorkerFailed, kBodyFaultDiagnostic));
  }
}

}  // namespace detail

}  // namespace vask::data::store
