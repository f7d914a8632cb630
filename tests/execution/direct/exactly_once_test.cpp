#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "execution/direct/direct_fixture.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/cancellation.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::direct {
namespace {

using idempotency::EffectJournalState;
using receipts::NativeReceiptStatus;
using namespace testing;

class ExactlyOnceTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeExecutor> executor = std::make_shared<FakeExecutor>();
  std::shared_ptr<FakeVerifier> verifier = std::make_shared<FakeVerifier>();
  test_support::TempDir root;
  DirectExecution direct = note_registry(root.path(), executor, verifier);
  NoteCall call = note_call();
};

bool is_lower_hex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(ExactlyOnceTest, RepeatedCallReplaysTheRecordedReceiptWithoutRunningAgain) {
  auto first = run(direct, call);
  ASSERT_TRUE(first) << first.error().message();
  auto second = run(direct, call);
  ASSERT_TRUE(second) << second.error().message();

  EXPECT_EQ(executor->executions(), 1);
  EXPECT_FALSE(first->replayed);
  EXPECT_TRUE(second->replayed);
  EXPECT_EQ(receipts::write_receipt_compact(second->receipt),
            receipts::write_receipt_compact(first->receipt));
  EXPECT_EQ(second->native_result, first->native_result);

  const receipts::NativeReceipt& receipt = first->receipt;
  EXPECT_EQ(receipt.status, NativeReceiptStatus::success);
  EXPECT_EQ(receipt.retry_state, "first_execution");
  EXPECT_EQ(receipt.schema_version, 3);
  auto binding = direct.receipt_binding(call.effect, call.arguments, {});
  ASSERT_TRUE(binding);
  EXPECT_EQ(receipt.effect_digest, binding->semantic_binding_digest);
  EXPECT_EQ(receipt.expectation_digest, binding->expectation_digest);
  EXPECT_EQ(receipt.execution_id, "exec-" + binding->semantic_binding_digest.substr(0, 16) + "-" +
                                      std::to_string(receipt.started_at_unix_ms));
  const std::string id_text = receipt.execution_id + '\0' + receipt.effect_digest + '\0' +
                              std::to_string(receipt.finished_at_unix_ms);
  EXPECT_EQ(receipt.receipt_id, "receipt-" + foundation::sha256_hex(id_text).substr(0, 24));
  EXPECT_EQ(receipt.resolved_resource_summary,
            (std::vector<std::string>{"note:notes://default/Groceries"}));
  EXPECT_TRUE(receipt.destination_summary.empty());
  EXPECT_EQ(receipt.native_executor_id, kCapability + ".native.v1");
  EXPECT_EQ(receipt.decision_digest.size(), 64u);
  EXPECT_TRUE(is_lower_hex(receipt.decision_digest));
  EXPECT_EQ(stored_record(root.path(), "turn-1/action-0").state, EffectJournalState::verified);
}

TEST_F(ExactlyOnceTest, SameKeyWithOtherArgumentsIsAConflictAndLeavesTheJournalAlone) {
  ASSERT_TRUE(run(direct, call));
  const std::string before = journal_sha256(root.path());

  auto other = run(direct, note_call("turn-1/action-0", "Chores"));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message(), "the idempotency key is already bound to a different effect");
  EXPECT_EQ(journal_sha256(root.path()), before);
  EXPECT_EQ(executor->executions(), 1);
}

TEST_F(ExactlyOnceTest, KnownExecutorFailureIsRecordedAndTheNextCallRunsAgain) {
  executor->set_script(
      {.failure = NativeExecutionFailure{"note_store_full", "The store is full.", false}});
  auto failed = run(direct, call);
  ASSERT_TRUE(failed) << failed.error().message();
  EXPECT_EQ(failed->receipt.status, NativeReceiptStatus::failed);
  EXPECT_EQ(failed->receipt.retry_state, "executor_failed");
  EXPECT_EQ(failed->receipt.failure_code, "note_store_full");
  EXPECT_EQ(failed->receipt.failure_detail, "The store is full.");
  EXPECT_FALSE(failed->native_result);
  EXPECT_EQ(stored_record(root.path(), "turn-1/action-0").state, EffectJournalState::failed);

  executor->set_script({});
  auto retried = run(direct, call);
  ASSERT_TRUE(retried) << retried.error().message();
  EXPECT_EQ(executor->executions(), 2);
  EXPECT_EQ(retried->receipt.status, NativeReceiptStatus::success);
  EXPECT_FALSE(retried->replayed);
  EXPECT_NE(retried->receipt.receipt_id, failed->receipt.receipt_id);
}

