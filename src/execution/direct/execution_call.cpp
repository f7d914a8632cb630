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

std::uint64_t now_unix_ms() { return foundation::unix_time_ms_u64(); }

DirectExecutionError journal_error(const idempotency::EffectJournalError& error) {
  return direct_error(DirectExecutionErrorKind::journal, error.message());
}

}  // namespace vask::execution::direct
