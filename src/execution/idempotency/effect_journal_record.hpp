// One record of the durable effect journal: the effect an idempotency key is bound to, where that
// effect stands, and the receipt of its last recorded outcome.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

#include "execution/receipts/native_receipt.hpp"
#include "foundation/record.hpp"

namespace vask::execution::idempotency {

enum class EffectJournalState {
  reserved,         // the key is claimed; the executor may be about to run
  executed,         // the executor returned; postconditions not yet verified
  verified,         // postconditions passed; the receipt is the result to replay
  failed,           // the effect surely did not succeed; it may be tried again
  unknown_outcome,  // the effect may or may not have happened; reconcile before any retry
};

constexpr auto enum_texts(EffectJournalState) {
  using enum EffectJournalState;
  return std::to_array<foundation::EnumText<EffectJournalState>>(
      {{reserved, "reserved"},
       {executed, "executed"},
       {verified, "verified"},
       {failed, "failed"},
       {unknown_outcome, "unknown_outcome"}});
}

struct EffectJournalRecord {
  std::string effect_digest;  // the effect's semantic binding digest
  // Always present in records this journal creates; a record read without it keeps it absent
  // (and then never matches a reservation by digest).
  std::optional<std::string> expectation_digest;
  std::string idempotency_key;  // equal to the record's map key in records this journal creates
  EffectJournalState state = EffectJournalState::reserved;
  std::optional<receipts::NativeReceipt> receipt;

  // Unknown keys are ignored; "expectationDigest" is left out when absent, "receipt" written null.
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = EffectJournalRecord;
    return open_record("EffectJournalRecord", required(&T::effect_digest, "effectDigest"),
                       optional(&T::expectation_digest, "expectationDigest").omit_when_absent(),
                       required(&T::idempotency_key, "idempotencyKey"),
                       required(&T::state, "state"), optional(&T::receipt, "receipt"));
  }

  friend bool operator==(const EffectJournalRecord&, const EffectJournalRecord&) = default;
};

// The journal's records by idempotency key, ordered by the keys' bytes.
using EffectJournalRecords = std::map<std::string, EffectJournalRecord, std::less<>>;

}  // namespace vask::execution::idempotency
