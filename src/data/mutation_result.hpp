// What every journaled write returns: the value it produced and the receipt that names the
// operation, the entity and the digest under which the journal committed it. Both are only
// written; the journal rebuilds them from its own table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/record_values.hpp"
#include "foundation/record.hpp"

namespace vask::data {

// "data-receipt-" followed by the SHA-256 of the operation id's bytes as 64 lower-case
// hexadecimal digits: 77 characters, the same for the first commit and every replay.
// Requires: `operation_id` is the validated (trimmed) operation id.
std::string mutation_receipt_id(std::string_view operation_id);

struct MutationReceipt {
  std::string receipt_id;  // mutation_receipt_id(operation_id)
  std::string operation_id;
  std::string operation;    // dotted name, e.g. "chat_session.create"
  std::string entity_kind;  // e.g. "chat_session"
  std::string entity_id;
  std::string result_digest;  // value_digest of the result's value
  std::int64_t committed_at_ms = 0;  // a replay carries the time of the first commit
  bool replayed = false;              // true only on answers that returned the stored result

  friend bool operator==(const MutationReceipt&, const MutationReceipt&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = MutationReceipt;
    return open_record("MutationReceipt",
                       required(&T::receipt_id, "receiptId"),
                       required(&T::operation_id, "operationId"),
                       required(&T::operation, "operation"),
                       required(&T::entity_kind, "entityKind"),
                       required(&T::entity_id, "entityId"),
                       required(&T::result_digest, "resultDigest"),
                       required(&T::committed_at_ms, "committedAtMs"),
                       required(&T::replayed, "replayed"));
  }
};

// T is a result record, a list of them, or std::string for the plain identifier that a
// permanent deletion returns (written as a JSON string under "value").
template <class T>
struct MutationResult {
  T value{};
  MutationReceipt receipt;

  friend bool operator==(const MutationResult&, const MutationResult&) = default;

  // value_digest(value); equals receipt.result_digest for every result the journal returns.
  std::string value_digest() const { return data::value_digest(value); }

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return open_record("MutationResult",
                       required(&MutationResult::value, "value"),
                       required(&MutationResult::receipt, "receipt"));
  }
};

}  // namespace vask::data
