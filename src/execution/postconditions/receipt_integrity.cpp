#include "execution/postconditions/receipt_integrity.hpp"

#include <string>
#include <utility>

#include "execution/arguments/identity_text.hpp"
#include "execution/postconditions/semantic_evidence.hpp"

namespace vask::execution::postconditions {

namespace {

bool expectation_binding_holds(const receipts::NativeReceipt& receipt,
                               std::string_view expected_expectation_digest) {
  return receipt.schema_version == 3 && receipt.status == receipts::NativeReceiptStatus::success &&
         arguments::is_lower_hex_digest(receipt.effect_digest) &&
         arguments::is_lower_hex_digest(receipt.decision_digest) &&
         arguments::is_lower_hex_digest(expected_expectation_digest) &&
         receipt.expectation_digest == expected_expectation_digest;
}

}  // namespace

PostconditionStatus validate_semantic_integrity(const receipts::NativeReceipt& receipt,
                                                std::string_view expected_expectation_digest) {
  if (!expectation_binding_holds(receipt, expected_expectation_digest)) {
    return std::unexpected("receipt expectation binding is invalid");
  }
  if (!receipt.postcondition_evidence || receipt.postcondition_evidence->is_null()) {
    return std::unexpected("receipt postcondition evidence is missing");
  }
  foundation::Result<SemanticPostconditionEvidence> evidence =
      SemanticPostconditionEvidence::from_json_value(*receipt.postcondition_evidence);
  if (!evidence) return std::unexpected("receipt postcondition evidence is invalid");
  if (evidence->expectation_digest != expected_expectation_digest || !evidence->passed) {
    return std::unexpected("receipt semantic postcondition did not pass");
  }
  PostconditionResult<std::string> evidence_digest = evidence->digest();
  if (!evidence_digest) return std::unexpected(std::move(evidence_digest.error()));
  if (receipt.evidence_digest != *evidence_digest) {
    return std::unexpected("receipt evidence digest is invalid");
  }
  return {};
}

}  // namespace vask::execution::postconditions
