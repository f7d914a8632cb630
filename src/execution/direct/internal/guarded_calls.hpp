// Calls into executors and verifiers that never let an exception through: a throwing executor
// becomes a failure whose outcome is unknown, a throwing verifier an error text.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/direct/native_executor.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/json.hpp"

namespace vask::execution::direct {

// The executor's id, or none when it throws.
std::optional<std::string> guarded_executor_id(const NativeExecutor& executor);

// The verifier's id, or none when it throws.
std::optional<std::string> guarded_verifier_id(
    const postconditions::PostconditionVerifier& verifier);

std::expected<foundation::Json, NativeExecutionFailure> guarded_execute(
    const NativeExecutor& executor, const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments);

std::expected<foundation::Json, NativeExecutionFailure> guarded_receipt_result(
    const NativeExecutor& executor, const foundation::Json& native_result);

std::expected<std::optional<foundation::Json>, NativeExecutionFailure> guarded_replay_verified(
    const NativeExecutor& executor, const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments, const receipts::NativeReceipt& receipt);

// A throwing reconciler gives ReconciliationError.
ReconciliationOutcome guarded_reconcile_unknown(
    const NativeExecutor& executor, const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments, const receipts::NativeReceipt& receipt);

postconditions::PostconditionResult<postconditions::PostconditionExpectationSet>
guarded_expectations(const postconditions::PostconditionVerifier& verifier,
                     std::span<const routing::SemanticPostcondition> required_checks,
                     const effects::EffectDescriptorV0& effect,
                     const arguments::ResolvedExecutionArguments& arguments);

postconditions::PostconditionResult<postconditions::PostconditionEvidence> guarded_verify(
    const postconditions::PostconditionVerifier& verifier,
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments, const foundation::Json& native_result);

postconditions::PostconditionResult<std::optional<postconditions::LegacyReceiptRebinding>>
guarded_normalize_legacy(const postconditions::PostconditionVerifier& verifier,
                         const postconditions::PostconditionExpectationSet& current,
                         const effects::EffectDescriptorV0& effect,
                         const arguments::ResolvedExecutionArguments& arguments,
                         const receipts::NativeReceipt& receipt);

}  // namespace vask::execution::direct
