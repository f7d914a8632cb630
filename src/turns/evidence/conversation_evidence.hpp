// Re-verification of what a committed chat turn left in the store: the stored result against its
// digest, its identity against the routing receipt, the trusted fact projection, the native
// receipts and the turn evidence embedded in the assistant message. A turn counts as completed
// only while this chain verifies. Only reads; takes no lock.
#pragma once

#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/completed_turn_verifier.hpp"
#include "data/store/sql/connection.hpp"
#include "execution/receipts/native_receipt.hpp"

namespace vask::turns::evidence {

// Whether each trusted fact is also checked against its exact source in the stored result.
enum class FactSourceChecking { off, on };

// Verifies the chain of `turn_id` in `session_id` on the caller's connection. The stored text may
// be reformatted (white space, key order) without effect: the digest covers its canonical form.
// The result must read as a ChatTurnResult whose decision digest is the routing receipt's, every
// native receipt must pass validate_native_receipt, and the assistant message's turn evidence
// must pass its plan and fact checks and repeat the result's receipt chain.
// A result with a trusted fact set needs a valid set bound to the turn, its digest, and a stored
// projection equal to it; with `fact_sources` on, every fact must also match its source
// (fact_source_verification.hpp). Errors: "activity_evidence_missing",
// "activity_evidence_invalid", "activity_fact_evidence_missing", "activity_fact_evidence_invalid",
// "activity_fact_source_invalid", "activity_plan_evidence_invalid",
// "activity_postcondition_evidence_invalid", "data_corrupt"
// (completed_turn/result, chat_message/turnEvidence, trusted_fact_set/fact_set),
// "data_storage_failed".
std::expected<data::store::VerifiedEvidence, data::NativeDataError>
validated_persisted_chat_evidence_with_connection(
    data::store::Connection& connection, std::string_view turn_id, std::string_view session_id,
    FactSourceChecking fact_sources = FactSourceChecking::on);

// The check above with fact sources on, as the verifier a store is opened with.
data::store::CompletedTurnVerifier completed_turn_verifier();

// Whether `receipt` belongs to `turn_id` and the decision of `decision_digest`, with a 64-character
// effect digest ("activity_evidence_invalid" otherwise); a successful receipt of schema 3 or later
// must also carry its expectation digest and pass the semantic integrity check against it
// ("activity_postcondition_evidence_invalid" with that check's message).
std::expected<void, data::NativeDataError> validate_native_receipt(
    const execution::receipts::NativeReceipt& receipt, std::string_view turn_id,
    std::string_view decision_digest);

}  // namespace vask::turns::evidence
