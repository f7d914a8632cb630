// The one registry through which every native capability runs, and its exactly-once executor:
// a call is bound to its capability and to its verifier's expectations, reserved in the durable
// effect journal under its idempotency key, executed, verified and receipted; a repeat replays
// the receipt, and an outcome that was lost is reconciled or returned for review.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/direct/direct_execution_error.hpp"
#include "execution/direct/native_executor.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/postconditions/expectation_set.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"

namespace vask::execution::idempotency {
class DurableEffectJournal;
}

namespace vask::execution::direct {

class KeyClaims;

// What a successful execute() returns. A failed or unknown effect is a success of the call too:
// the receipt's status says what happened.
struct ExecutionResult {
  receipts::NativeReceipt receipt;
  // The executor's native result; absent for failures and unresolved unknown outcomes.
  std::optional<foundation::Json> native_result;
  // True when the receipt comes from an earlier call with the same idempotency key.
  bool replayed = false;

  friend bool operator==(const ExecutionResult&, const ExecutionResult&) = default;
};

// A call bound to its verifier's expectations, computed before the journal is touched.
struct ReceiptBinding {
  postconditions::PostconditionExpectationSet expectations;
  std::string expectation_digest;       // the set's digest
  std::string semantic_binding_digest;  // the call's effect identity in journal and receipt
};

// Whether the turn carries the user's explicit diagnose tag: a source label of segment
// "explicit-tag:diagnose:v1" from "native_explicit_tag_binding" by "local_user", with a content
// digest. "system.diagnostics" runs only on such a turn.
bool has_diagnose_binding(const routing::TurnSnapshot& snapshot);

class DirectExecution {
 public:
  // An empty registry over `journal` (already opened; taken over) with a manifest of
  // `manifest_id`. Errors: capability_manifest when the manifest refuses the id (the journal is
  // dropped then).
  static DirectResult<DirectExecution> create(
      std::string manifest_id, std::unique_ptr<idempotency::DurableEffectJournal> journal);

  DirectExecution(DirectExecution&&) noexcept;
  DirectExecution& operator=(DirectExecution&&) noexcept;
  ~DirectExecution();

  // Registers a capability models may select. Refuses, changing nothing: an executor whose id is
  // not the descriptor's nativeExecutorId (executor_binding_mismatch), a verifier whose id is not
  // its postconditionVerifierId (verifier_binding_mismatch), a descriptor the manifest refuses
  // (capability_manifest, e.g. a duplicate id). Requires non-null executor and verifier.
  DirectStatus register_capability(
      routing::CapabilityDescriptor descriptor, std::shared_ptr<const NativeExecutor> executor,
      std::shared_ptr<const postconditions::PostconditionVerifier> verifier);
  // As register_capability, but product actions may run it while models cannot select it.
  DirectStatus register_product_only(
      routing::CapabilityDescriptor descriptor, std::shared_ptr<const NativeExecutor> executor,
      std::shared_ptr<const postconditions::PostconditionVerifier> verifier);
  // Removes the capability's descriptor, product-only mark and runtime, whichever exist. True only
  // when both a descriptor and a runtime were present. Calls already running keep their runtime.
  bool unregister(std::string_view capability_id);

  // True when a runtime is registered for `capability_id` whose executor id equals
  // `executor_id` byte for byte.
  bool runtime_binding_ready(std::string_view capability_id, std::string_view executor_id) const;

  const routing::CapabilityManifest& manifest() const { return manifest_; }

  // Runs one resolved call at most once per idempotency key. Returns the receipt of a fresh
  // execution (status success, failed or unknown_outcome), or, for a key seen before with the
  // same effect, the recorded receipt marked replayed (after reconciling an unknown outcome when
  // the executor can). A record this process did not reserve (left by a process that died) is an
  // unknown outcome, never "in flight". Errors refuse the call: binding checks, in flight (the
  // same key is running in this process), idempotency conflict, journal failures, replay checks.
  // Executors and verifiers run outside the journal's lock; exceptions they throw are caught.
  // Concurrent calls are safe; registration must not run at the same time.
  DirectResult<ExecutionResult> execute(const routing::TurnSnapshot& snapshot,
                                        const routing::TurnExecutionContext& context,
                                        effects::EffectDescriptorV0 effect,
                                        arguments::ResolvedExecutionArguments arguments) const;

  // execute(), unless `cancellation` is already cancelled: then `cancelled`, and the journal is
  // not touched. Cancellation later does not interrupt the call.
  DirectResult<ExecutionResult> execute_cancellable(
      const routing::TurnSnapshot& snapshot, const routing::TurnExecutionContext& context,
      effects::EffectDescriptorV0 effect, arguments::ResolvedExecutionArguments arguments,
      const foundation::CancellationToken& cancellation) const;

  // Validates the effect and the arguments, checks that they belong together and to a
  // registered capability, and binds them to the verifier's expectations for
  // `semantic_postconditions`. Changes nothing. Errors, in order of the checks: invalid_effect,
  // invalid_resolved_arguments, resolved_capability_mismatch, resolved_operation_mismatch,
  // resolved_argument_digest_mismatch, missing_runtime, invalid_postcondition_expectations,
  // verifier_binding_mismatch, invalid_effect.
  DirectResult<ReceiptBinding> receipt_binding(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      std::span<const routing::SemanticPostcondition> semantic_postconditions) const;

 private:
  DirectExecution(routing::CapabilityManifest manifest,
                  std::unique_ptr<idempotency::DurableEffectJournal> journal);

  DirectStatus register_runtime(
      routing::CapabilityDescriptor descriptor, std::shared_ptr<const NativeExecutor> executor,
      std::shared_ptr<const postconditions::PostconditionVerifier> verifier, bool product_only);

  routing::CapabilityManifest manifest_;
  std::unique_ptr<idempotency::DurableEffectJournal> journal_;
  std::unordered_map<std::string, CapabilityRuntime> runtimes_;
  // The idempotency keys whose records a call of this process currently owns.
  std::unique_ptr<KeyClaims> claims_;
};

}  // namespace vask::execution::direct