// The executor cannot tell what happened (it says so, or it throws); it cannot reconcile, so
// the receipt asks for review and a repeat returns it without running the executor again.
TEST_F(ExactlyOnceTest, UnknownExecutorOutcomeIsRecordedAndReplayedForReview) {
  const struct {
    ExecutorScript script;
    const char* code;
  } cases[] = {
      {{.failure = NativeExecutionFailure{"note_store_timeout", "No answer.", true}},
       "note_store_timeout"},
      {{.throws = true}, "native_executor_exception"},
  };
  for (const auto& c : cases) {
    test_support::TempDir folder;
    auto fresh_executor = std::make_shared<FakeExecutor>();
    fresh_executor->set_script(c.script);
    DirectExecution registry = note_registry(folder.path(), fresh_executor, verifier);

    auto first = run(registry, call);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->receipt.status, NativeReceiptStatus::unknown_outcome);
    EXPECT_EQ(first->receipt.retry_state, "executor_failed");
    EXPECT_EQ(first->receipt.failure_code, c.code);
    EXPECT_FALSE(first->replayed);
    const auto record = stored_record(folder.path(), "turn-1/action-0");
    EXPECT_EQ(record.state, EffectJournalState::unknown_outcome);
    EXPECT_EQ(record.receipt, first->receipt);

    auto again = run(registry, call);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_TRUE(again->replayed);
    EXPECT_EQ(again->receipt, first->receipt);
    EXPECT_EQ(fresh_executor->executions(), 1);
    EXPECT_EQ(fresh_executor->reconciliations(), 2);
  }
}

TEST_F(ExactlyOnceTest, UnverifiedOutcomeClosesAsUnknownWithItsEvidence) {
  verifier->set_answer(VerifierAnswer::not_verified);
  auto result = run(direct, call);
  ASSERT_TRUE(result) << result.error().message();
  const receipts::NativeReceipt& receipt = result->receipt;
  EXPECT_EQ(receipt.status, NativeReceiptStatus::unknown_outcome);
  EXPECT_EQ(receipt.retry_state, "postcondition_unknown");
  EXPECT_EQ(receipt.failure_code, "postcondition_not_verified");
  EXPECT_FALSE(receipt.failure_detail);
  ASSERT_TRUE(receipt.postcondition_evidence);
  EXPECT_EQ((*receipt.postcondition_evidence)["passed"], false);
  ASSERT_TRUE(receipt.evidence_digest);
  EXPECT_EQ(result->native_result, foundation::Json::object({{"noteId", "note-1"}}));
  EXPECT_EQ(stored_record(root.path(), "turn-1/action-0").state,
            EffectJournalState::unknown_outcome);
}

TEST_F(ExactlyOnceTest, FailingOrThrowingVerifierClosesAsUnknownWithoutEvidence) {
  for (VerifierAnswer answer : {VerifierAnswer::error, VerifierAnswer::throws}) {
    test_support::TempDir folder;
    auto failing = std::make_shared<FakeVerifier>();
    failing->set_answer(answer);
    DirectExecution registry = note_registry(folder.path(), executor, failing);
    auto result = run(registry, call);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->receipt.status, NativeReceiptStatus::unknown_outcome);
    EXPECT_EQ(result->receipt.failure_code, "postcondition_verifier_failed");
    EXPECT_FALSE(result->receipt.postcondition_evidence);
    EXPECT_FALSE(result->receipt.evidence_digest);
    EXPECT_EQ(stored_record(folder.path(), "turn-1/action-0").state,
              EffectJournalState::unknown_outcome);
  }
}

// Once the executor ran, a call that ends in an error still leaves an unknown outcome with a
// receipt, never an "executed" record; a repeat returns that receipt and does not run again.
TEST_F(ExactlyOnceTest, ErrorAfterTheExecutorRanLeavesAnUnknownOutcome) {
  verifier->set_observed(foundation::Json("not an object"));
  auto result = run(direct, call);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "semantic postcondition evidence is invalid: postcondition evidence is invalid");
  const auto record = stored_record(root.path(), "turn-1/action-0");
  EXPECT_EQ(record.state, EffectJournalState::unknown_outcome);
  ASSERT_TRUE(record.receipt);
  EXPECT_EQ(record.receipt->failure_code, "postcondition_evidence_invalid");

  auto again = run(direct, call);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_TRUE(again->replayed);
  EXPECT_EQ(again->receipt, *record.receipt);
  EXPECT_EQ(executor->executions(), 1);
}

