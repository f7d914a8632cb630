#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "execution/direct/direct_fixture.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::direct {
namespace {

using idempotency::EffectJournalState;
using receipts::NativeReceiptStatus;
using namespace testing;

const NativeExecutionFailure kTimeout{"note_store_timeout", "No answer.", true};

class UnknownOutcomeTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeExecutor> executor = std::make_shared<FakeExecutor>();
  std::shared_ptr<FakeVerifier> verifier = std::make_shared<FakeVerifier>();
  test_support::TempDir root;
  NoteCall call = note_call();

  EffectJournalState stored_state() {
    return stored_record(root.path(), call.effect.idempotency_key).state;
  }
};

TEST_F(UnknownOutcomeTest, ReconciledOccurrenceIsVerifiedAndThenReplayed) {
  executor->set_script(
      {.failure = kTimeout,
       .reconcile = ReconciliationOccurred{foundation::Json::object({{"noteId", "note-1"}})}});
  DirectExecution direct = note_registry(root.path(), executor, verifier);

  auto result = run(direct, call);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->receipt.status, NativeReceiptStatus::success);
  EXPECT_EQ(result->receipt.retry_state, "reconciled_verified");
  EXPECT_TRUE(result->receipt.execution_id.starts_with("reconcile-"));
  EXPECT_EQ(result->native_result, foundation::Json::object({{"noteId", "note-1"}}));
  EXPECT_FALSE(result->replayed);
  EXPECT_EQ(stored_state(), EffectJournalState::verified);

  auto replay = run(direct, call);
  ASSERT_TRUE(replay) << replay.error().message();
  EXPECT_TRUE(replay->replayed);
  EXPECT_EQ(replay->receipt, result->receipt);
  EXPECT_EQ(executor->executions(), 1);
}

TEST_F(UnknownOutcomeTest, ReconciledAbsenceIsFailedAndTheNextCallExecutes) {
  const NativeExecutionFailure absent{"note_not_found", "No such note exists.", false};
  executor->set_script({.failure = kTimeout, .reconcile = ReconciliationFailed{absent}});
  DirectExecution direct = note_registry(root.path(), executor, verifier);

  auto result = run(direct, call);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->receipt.status, NativeReceiptStatus::failed);
  EXPECT_EQ(result->receipt.retry_state, "reconciled_definitely_not_occurred");
  EXPECT_EQ(result->receipt.failure_code, "note_not_found");
  EXPECT_EQ(result->receipt.failure_detail, "No such note exists.");
  EXPECT_TRUE(result->receipt.execution_id.starts_with("reconcile-absent-"));
  EXPECT_FALSE(result->native_result);
  EXPECT_EQ(stored_state(), EffectJournalState::failed);

  executor->set_script({});
  auto retried = run(direct, call);
  ASSERT_TRUE(retried) << retried.error().message();
  EXPECT_EQ(retried->receipt.status, NativeReceiptStatus::success);
  EXPECT_EQ(executor->executions(), 2);
}

