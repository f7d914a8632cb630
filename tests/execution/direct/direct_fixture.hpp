// A scripted executor and verifier for one note-creating capability, the call that runs it and
// a registry over a journal in a given data folder. Shared by the tests and the crash helper.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "execution/direct/direct_execution.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/digest.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::execution::direct::testing {

inline const std::string kCapability = "test.notes.create";

// What the executor does on each call; change it between calls.
struct ExecutorScript {
  foundation::Json result = foundation::Json::object({{"noteId", "note-1"}});
  std::optional<NativeExecutionFailure> failure{};
  bool throws = false;
  ReconciliationOutcome reconcile = ReconciliationUnsupported{};
  bool reconcile_throws = false;
};

class FakeExecutor final : public NativeExecutor {
 public:
  explicit FakeExecutor(std::string id = kCapability + ".native.v1") : id_(std::move(id)) {}

  std::string executor_id() const override { return id_; }

  std::expected<foundation::Json, NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0&,
      const arguments::ResolvedExecutionArguments&) const override {
    ++executions_;
    if (during_execute_) during_execute_();
    ExecutorScript script = current();
    if (script.throws) throw std::runtime_error("executor broke");
    if (script.failure) return std::unexpected(*script.failure);
    return script.result;
  }

  ReconciliationOutcome reconcile_unknown(const effects::EffectDescriptorV0&,
                                          const arguments::ResolvedExecutionArguments&,
                                          const receipts::NativeReceipt&) const override {
    ++reconciliations_;
    if (during_reconcile_) during_reconcile_();
    ExecutorScript script = current();
    if (script.reconcile_throws) throw std::runtime_error("reconciler broke");
    return script.reconcile;
  }

  void set_script(ExecutorScript script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }
  // Runs inside execute(), before the script's answer (to block or to signal).
  void set_during_execute(std::function<void()> hook) { during_execute_ = std::move(hook); }
  // Runs inside reconcile_unknown(), before the script's answer.
  void set_during_reconcile(std::function<void()> hook) { during_reconcile_ = std::move(hook); }

  int executions() const { return executions_; }
  int reconciliations() const { return reconciliations_; }

 private:
  ExecutorScript current() const {
    std::lock_guard lock(mutex_);
    return script_;
  }

  std::string id_;
  mutable std::mutex mutex_;
  ExecutorScript script_;
  std::function<void()> during_execute_;
  std::function<void()> during_reconcile_;
  mutable std::atomic<int> executions_{0};
  mutable std::atomic<int> reconciliations_{0};
};

enum class VerifierAnswer { verified, not_verified, error, throws };

// Uses the default expectations; reports `observed` as its observation.
class FakeVerifier final : public postconditions::PostconditionVerifier {
 public:
  explicit FakeVerifier(std::string id = kCapability + ".postcondition.v1") : id_(std::move(id)) {}

  std::string_view verifier_id() const override { return id_; }

  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0&, const arguments::ResolvedExecutionArguments&,
      const foundation::Json& native_result) const override {
    std::lock_guard lock(mutex_);
    switch (answer_) {
      case VerifierAnswer::error:
        return std::unexpected(std::string("note store is unreachable"));
      case VerifierAnswer::throws:
        throw std::runtime_error("verifier broke");
      case VerifierAnswer::verified:
      case VerifierAnswer::not_verified:
        break;
    }
    foundation::Json observed =
        observed_.is_null() ? foundation::Json::object({{"result", native_result}}) : observed_;
    return postconditions::PostconditionEvidence{id_, answer_ == VerifierAnswer::verified,
                                                 std::move(observed)};
  }

  void set_answer(VerifierAnswer answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
  }
  // Replaces the observation (null: the native result wrapped in {"result": ...}).
  void set_observed(foundation::Json observed) {
    std::lock_guard lock(mutex_);
    observed_ = std::move(observed);
  }

 private:
  std::string id_;
  mutable std::mutex mutex_;
  VerifierAnswer answer_ = VerifierAnswer::verified;
  foundation::Json observed_;
};