TEST_F(ExactlyOnceTest, JournalWriteFailingAfterTheExecutorRanLeavesAnUnknownOutcome) {
  const std::filesystem::path folder = idempotency::effect_journal_path(root.path()).parent_path();
  // Inside the executor, the journal's folder turns into a file: every later write fails.
  executor->set_during_execute([&] {
    std::filesystem::rename(folder, root.path() / "moved");
    std::ofstream(folder) << "in the way";
  });
  auto result = run(direct, call);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, DirectExecutionErrorKind::journal);

  std::filesystem::remove(folder);
  std::filesystem::rename(root.path() / "moved", folder);
  executor->set_during_execute({});
  auto again = run(direct, call);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_TRUE(again->replayed);
  EXPECT_EQ(again->receipt.status, NativeReceiptStatus::unknown_outcome);
  EXPECT_EQ(again->receipt.failure_code, "journal_write_failed");
  EXPECT_EQ(executor->executions(), 1);
}

TEST_F(ExactlyOnceTest, ReplayReverifiesAndRefusesEvidenceThatChanged) {
  ASSERT_TRUE(run(direct, call));
  verifier->set_observed(foundation::Json::object({{"noteId", "someone else's"}}));
  auto replay = run(direct, call);
  ASSERT_FALSE(replay);
  EXPECT_EQ(replay.error().message(),
            "a verified effect could not reconstruct its native result: reopened postcondition "
            "evidence changed");
  EXPECT_EQ(executor->executions(), 1);
}

TEST_F(ExactlyOnceTest, RefusedCallsWriteNothing) {
  NoteCall other_capability = note_call();
  other_capability.arguments.capability_id = "test.notes.delete";
  NoteCall other_operation = note_call();
  other_operation.arguments.operation = "delete_note";
  NoteCall other_arguments = note_call();
  other_arguments.arguments.value = foundation::Json::object({{"title", "Chores"}});
  NoteCall bad_effect = note_call();
  bad_effect.effect.object_count = 2;
  NoteCall unregistered = note_call();
  unregistered.effect.capability_id = "test.notes.archive";
  unregistered.arguments.capability_id = "test.notes.archive";
  unregistered.effect.resolved_argument_digest = unregistered.arguments.digest().value();
  NoteCall diagnostics = note_call();
  diagnostics.effect.capability_id = "system.diagnostics";

  const struct {
    const NoteCall& call;
    const char* message;
  } cases[] = {
      {other_capability, "resolved arguments are bound to a different capability"},
      {other_operation, "resolved arguments are bound to a different operation"},
      {other_arguments, "resolved arguments do not match the effect argument digest"},
      {bad_effect,
       "effect descriptor is invalid: effect object count exceeds its declared blast radius"},
      {unregistered, "capability test.notes.archive has no native runtime"},
      {diagnostics, "effect descriptor is invalid: diagnostics_explicit_tag_required"},
  };
  for (const auto& c : cases) {
    auto result = run(direct, c.call);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().message(), c.message);
  }
  foundation::CancellationToken cancelled;
  cancelled.cancel();
  auto result = direct.execute_cancellable(call.snapshot, call.context, call.effect, call.arguments,
                                           cancelled);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, DirectExecutionErrorKind::cancelled);

  EXPECT_FALSE(std::filesystem::exists(idempotency::effect_journal_path(root.path())));
  EXPECT_EQ(executor->executions(), 0);
}

TEST_F(ExactlyOnceTest, SameKeyIsInFlightWhileDifferentKeysRunInParallel) {
  Gate gate;
  executor->set_during_execute([&] { gate.enter(); });
  auto first = std::async(std::launch::async, [&] { return run(direct, call); });
  auto second = std::async(std::launch::async,
                           [&] { return run(direct, note_call("turn-1/action-1", "Chores")); });
  // Both executions are inside the executor at once: the journal lock is not held there.
  ASSERT_TRUE(gate.wait_entered(2));

  auto repeat = run(direct, call);
  ASSERT_FALSE(repeat);
  EXPECT_EQ(repeat.error().message(), "an identical effect is already in flight");

  gate.release();
  auto first_result = first.get();
  auto second_result = second.get();
  ASSERT_TRUE(first_result) << first_result.error().message();
  ASSERT_TRUE(second_result) << second_result.error().message();
  EXPECT_EQ(first_result->receipt.status, NativeReceiptStatus::success);
  EXPECT_EQ(second_result->receipt.status, NativeReceiptStatus::success);
  EXPECT_EQ(executor->executions(), 2);
}

}  // namespace
}  // namespace vask::execution::direct
