#include "execution/direct/direct_execution.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "execution/direct/execution_paths.hpp"
#include "execution/direct/internal/guarded_calls.hpp"
#include "execution/direct/internal/key_claims.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"

namespace vask::execution::direct {
namespace {

using enum DirectExecutionErrorKind;

constexpr std::string_view kDiagnosticsCapability = "system.diagnostics";

// Reservation answers after which this call works on the record and must hold the key.
bool owns_record(const idempotency::ReserveOutcome& outcome) {
  return std::holds_alternative<idempotency::ReserveNew>(outcome) ||
         std::holds_alternative<idempotency::ReserveRetry>(outcome) ||
         std::holds_alternative<idempotency::ReserveAbandoned>(outcome) ||
         std::holds_alternative<idempotency::ReserveUnknown>(outcome);
}

DirectResult<ExecutionResult> dispatch(const ExecutionCall& call,
                                       const idempotency::ReserveOutcome& outcome) {
  return std::visit(
      [&](const auto& answer) -> DirectResult<ExecutionResult> {
        using Answer = std::decay_t<decltype(answer)>;
        if constexpr (std::is_same_v<Answer, idempotency::ReserveNew> ||
                      std::is_same_v<Answer, idempotency::ReserveRetry>) {
          return fresh_execution(call);
        } else if constexpr (std::is_same_v<Answer, idempotency::ReserveInFlight>) {
          return direct_failure(effect_in_flight);
        } else if constexpr (std::is_same_v<Answer, idempotency::ReserveAbandoned>) {
          return recover_abandoned(call);
        } else if constexpr (std::is_same_v<Answer, idempotency::ReserveVerified>) {
          return replay_verified_effect(call, answer.receipt);
        } else if constexpr (std::is_same_v<Answer, idempotency::ReserveUnknown>) {
          if (!answer.receipt) return direct_failure(reconciliation_required);
          return reconcile_recorded_unknown(call, *answer.receipt, true);
        } else if constexpr (std::is_same_v<Answer, idempotency::VerifiedBindingConflict>) {
          return migrate_verified_binding(call, answer);
        } else {
          static_assert(std::is_same_v<Answer, idempotency::ReserveConflict>);
          return direct_failure(idempotency_conflict);
        }
      },
      outcome);
}

}  // namespace

bool has_diagnose_binding(const routing::TurnSnapshot& snapshot) {
  for (const routing::SourceLabel& label : snapshot.source_labels) {
    if (label.segment_id == "explicit-tag:diagnose:v1" &&
        label.source_type == "native_explicit_tag_binding" && label.principal == "local_user" &&
        label.content_digest.has_value()) {
      return true;
    }
  }
  return false;
}

DirectExecution::DirectExecution(routing::CapabilityManifest manifest,
                                 std::unique_ptr<idempotency::DurableEffectJournal> journal)
    : manifest_(std::move(manifest)),
      journal_(std::move(journal)),
      claims_(std::make_unique<KeyClaims>(*journal_)) {}

DirectExecution::DirectExecution(DirectExecution&&) noexcept = default;
DirectExecution& DirectExecution::operator=(DirectExecution&&) noexcept = default;
DirectExecution::~DirectExecution() = default;

DirectResult<DirectExecution> DirectExecution::create(
    std::string manifest_id, std::unique_ptr<idempotency::DurableEffectJournal> journal) {
  auto manifest = routing::CapabilityManifest::create(std::move(manifest_id));
  if (!manifest) return std::unexpected(manifest_failure(std::move(manifest.error())));
  return DirectExecution(std::move(*manifest), std::move(journal));
}

DirectStatus DirectExecution::register_capability(
    routing::CapabilityDescriptor descriptor, std::shared_ptr<const NativeExecutor> executor,
    std::shared_ptr<const postconditions::PostconditionVerifier> verifier) {
  return register_runtime(std::move(descriptor), std::move(executor), std::move(verifier), false);
}

DirectStatus DirectExecution::register_product_only(
    routing::CapabilityDescriptor descriptor, std::shared_ptr<const NativeExecutor> executor,
    std::shared_ptr<const postconditions::PostconditionVerifier> verifier) {
  return register_runtime(std::move(descriptor), std::move(executor), std::move(verifier), true);
}

DirectStatus DirectExecution::register_runtime(
    routing::CapabilityDescriptor descriptor, std::shared_ptr<const NativeExecutor> executor,
    std::shared_ptr<const postconditions::PostconditionVerifier> verifier, bool product_only) {
  if (guarded_executor_id(*executor) != descriptor.native_executor_id) {
    return direct_failure(executor_binding_mismatch);
  }
  if (guarded_verifier_id(*verifier) != descriptor.postcondition_verifier_id) {
    return direct_failure(verifier_binding_mismatch);
  }
  std::string capability_id = descriptor.capability_id;
  auto registered = product_only ? manifest_.register_product_only(std::move(descriptor))
                                 : manifest_.register_capability(std::move(descriptor));
  if (!registered) return std::unexpected(manifest_failure(std::move(registered.error())));
  runtimes_.insert_or_assign(std::move(capability_id),
                             CapabilityRuntime{std::move(executor), std::move(verifier)});
  return {};
}

bool DirectExecution::unregister(std::string_view capability_id) {
  const bool had_descriptor = manifest_.unregister(capability_id).has_value();
  const bool had_runtime = runtimes_.erase(std::string(capability_id)) > 0;
  return had_descriptor && had_runtime;
}

bool DirectExecution::runtime_binding_ready(std::string_view capability_id,
                                            std::string_view executor_id) const {
  auto found = runtimes_.find(std::string(capability_id));
  if (found == runtimes_.end()) return false;
  return guarded_executor_id(*found->second.executor) == executor_id;
}

DirectResult<ReceiptBinding> DirectExecution::receipt_binding(
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments,
    std::span<const routing::SemanticPostcondition> semantic_postconditions) const {
  if (auto valid = effect.validate(); !valid) {
    return direct_failure(invalid_effect, valid.error().message());
  }
  if (auto valid = arguments.validate(); !valid) {
    return direct_failure(invalid_resolved_arguments, valid.error().message());
  }
  if (arguments.capability_id != effect.capability_id) {
    return direct_failure(resolved_capability_mismatch);
  }
  if (arguments.operation != effect.operation) return direct_failure(resolved_operation_mismatch);
  auto matches = arguments.digest_matches(effect.resolved_argument_digest);
  if (!matches) return direct_failure(invalid_resolved_arguments, matches.error().message());
  if (!*matches) return direct_failure(resolved_argument_digest_mismatch);

  auto runtime = runtimes_.find(effect.capability_id);
  const routing::CapabilityDescriptor* descriptor = manifest_.get(effect.capability_id);
  if (runtime == runtimes_.end() || descriptor == nullptr) {
    return direct_failure(missing_runtime, effect.capability_id);
  }
  auto expectations =
      guarded_expectations(*runtime->second.verifier, semantic_postconditions, effect, arguments);
  if (!expectations)
    return direct_failure(invalid_postcondition_expectations, expectations.error());
  if (expectations->verifier_id != descriptor->postcondition_verifier_id ||
      expectations->capability_id != effect.capability_id) {
    return direct_failure(verifier_binding_mismatch);
  }
  auto expectation_digest = expectations->digest();
  if (!expectation_digest) {
    return direct_failure(invalid_postcondition_expectations, expectation_digest.error());
  }
  auto semantic_binding_digest = effect.semantic_binding_digest(*expectation_digest);
  if (!semantic_binding_digest) {
    return direct_failure(invalid_effect, semantic_binding_digest.error().message());
  }
  return ReceiptBinding{std::move(*expectations), std::move(*expectation_digest),
                        std::move(*semantic_binding_digest)};
}

DirectResult<ExecutionResult> DirectExecution::execute(
    const routing::TurnSnapshot& snapshot, const routing::TurnExecutionContext& context,
    effects::EffectDescriptorV0 effect, arguments::ResolvedExecutionArguments arguments) const {
  if (effect.capability_id == kDiagnosticsCapability && !has_diagnose_binding(snapshot)) {
    return direct_failure(invalid_effect, "diagnostics_explicit_tag_required");
  }
  auto binding = receipt_binding(effect, arguments, context.semantic_postconditions);
  if (!binding) return std::unexpected(std::move(binding.error()));

  // Copies, so that an unregister during the call cannot pull them away.
  auto runtime = runtimes_.find(effect.capability_id);
  const routing::CapabilityDescriptor* registered = manifest_.get(effect.capability_id);
  if (runtime == runtimes_.end() || registered == nullptr) {
    return direct_failure(missing_runtime, effect.capability_id);
  }
  const CapabilityRuntime capability = runtime->second;
  const routing::CapabilityDescriptor descriptor = *registered;
  auto decision = decision_digest(context.decision);
  if (!decision) return std::unexpected(std::move(decision.error()));

  // The key is reserved and claimed in one step, so no call of this process sees the record
  // between the two; a key another call of this process is working on is in flight.
  std::optional<KeyClaims::Claim> claim;
  idempotency::JournalResult<idempotency::ReserveOutcome> reserved;
  {
    auto hold = claims_->hold();
    if (claims_->held(effect.idempotency_key)) return direct_failure(effect_in_flight);
    reserved = journal_->reserve(effect.idempotency_key, binding->semantic_binding_digest,
                                 binding->expectation_digest);
    if (reserved && owns_record(*reserved)) claim.emplace(claims_->claim(effect.idempotency_key));
  }
  if (!reserved) return std::unexpected(journal_error(reserved.error()));

  const ExecutionCall call{snapshot,   context,    effect,    arguments, *binding,
                           capability, descriptor, *decision, *journal_};
  return dispatch(call, *reserved);
}

DirectResult<ExecutionResult> DirectExecution::execute_cancellable(
    const routing::TurnSnapshot& snapshot, const routing::TurnExecutionContext& context,
    effects::EffectDescriptorV0 effect, arguments::ResolvedExecutionArguments arguments,
    const foundation::CancellationToken& cancellation) const {
  if (cancellation.is_cancelled()) return direct_failure(cancelled);
  return execute(snapshot, context, std::move(effect), std::move(arguments));
}

}  // namespace vask::execution::direct