// Lets callers of enter() in and holds them there until released (ten seconds at most).
class Gate {
 public:
  void enter() {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
  }
  bool wait_entered(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_ >= count; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool released_ = false;
};

inline routing::CapabilityDescriptor note_descriptor() {
  return routing::testing::descriptor(kCapability);
}

// One call of the note capability under `key`, with `title` as its argument.
struct NoteCall {
  routing::TurnSnapshot snapshot = routing::testing::valid_snapshot();
  routing::TurnExecutionContext context;
  effects::EffectDescriptorV0 effect;
  arguments::ResolvedExecutionArguments arguments;
};

inline NoteCall note_call(const std::string& key = "turn-1/action-0",
                          const std::string& title = "Groceries") {
  NoteCall call;
  call.context.decision = routing::testing::valid_decision();
  call.arguments = arguments::ResolvedExecutionArguments::create(
                       kCapability, "create_note", foundation::Json::object({{"title", title}}))
                       .value();
  effects::EffectDescriptorV0& effect = call.effect;
  effect.operation = "create_note";
  effect.capability_id = kCapability;
  effect.canonical_resources = {{"note", "notes://default/" + title, std::nullopt}};
  effect.data_classes = {"user_content"};
  effect.object_count = 1;
  effect.blast_radius = 1;
  effect.reversibility = effects::Reversibility::reversible;
  effect.origin_turn_id = "turn-1";
  effect.proposed_action_id = "action-0";
  effect.resolved_argument_digest = call.arguments.digest().value();
  effect.idempotency_key = key;
  return call;
}

// A registry over the journal of `data_root` with the note capability registered.
inline DirectExecution note_registry(
    const std::filesystem::path& data_root, std::shared_ptr<const NativeExecutor> executor,
    std::shared_ptr<const postconditions::PostconditionVerifier> verifier) {
  auto journal =
      idempotency::DurableEffectJournal::open(idempotency::effect_journal_path(data_root)).value();
  DirectExecution direct =
      DirectExecution::create("vask-zelk2-core-capabilities-v1", std::move(journal)).value();
  if (!direct.register_capability(note_descriptor(), std::move(executor), std::move(verifier))) {
    throw std::logic_error("the note capability did not register");
  }
  return direct;
}

inline DirectResult<ExecutionResult> run(const DirectExecution& direct, const NoteCall& call) {
  return direct.execute(call.snapshot, call.context, call.effect, call.arguments);
}

// A reconciler's answer about an abandoned call, and the receipt and journal state it leads to.
struct AbandonedReconciliation {
  const char* name;
  ReconciliationOutcome reconcile;
  receipts::NativeReceiptStatus status;
  const char* retry_state;
  idempotency::EffectJournalState state;
};

// Cannot reconcile: the call is left for review. Occurred: it is verified.
inline std::vector<AbandonedReconciliation> abandoned_reconciliations() {
  return {
      {"cannot reconcile", ReconciliationUnsupported{},
       receipts::NativeReceiptStatus::unknown_outcome, "postcondition_unknown",
       idempotency::EffectJournalState::unknown_outcome},
      {"occurred", ReconciliationOccurred{foundation::Json::object({{"noteId", "note-1"}})},
       receipts::NativeReceiptStatus::success, "reconciled_verified",
       idempotency::EffectJournalState::verified},
  };
}

// The journal file's bytes, or "" when there is none.
inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string journal_sha256(const std::filesystem::path& data_root) {
  return foundation::sha256_hex(file_text(idempotency::effect_journal_path(data_root)));
}

// The stored record of `key` as the file holds it now.
inline idempotency::EffectJournalRecord stored_record(const std::filesystem::path& data_root,
                                                      const std::string& key) {
  auto records =
      idempotency::read_journal_text(file_text(idempotency::effect_journal_path(data_root)));
  return records.value().at(key);
}

}  // namespace vask::execution::direct::testing
