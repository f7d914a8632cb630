#include <type_traits>
#include <utility>
#include <variant>

#include "execution/direct/execution_paths.hpp"
#include "execution/direct/internal/guarded_calls.hpp"
#include "execution/postconditions/receipt_integrity.hpp"
#include "execution/postconditions/semantic_evidence.hpp"
#include "foundation/json_semantics.hpp"

namespace vask::execution::direct {
namespace {

using idempotency::EffectJournalState;
using receipts::NativeReceiptStatus;

constexpr const char* kOutcomeLostCode = "native_outcome_lost";
constexpr const char* kOutcomeLostDetail =
    "the process that ran this effect ended before recording its outcome; review whether it "
    "took place";

ExecutionResult unchanged(const receipts::NativeReceipt& stored, bool replayed) {
  return ExecutionResult{stored, std::nullopt, replayed};
}

DirectResult<ExecutionResult> reconciled_occurred(const ExecutionCall& call,
                                                  const receipts::NativeReceipt& stored,
                                                  const foundation::Json& native_result,
                                                  bool replayed) {
  using enum DirectExecutionErrorKind;
  auto report = guarded_verify(*call.runtime.verifier, call.effect, call.arguments, native_result);
  if (!report) return direct_failure(verified_replay, report.error());
  auto evidence = postconditions::SemanticPostconditionEvidence::from_capability_evidence(
      call.binding.expectations, std::move(*report));
  if (!evidence) return direct_failure(verified_replay, evidence.error());
  if (!evidence->passed) return unchanged(stored, replayed);
  auto evidence_digest = evidence->digest();
  if (!evidence_digest) return direct_failure(verified_replay, evidence_digest.error());
  // A receipt form the executor cannot give leaves the outcome as unknown as it was.
  auto receipt_value = guarded_receipt_result(*call.runtime.executor, native_result);
  if (!receipt_value) return unchanged(stored, replayed);

  const std::uint64_t started_at = now_unix_ms();
  receipts::NativeReceipt receipt = call.verified_receipt(
      execution_id("reconcile-", call.binding.semantic_binding_digest, started_at), started_at,
      "reconciled_verified", *evidence, std::move(*evidence_digest), std::move(*receipt_value));
  if (auto written = call.journal.transition(call.key(), EffectJournalState::verified, receipt);
      !written) {
    return std::unexpected(journal_error(written.error()));
  }
  return ExecutionResult{std::move(receipt), native_result, replayed};
}

DirectResult<ExecutionResult> reconciled_absent(const ExecutionCall& call,
                                                const NativeExecutionFailure& failure,
                                                bool replayed) {
  const std::uint64_t started_at = now_unix_ms();
  ReceiptParts parts = call.parts(
      execution_id("reconcile-absent-", call.binding.semantic_binding_digest, started_at),
      started_at);
  parts.finished_at_unix_ms = now_unix_ms();
  parts.status = NativeReceiptStatus::failed;
  parts.retry_state = "reconciled_definitely_not_occurred";
  parts.failure_code = failure.code;
  parts.failure_detail = failure.message;
  receipts::NativeReceipt receipt = call.receipt(std::move(parts));
  if (auto written = call.journal.transition(call.key(), EffectJournalState::failed, receipt);
      !written) {
    return std::unexpected(journal_error(written.error()));
  }
  return ExecutionResult{std::move(receipt), std::nullopt, replayed};
}

// The restated set explains the mismatch only as a change of `expected`.
bool restates_shape_only(const postconditions::PostconditionExpectationSet& restated,
                         const postconditions::PostconditionExpectationSet& current) {
  return restated.verifier_id == current.verifier_id &&
         restated.capability_id == current.capability_id &&
         restated.required_checks == current.required_checks &&
         !foundation::json_equal(restated.expected, current.expected);
}

// The effect digest and expectation digest the recorded receipt was written under, or none when
// the record does not stand as a legacy verified binding of this call.
struct LegacyBinding {
  std::string effect_digest;
  std::optional<std::string> expectation_digest;
};

std::optional<LegacyBinding> legacy_binding(
    const ExecutionCall& call, const idempotency::VerifiedBindingConflict& recorded,
    const postconditions::PostconditionExpectationSet& restated,
    const std::string& restated_digest) {
  const receipts::NativeReceipt& receipt = recorded.receipt;
  LegacyBinding legacy;
  if (receipt.schema_version == 1 || receipt.schema_version == 2) {
    if (recorded.expectation_digest || receipt.expectation_digest || receipt.evidence_digest) {
      return std::nullopt;
    }
    auto digest = call.effect.digest();
    if (!digest) return std::nullopt;
    legacy.effect_digest = std::move(*digest);
  } else if (receipt.schema_version == 3) {
    auto digest = call.effect.semantic_binding_digest(restated_digest);
    if (!digest) return std::nullopt;
    legacy.effect_digest = std::move(*digest);
    if (recorded.expectation_digest != restated_digest ||
        receipt.expectation_digest != restated_digest) {
      return std::nullopt;
    }
    if (!postconditions::validate_semantic_integrity(receipt, restated_digest)) return std::nullopt;
    if (!receipt.postcondition_evidence) return std::nullopt;
    auto evidence = postconditions::SemanticPostconditionEvidence::from_json_value(
        *receipt.postcondition_evidence);
    if (!evidence || !foundation::json_equal(evidence->expected, restated.expected)) {
      return std::nullopt;
    }
    legacy.expectation_digest = restated_digest;
  } else {
    return std::nullopt;
  }
  if (recorded.effect_digest != legacy.effect_digest ||
      receipt.effect_digest != legacy.effect_digest) {
    return std::nullopt;
  }
  return legacy;
}

}  // namespace

DirectResult<ExecutionResult> reconcile_recorded_unknown(const ExecutionCall& call,
                                                         const receipts::NativeReceipt& stored,
                                                         bool replayed) {
  ReconciliationOutcome outcome =
      guarded_reconcile_unknown(*call.runtime.executor, call.effect, call.arguments, stored);
  if (const auto* occurred = std::get_if<ReconciliationOccurred>(&outcome)) {
    return reconciled_occurred(call, stored, occurred->native_result, replayed);
  }
  if (const auto* failed = std::get_if<ReconciliationFailed>(&outcome);
      failed != nullptr && !failed->failure.outcome_unknown) {
    return reconciled_absent(call, failed->failure, replayed);
  }
  // Still unknown, unsupported, or the attempt failed: the stored receipt asks for review.
  return unchanged(stored, replayed);
}

DirectResult<ExecutionResult> recover_abandoned(const ExecutionCall& call) {
  const std::uint64_t started_at = now_unix_ms();
  ReceiptParts parts = call.parts(
      execution_id("reconcile-", call.binding.semantic_binding_digest, started_at), started_at);
  parts.finished_at_unix_ms = started_at;
  parts.status = NativeReceiptStatus::unknown_outcome;
  parts.retry_state = "postcondition_unknown";
  parts.failure_code = kOutcomeLostCode;
  parts.failure_detail = kOutcomeLostDetail;
  receipts::NativeReceipt receipt = call.receipt(std::move(parts));
  if (auto written =
          call.journal.transition(call.key(), EffectJournalState::unknown_outcome, receipt);
      !written) {
    return std::unexpected(journal_error(written.error()));
  }
  return reconcile_recorded_unknown(call, receipt, true);
}

DirectResult<ExecutionResult> migrate_verified_binding(
    const ExecutionCall& call, const idempotency::VerifiedBindingConflict& recorded) {
  using enum DirectExecutionErrorKind;
  const postconditions::PostconditionExpectationSet& current = call.binding.expectations;
  auto rebinding = guarded_normalize_legacy(*call.runtime.verifier, current, call.effect,
                                            call.arguments, recorded.receipt);
  if (!rebinding || !*rebinding) return direct_failure(idempotency_conflict);
  const postconditions::LegacyReceiptRebinding& restated = **rebinding;
  if (!restates_shape_only(restated.expectations, current)) {
    return direct_failure(idempotency_conflict);
  }
  auto restated_digest = restated.expectations.digest();
  if (!restated_digest) return direct_failure(idempotency_conflict);
  auto legacy = legacy_binding(call, recorded, restated.expectations, *restated_digest);
  if (!legacy) return direct_failure(idempotency_conflict);

  const foundation::Json& native_result = restated.restated_native_result;
  auto report = guarded_verify(*call.runtime.verifier, call.effect, call.arguments, native_result);
  if (!report) return direct_failure(verified_replay, report.error());
  auto evidence = postconditions::SemanticPostconditionEvidence::from_capability_evidence(
      current, std::move(*report));
  if (!evidence) return direct_failure(verified_replay, evidence.error());
  if (!evidence->passed) {
    return direct_failure(verified_replay, "migrated postcondition evidence did not pass");
  }
  auto evidence_digest = evidence->digest();
  if (!evidence_digest) return direct_failure(verified_replay, evidence_digest.error());
  auto receipt_value = guarded_receipt_result(*call.runtime.executor, native_result);
  if (!receipt_value) return direct_failure(verified_replay, receipt_value.error().code);

  const std::uint64_t started_at = now_unix_ms();
  receipts::NativeReceipt receipt = call.verified_receipt(
      execution_id("migrate-", call.binding.semantic_binding_digest, started_at), started_at,
      "verified_schema_migration", *evidence, std::move(*evidence_digest),
      std::move(*receipt_value));

  auto migrated = call.journal.migrate_verified_binding(
      call.key(), legacy->effect_digest, legacy->expectation_digest, recorded.receipt,
      call.binding.semantic_binding_digest, call.binding.expectation_digest, receipt);
  if (!migrated) return std::unexpected(journal_error(migrated.error()));
  if (!*migrated) return direct_failure(idempotency_conflict);
  return ExecutionResult{std::move(receipt), native_result, true};
}

}  // namespace vask::execution::direct
