#include "execution/direct/internal/guarded_calls.hpp"

namespace vask::execution::direct {
namespace {

NativeExecutionFailure thrown(const char* operation) {
  return NativeExecutionFailure{"native_executor_exception",
                                std::string("the native executor threw during ") + operation, true};
}

std::string verifier_thrown(const char* operation) {
  return std::string("postcondition verifier threw during ") + operation;
}

}  // namespace

std::optional<std::string> guarded_executor_id(const NativeExecutor& executor) {
  try {
    return executor.executor_id();
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> guarded_verifier_id(
    const postconditions::PostconditionVerifier& verifier) {
  try {
    return std::string(verifier.verifier_id());
  } catch (...) {
    return std::nullopt;
  }
}

std::expected<foundation::Json, NativeExecutionFailure> guarded_execute(
    const NativeExecutor& executor, const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments) {
  try {
    return executor.execute(effect, arguments);
  } catch (...) {
    return std::unexpected(thrown("execute"));
  }
}

std::expected<foundation::Json, NativeExecutionFailure> guarded_receipt_result(
    const NativeExecutor& executor, const foundation::Json& native_result) {
  try {
    return executor.receipt_result(native_result);
  } catch (...) {
    return std::unexpected(thrown("receipt_result"));
  }
}

std::expected<std::optional<foundation::Json>, NativeExecutionFailure> guarded_replay_verified(
    const NativeExecutor& executor, const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments,
    const receipts::NativeReceipt& receipt) {
  try {
    return executor.replay_verified(effect, arguments, receipt);
  } catch (...) {
    return std::unexpected(thrown("replay_verified"));
  }
}

ReconciliationOutcome guarded_reconcile_unknown(
    const NativeExecutor& executor, const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments,
    const receipts::NativeReceipt& receipt) {
  try {
    return executor.reconcile_unknown(effect, arguments, receipt);
  } catch (...) {
    return ReconciliationError{thrown("reconcile_unknown")};
  }
}

postconditions::PostconditionResult<postconditions::PostconditionExpectationSet>
guarded_expectations(const postconditions::PostconditionVerifier& verifier,
                     std::span<const routing::SemanticPostcondition> required_checks,
                     const effects::EffectDescriptorV0& effect,
                     const arguments::ResolvedExecutionArguments& arguments) {
  try {
    return verifier.expectations(required_checks, effect, arguments);
  } catch (...) {
    return std::unexpected(verifier_thrown("expectations"));
  }
}

postconditions::PostconditionResult<postconditions::PostconditionEvidence> guarded_verify(
    const postconditions::PostconditionVerifier& verifier,
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments, const foundation::Json& native_result) {
  try {
    return verifier.verify(effect, arguments, native_result);
  } catch (...) {
    return std::unexpected(verifier_thrown("verify"));
  }
}

postconditions::PostconditionResult<std::optional<postconditions::LegacyReceiptRebinding>>
guarded_normalize_legacy(const postconditions::PostconditionVerifier& verifier,
                         const postconditions::PostconditionExpectationSet& current,
                         const effects::EffectDescriptorV0& effect,
                         const arguments::ResolvedExecutionArguments& arguments,
                         const receipts::NativeReceipt& receipt) {
  try {
    return verifier.normalize_legacy_verified_receipt(current, effect, arguments, receipt);
  } catch (...) {
    return std::unexpected(verifier_thrown("normalize_legacy_verified_receipt"));
  }
}

}  // namespace vask::execution::direct
