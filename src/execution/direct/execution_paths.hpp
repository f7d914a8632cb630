// The paths one call takes after its reservation: fresh execution, replay of a verified effect,
// closing as unknown, reconciliation of an unknown or abandoned record, and migration of a
// verified binding. Each writes the journal only through its own transitions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/direct/direct_execution.hpp"
#include "execution/direct/receipt_builder.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/postconditions/semantic_evidence.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/execution_context.hpp"

namespace vask::execution::direct {

// One bound and reserved call, with everything its paths read.
struct ExecutionCall {
  const routing::TurnSnapshot& snapshot;
  const routing::TurnExecutionContext& context;
  const effects::EffectDescriptorV0& effect;
  const arguments::ResolvedExecutionArguments& arguments;
  const ReceiptBinding& binding;
  const CapabilityRuntime& runtime;
  const routing::CapabilityDescriptor& descriptor;
  const std::string& decision_digest;
  idempotency::DurableEffectJournal& journal;

  const std::string& key() const { return effect.idempotency_key; }

  // Parts bound to this call: the execution id and start time given, the semantic binding and
  // decision digests, the expectation digest; the path fills the rest.
  ReceiptParts parts(std::string execution_id, std::uint64_t started_at) const;

  receipts::NativeReceipt receipt(ReceiptParts parts) const;

  // The success receipt of an effect whose postcondition `evidence` passed, finished now: the
  // evidence and its digest, and the executor's receipt form of the native result.
  receipts::NativeReceipt verified_receipt(
      std::string execution_id, std::uint64_t started_at, std::string retry_state,
      const postconditions::SemanticPostconditionEvidence& evidence, std::string evidence_digest,
      foundation::Json receipt_value) const;
};

// The current time in milliseconds since the Unix epoch (0 before it, saturating).
std::uint64_t now_unix_ms();

// The journal's error as this module's.
DirectExecutionError journal_error(const idempotency::EffectJournalError& error);

// Runs the executor for a reserved call and records what happened.
DirectResult<ExecutionResult> fresh_execution(const ExecutionCall& call);

// Reopens the native result of a verified effect without performing it again.
DirectResult<ExecutionResult> replay_verified_effect(const ExecutionCall& call,
                                                     const receipts::NativeReceipt& stored);

// Records an executed call whose outcome could not be established as unknown_outcome, with a
// receipt of status unknown_outcome carrying `failure_code`.
DirectResult<ExecutionResult> finish_unknown(const ExecutionCall& call, const std::string& id,
                                             std::uint64_t started_at,
                                             std::optional<foundation::Json> receipt_value,
                                             std::optional<foundation::Json> native_result,
                                             std::optional<foundation::Json> evidence,
                                             std::string failure_code);

// Asks the executor whether the effect recorded as unknown (with `stored`) took place and
// settles the record: verified, failed, or unchanged (then `stored` is returned for review).
DirectResult<ExecutionResult> reconcile_recorded_unknown(const ExecutionCall& call,
                                                         const receipts::NativeReceipt& stored,
                                                         bool replayed);

// A record left reserved or executed by a process that ended: records it as unknown_outcome
// with a receipt asking for review, then reconciles it.
DirectResult<ExecutionResult> recover_abandoned(const ExecutionCall& call);

// Re-binds a verified record written under an older receipt or expectation shape, when the
// verifier restates it and the effect still verifies; otherwise idempotency_conflict.
DirectResult<ExecutionResult> migrate_verified_binding(
    const ExecutionCall& call, const idempotency::VerifiedBindingConflict& recorded);

}  // namespace vask::execution::direct
