#include <utility>

#include "execution/direct/execution_paths.hpp"
#include "execution/direct/internal/guarded_calls.hpp"
#include "execution/postconditions/receipt_integrity.hpp"
#include "execution/postconditions/semantic_evidence.hpp"

namespace vask::execution::direct {
namespace {

using idempotency::EffectJournalState;
using receipts::NativeReceiptStatus;

// After the executor ran, an error of the call must not leave the record executed (or claiming
// an outcome it could not record): it becomes unknown_outcome with a receipt saying why. The
// write is best effort; the caller reports its own error.
void record_as_unknown(const ExecutionCall& call, const std::string& id, std::uint64_t started_at,
                       std::optional<foundation::Json> receipt_value, std::string failure_code,
                       std::string failure_detail) {
  ReceiptParts parts = call.parts(id, started_at);
  parts.finished_at_unix_ms = now_unix_ms();
  parts.native_result = std::move(receipt_value);
  parts.status = NativeReceiptStatus::unknown_outcome;
  parts.retry_state = "postcondition_unknown";
  parts.failure_code = std::move(failure_code);
  parts.failure_detail = std::move(failure_detail);
  (void)call.journal.transition(call.key(), EffectJournalState::unknown_outcome,
                                call.receipt(std::move(parts)));
}

DirectResult<ExecutionResult> executor_failed(const ExecutionCall& call, const std::string& id,
                                              std::uint64_t started_at,
                                              const NativeExecutionFailure& failure) {
  ReceiptParts parts = call.parts(id, started_at);
  parts.finished_at_unix_ms = now_unix_ms();
  parts.status =
      failure.outcome_unknown ? NativeReceiptStatus::unknown_outcome : NativeReceiptStatus::failed;
  parts.retry_state = "executor_failed";
  parts.failure_code = failure.code;
  parts.failure_detail = failure.message;
  receipts::NativeReceipt receipt = call.receipt(std::move(parts));
  const EffectJournalState state =
      failure.outcome_unknown ? EffectJournalState::unknown_outcome : EffectJournalState::failed;
  if (auto written = call.journal.transition(call.key(), state, receipt); !written) {
    return std::unexpected(journal_error(written.error()));
  }
  if (failure.outcome_unknown) return reconcile_recorded_unknown(call, receipt, false);
  return ExecutionResult{std::move(receipt), std::nullopt, false};
}

}  // namespace

DirectResult<ExecutionResult> fresh_execution(const ExecutionCall& call) {
  const std::uint64_t started_at = now_unix_ms();
  const std::string id = execution_id("exec-", call.binding.semantic_binding_digest, started_at);

  auto executed = guarded_execute(*call.runtime.executor, call.effect, call.arguments);
  if (!executed) return executor_failed(call, id, started_at, executed.error());
  const foundation::Json& native_result = *executed;

  if (auto written =
          call.journal.transition(call.key(), EffectJournalState::executed, std::nullopt);
      !written) {
    record_as_unknown(call, id, started_at, std::nullopt, "journal_write_failed",
                      written.error().message());
    return std::unexpected(journal_error(written.error()));
  }

  auto receipt_value = guarded_receipt_result(*call.runtime.executor, native_result);
  if (!receipt_value) {
    return finish_unknown(call, id, started_at, std::nullopt, native_result, std::nullopt,
                          receipt_value.error().code);
  }
  auto report = guarded_verify(*call.runtime.verifier, call.effect, call.arguments, native_result);
  if (!report) {
    return finish_unknown(call, id, started_at, *receipt_value, native_result, std::nullopt,
                          "postcondition_verifier_failed");
  }
  auto evidence = postconditions::SemanticPostconditionEvidence::from_capability_evidence(
      call.binding.expectations, std::move(*report));
  if (!evidence) {
    record_as_unknown(call, id, started_at, *receipt_value, "postcondition_evidence_invalid",
                      evidence.error());
    return direct_failure(DirectExecutionErrorKind::invalid_postcondition_evidence,
                          evidence.error());
  }
  auto evidence_digest = evidence->digest();
  if (!evidence_digest) {
    record_as_unknown(call, id, started_at, *receipt_value, "postcondition_evidence_invalid",
                      evidence_digest.error());
    return direct_failure(DirectExecutionErrorKind::invalid_postcondition_evidence,
                          evidence_digest.error());
  }
  if (!evidence->passed) {
    return finish_unknown(call, id, started_at, *receipt_value, native_result,
                          evidence->to_json_value(), "postcondition_not_verified");
  }

  receipts::NativeReceipt receipt = call.verified_receipt(
      id, started_at, "first_execution", *evidence, std::move(*evidence_digest), *receipt_value);
  if (auto written = call.journal.transition(call.key(), EffectJournalState::verified, receipt);
      !written) {
    record_as_unknown(call, id, started_at, *receipt_value, "journal_write_failed",
                      written.error().message());
    return std::unexpected(journal_error(written.error()));
  }
  return ExecutionResult{std::move(receipt), native_result, false};
}

DirectResult<ExecutionResult> replay_verified_effect(const ExecutionCall& call,
                                                     const receipts::NativeReceipt& stored) {
  using enum DirectExecutionErrorKind;
  if (auto intact =
          postconditions::validate_semantic_integrity(stored, call.binding.expectation_digest);
      !intact) {
    return direct_failure(verified_replay, intact.error());
  }
  auto replayed =
      guarded_replay_verified(*call.runtime.executor, call.effect, call.arguments, stored);
  if (!replayed) return direct_failure(verified_replay, replayed.error().code);
  if (!*replayed)
    return direct_failure(verified_replay, "verified replay did not reopen native evidence");
  const foundation::Json& native_result = **replayed;

  auto report = guarded_verify(*call.runtime.verifier, call.effect, call.arguments, native_result);
  if (!report) return direct_failure(verified_replay, report.error());
  auto evidence = postconditions::SemanticPostconditionEvidence::from_capability_evidence(
      call.binding.expectations, std::move(*report));
  if (!evidence) return direct_failure(verified_replay, evidence.error());
  auto evidence_digest = evidence->digest();
  if (!evidence_digest) return direct_failure(verified_replay, evidence_digest.error());
  if (!evidence->passed || stored.evidence_digest != *evidence_digest) {
    return direct_failure(verified_replay, "reopened postcondition evidence changed");
  }
  return ExecutionResult{stored, native_result, true};
}

DirectResult<ExecutionResult> finish_unknown(const ExecutionCall& call, const std::string& id,
                                             std::uint64_t started_at,
                                             std::optional<foundation::Json> receipt_value,
                                             std::optional<foundation::Json> native_result,
                                             std::optional<foundation::Json> evidence,
                                             std::string failure_code) {
  ReceiptParts parts = call.parts(id, started_at);
  parts.finished_at_unix_ms = now_unix_ms();
  if (evidence) {
    auto read = postconditions::SemanticPostconditionEvidence::from_json_value(*evidence);
    if (read) {
      if (auto digest = read->digest()) parts.evidence_digest = std::move(*digest);
    }
  }
  parts.native_result = std::move(receipt_value);
  parts.postcondition_evidence = std::move(evidence);
  parts.status = NativeReceiptStatus::unknown_outcome;
  parts.retry_state = "postcondition_unknown";
  parts.failure_code = std::move(failure_code);
  receipts::NativeReceipt receipt = call.receipt(std::move(parts));
  if (auto written =
          call.journal.transition(call.key(), EffectJournalState::unknown_outcome, receipt);
      !written) {
    return std::unexpected(journal_error(written.error()));
  }
  return ExecutionResult{std::move(receipt), std::move(native_result), false};
}

}  // namespace vask::execution::direct