// Still unknown, unsupported, a failed attempt, a throwing reconciler, or an occurrence whose
// postcondition does not hold: the unknown-outcome receipt stays as recorded.
TEST_F(UnknownOutcomeTest, UnresolvedReconciliationKeepsTheRecordedReceipt) {
  const foundation::Json note = foundation::Json::object({{"noteId", "note-1"}});
  const struct {
    const char* name;
    ExecutorScript script;
    VerifierAnswer verifier_answer;
  } cases[] = {
      {"still unknown",
       {.failure = kTimeout, .reconcile = ReconciliationFailed{kTimeout}},
       VerifierAnswer::verified},
      {"unsupported", {.failure = kTimeout}, VerifierAnswer::verified},
      {"attempt failed",
       {.failure = kTimeout, .reconcile = ReconciliationError{{"note_store_down", "Down.", false}}},
       VerifierAnswer::verified},
      {"reconciler throws",
       {.failure = kTimeout, .reconcile_throws = true},
       VerifierAnswer::verified},
      {"occurred but not verified",
       {.failure = kTimeout, .reconcile = ReconciliationOccurred{note}},
       VerifierAnswer::not_verified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir folder;
    auto scripted = std::make_shared<FakeExecutor>();
    scripted->set_script(c.script);
    auto judging = std::make_shared<FakeVerifier>();
    judging->set_answer(c.verifier_answer);
    DirectExecution direct = note_registry(folder.path(), scripted, judging);

    auto first = run(direct, call);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->receipt.status, NativeReceiptStatus::unknown_outcome);
    EXPECT_EQ(first->receipt.retry_state, "executor_failed");
    EXPECT_FALSE(first->native_result);
    const std::string journal = journal_sha256(folder.path());

    auto again = run(direct, call);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_TRUE(again->replayed);
    EXPECT_EQ(again->receipt, first->receipt);
    EXPECT_EQ(journal_sha256(folder.path()), journal);
    EXPECT_EQ(scripted->executions(), 1);
    EXPECT_EQ(stored_record(folder.path(), call.effect.idempotency_key).state,
              EffectJournalState::unknown_outcome);
  }
}

TEST_F(UnknownOutcomeTest, SameKeyIsInFlightWhileItsOutcomeIsBeingReconciled) {
  Gate gate;
  executor->set_script({.failure = kTimeout});
  executor->set_during_reconcile([&] { gate.enter(); });
  DirectExecution direct = note_registry(root.path(), executor, verifier);
  auto first = std::async(std::launch::async, [&] { return run(direct, call); });
  ASSERT_TRUE(gate.wait_entered(1));

  auto repeat = run(direct, call);
  ASSERT_FALSE(repeat);
  EXPECT_EQ(repeat.error().message(), "an identical effect is already in flight");

  gate.release();
  auto result = first.get();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->receipt.status, NativeReceiptStatus::unknown_outcome);
  EXPECT_EQ(executor->reconciliations(), 1);
}

// A record left reserved by an earlier process (here: a journal instance that reserved and was
// dropped) is not in flight: it is an unknown outcome, reconciled when the executor can.
TEST_F(UnknownOutcomeTest, RecordReservedByAnEarlierProcessIsAnUnknownOutcome) {
  for (const auto& c : abandoned_reconciliations()) {
    SCOPED_TRACE(c.name);
    test_support::TempDir folder;
    auto scripted = std::make_shared<FakeExecutor>();
    scripted->set_script({.reconcile = c.reconcile});
    {
      // The binding does not depend on the journal; this registry's journal is elsewhere.
      DirectExecution earlier = note_registry(root.path(), scripted, verifier);
      auto binding = earlier.receipt_binding(call.effect, call.arguments, {});
      ASSERT_TRUE(binding);
      auto journal =
          idempotency::DurableEffectJournal::open(idempotency::effect_journal_path(folder.path()))
              .value();
      ASSERT_TRUE(journal->reserve(call.effect.idempotency_key, binding->semantic_binding_digest,
                                   binding->expectation_digest));
    }
    DirectExecution direct = note_registry(folder.path(), scripted, verifier);

    auto result = run(direct, call);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_TRUE(result->replayed);
    EXPECT_EQ(result->receipt.status, c.status);
    EXPECT_EQ(result->receipt.retry_state, c.retry_state);
    EXPECT_EQ(stored_record(folder.path(), call.effect.idempotency_key).state, c.state);
    EXPECT_EQ(scripted->executions(), 0);
    if (c.status == NativeReceiptStatus::unknown_outcome) {
      EXPECT_EQ(result->receipt.failure_code, "native_outcome_lost");
      auto again = run(direct, call);
      ASSERT_TRUE(again) << again.error().message();
      EXPECT_EQ(again->receipt, result->receipt);
    }
  }
}

}  // namespace
}  // namespace vask::execution::direct
