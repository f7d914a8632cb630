#include <utility>

#include "execution/direct/execution_paths.hpp"
#include "foundation/clock.hpp"

namespace vask::execution::direct {

ReceiptParts ExecutionCall::parts(std::string execution_id, std::uint64_t started_at) const {
  ReceiptParts parts;
  parts.execution_id = std::move(execution_id);
  parts.effect_digest = binding.semantic_binding_digest;
  parts.decision_digest = decision_digest;
  parts.started_at_unix_ms = started_at;
  parts.expectation_digest = binding.expectation_digest;
  return parts;
}

receipts::NativeReceipt ExecutionCall::receipt(ReceiptParts parts) const {
  return build_receipt(snapshot, context.decision, context.content_model_id, descriptor, effect,
                       std::move(parts));
}

receipts::NativeReceipt ExecutionCall::verified_receipt(
    std::string execution_id, std::uint64_t started_at, std::string retry_state,
    const postconditions::SemanticPostconditionEvidence& evidence, std::string evidence_digest,
    foundation::Json receipt_value) const {
  ReceiptParts verified = parts(std::move(execution_id), started_at);
  verified.finished_at_unix_ms = now_unix_ms();
  verified.evidence_digest = std::move(evidence_digest);
  verified.native_result = std::move(receipt_value);
  verified.postcondition_evidence = evidence.to_json_value();
  verified.status = receipts::NativeReceiptStatus::success;
  verified.retry_state = std::move(retry_state);
  return receipt(std::move(verified));
}

std::uint64_t now_unix_ms() { return foundation::unix_time_ms_u64(); }

DirectExecutionError journal_error(const idempotency::EffectJournalError& error) {
  return direct_error(DirectExecutionErrorKind::journal, error.message());
}

}  // namespace vask::execution::direct
