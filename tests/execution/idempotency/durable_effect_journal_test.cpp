#include "execution/idempotency/durable_effect_journal.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "execution/idempotency/effect_journal_file.hpp"
#include "execution/idempotency/journal_fixture.hpp"
#include "foundation/private_files.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::idempotency {
namespace {

namespace fs = std::filesystem;
using receipts::NativeReceipt;
using test::failed_receipt;
using test::journal_record;
using test::read_bytes;
using test::verified_receipt;
using test::write_bytes;

using test::kEffect;
using test::kExpectation;

class DurableEffectJournalTest : public ::testing::Test {
 protected:
  fs::path journal_path() const { return effect_journal_path(root_.path()); }

  std::unique_ptr<DurableEffectJournal> open_journal() {
    JournalResult<std::unique_ptr<DurableEffectJournal>> journal =
        DurableEffectJournal::open(journal_path());
    EXPECT_TRUE(journal) << journal.error().message();
    return journal ? std::move(*journal) : nullptr;
  }

  // Writes `records` as the journal file and opens it.
  std::unique_ptr<DurableEffectJournal> open_with(const EffectJournalRecords& records) {
    write_bytes(journal_path(), write_journal_text(records));
    return open_journal();
  }

  std::optional<EffectJournalRecord> record_of(DurableEffectJournal& journal,
                                               std::string_view key) {
    return journal.lookup(key).value();
  }

  test_support::TempDir root_;
};

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(DurableEffectJournalTest, OpeningAMissingFileCreatesOnlyThePrivateFolder) {
  const mode_t previous = ::umask(0);
  auto journal = open_journal();
  ::umask(previous);
  ASSERT_TRUE(journal);
  EXPECT_EQ(mode_of(journal_path().parent_path()), 0700u);
  EXPECT_TRUE(fs::is_empty(journal_path().parent_path()));
  EXPECT_EQ(record_of(*journal, "k"), std::nullopt);
}

TEST_F(DurableEffectJournalTest, ASecondWriterIsRefusedAndTouchesNothing) {
  auto first = open_journal();
  ASSERT_TRUE(first->reserve("k", kEffect, kExpectation));
  const std::string before = read_bytes(journal_path());

  auto second = DurableEffectJournal::open(journal_path());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, EffectJournalErrorKind::in_use);
  EXPECT_EQ(second.error().message(),
            "effect journal is in use by another writer: " + journal_path().string());
  EXPECT_EQ(read_bytes(journal_path()), before);

  // The first writer keeps working; its lock ends with it.
  EXPECT_TRUE(std::holds_alternative<ReserveInFlight>(*first->reserve("k", kEffect, kExpectation)));
  EXPECT_TRUE(std::holds_alternative<ReserveNew>(*first->reserve("k2", kEffect, kExpectation)));
  first.reset();
  EXPECT_TRUE(open_journal());
}

TEST_F(DurableEffectJournalTest, AWriterInAnotherProcessIsRefused) {
  auto journal = open_journal();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto second = DurableEffectJournal::open(journal_path());
    ::_exit(!second && second.error().kind == EffectJournalErrorKind::in_use ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(DurableEffectJournalTest, FirstReservationWritesAPrivateFolderAndFile) {
  const mode_t previous = ::umask(0);  // nothing of ours may rely on the mask
  auto journal = open_journal();
  auto reserved = journal->reserve("turn-1/action-0", kEffect, kExpectation);
  ::umask(previous);

  ASSERT_TRUE(reserved) << reserved.error().message();
  EXPECT_TRUE(std::holds_alternative<ReserveNew>(*reserved));
  EXPECT_EQ(mode_of(journal_path().parent_path()), 0700u);
  EXPECT_EQ(mode_of(journal_path()), 0600u);
  const EffectJournalRecords expected = {
      {"turn-1/action-0", journal_record("turn-1/action-0", kEffect, kExpectation,
                                         EffectJournalState::reserved, std::nullopt)}};
  EXPECT_EQ(read_bytes(journal_path()), write_journal_text(expected));
  EXPECT_EQ(
      std::distance(fs::directory_iterator(journal_path().parent_path()), fs::directory_iterator()),
      1);  // no temporary file left behind
}

TEST_F(DurableEffectJournalTest, ReopeningGivesBackEveryChange) {
  {
    auto journal = open_journal();
    ASSERT_TRUE(journal->reserve("b", kEffect, kExpectation));
    ASSERT_TRUE(journal->reserve("a", kEffect, kExpectation));
    ASSERT_TRUE(journal->transition("b", EffectJournalState::failed, failed_receipt()));
  }
  auto reopened = open_journal();
  EXPECT_EQ(record_of(*reopened, "a"),
            journal_record("a", kEffect, kExpectation, EffectJournalState::reserved, std::nullopt));
  EXPECT_EQ(
      record_of(*reopened, "b"),
      journal_record("b", kEffect, kExpectation, EffectJournalState::failed, failed_receipt()));
}

TEST_F(DurableEffectJournalTest, RecordsAreWrittenInKeyByteOrder) {
  auto journal = open_journal();
  for (const char* key : {"b", "a", "B"}) ASSERT_TRUE(journal->reserve(key, kEffect, kExpectation));
  const std::string text = read_bytes(journal_path());
  EXPECT_LT(text.find("\"B\": {"), text.find("\"a\": {"));
  EXPECT_LT(text.find("\"a\": {"), text.find("\"b\": {"));
}

TEST_F(DurableEffectJournalTest, OpeningRefusesWhatItCannotRead) {
  write_bytes(journal_path(), "");
  auto empty = DurableEffectJournal::open(journal_path());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind, EffectJournalErrorKind::decode);

  auto folder = DurableEffectJournal::open(root_.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind, EffectJournalErrorKind::io);
}

TEST_F(DurableEffectJournalTest, VersionOneFileIsStoredAsVersionTwoAtTheNextChange) {
  write_bytes(journal_path(), R"({"schemaVersion":1,"records":{}})");
  auto journal = open_journal();
  ASSERT_TRUE(journal);
  EXPECT_EQ(read_bytes(journal_path()), R"({"schemaVersion":1,"records":{}})");
  ASSERT_TRUE(journal->reserve("k", kEffect, kExpectation));
  EXPECT_NE(read_bytes(journal_path()).find("\"schemaVersion\": 2,"), std::string::npos);
}

// Answers for records found in the file; none of them changes the file.
TEST_F(DurableEffectJournalTest, ReserveAnswersByTheStoredRecord) {
  const NativeReceipt receipt = verified_receipt(kEffect);
  const std::string other(64, 'f');
  using enum EffectJournalState;
  EffectJournalRecords records = {
      {"verified", journal_record("verified", kEffect, kExpectation, verified, receipt)},
      {"verified-bare", journal_record("verified-bare", kEffect, kExpectation, verified, {})},
      {"unknown", journal_record("unknown", kEffect, kExpectation, unknown_outcome, receipt)},
      {"unknown-bare", journal_record("unknown-bare", kEffect, kExpectation, unknown_outcome, {})},
      {"other-failed", journal_record("other-failed", other, kExpectation, failed, {})},
      {"other-verified", journal_record("other-verified", other, "x", verified, receipt)},
      {"no-expectation",
       journal_record("no-expectation", kEffect, std::nullopt, verified, receipt)},
      {"misnamed", journal_record("elsewhere", other, kExpectation, verified, receipt)},
      {"left-reserved", journal_record("left-reserved", kEffect, kExpectation, reserved, {})},
      {"left-executed", journal_record("left-executed", kEffect, kExpectation, executed, {})},
  };
  auto journal = open_with(records);
  const std::string before = read_bytes(journal_path());

  auto answer = [&](std::string_view key) {
    return journal->reserve(key, kEffect, kExpectation).value();
  };
  EXPECT_EQ(std::get<ReserveVerified>(answer("verified")).receipt, receipt);
  EXPECT_EQ(std::get<ReserveUnknown>(answer("verified-bare")).receipt, std::nullopt);
  EXPECT_EQ(std::get<ReserveUnknown>(answer("unknown")).receipt, receipt);
  EXPECT_EQ(std::get<ReserveUnknown>(answer("unknown-bare")).receipt, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<ReserveConflict>(answer("other-failed")));
  const auto conflict = std::get<VerifiedBindingConflict>(answer("other-verified"));
  EXPECT_EQ(conflict.effect_digest, other);
  EXPECT_EQ(conflict.expectation_digest, "x");
  EXPECT_EQ(conflict.receipt, receipt);
  EXPECT_EQ(std::get<VerifiedBindingConflict>(answer("no-expectation")).expectation_digest,
            std::nullopt);
  EXPECT_TRUE(std::holds_alternative<ReserveConflict>(answer("misnamed")));
  EXPECT_EQ(std::get<ReserveAbandoned>(answer("left-reserved")).state, reserved);
  EXPECT_EQ(std::get<ReserveAbandoned>(answer("left-executed")).state, executed);
  // The same key with another expectation digest is another effect.
  EXPECT_TRUE(std::holds_alternative<ReserveConflict>(
      journal->reserve("left-reserved", kEffect, std::string(64, '0')).value()));

  EXPECT_EQ(read_bytes(journal_path()), before);
}

TEST_F(DurableEffectJournalTest, OnlyTheReservingInstanceSeesItsRecordInFlight) {
  auto first = open_journal();
  ASSERT_TRUE(std::holds_alternative<ReserveNew>(*first->reserve("k", kEffect, kExpectation)));
  EXPECT_TRUE(std::holds_alternative<ReserveInFlight>(*first->reserve("k", kEffect, kExpectation)));

  ASSERT_TRUE(first->transition("k", EffectJournalState::executed, std::nullopt));
  EXPECT_TRUE(std::holds_alternative<ReserveInFlight>(*first->reserve("k", kEffect, kExpectation)));

  // A later process finds the record it did not reserve.
  first.reset();
  auto restarted = open_journal();
  auto answer = restarted->reserve("k", kEffect, kExpectation);
  ASSERT_TRUE(answer);
  EXPECT_EQ(std::get<ReserveAbandoned>(*answer).state, EffectJournalState::executed);
}

TEST_F(DurableEffectJournalTest, FailedRecordIsResetForARetry) {
  auto journal = open_with({{"k", journal_record("k", kEffect, kExpectation,
                                                 EffectJournalState::failed, failed_receipt())}});
  auto answer = journal->reserve("k", kEffect, kExpectation);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(std::holds_alternative<ReserveRetry>(*answer));
  const EffectJournalRecord reset =
      journal_record("k", kEffect, kExpectation, EffectJournalState::reserved, std::nullopt);
  EXPECT_EQ(record_of(*journal, "k"), reset);
  EXPECT_EQ(read_bytes(journal_path()), write_journal_text({{"k", reset}}));
  EXPECT_TRUE(
      std::holds_alternative<ReserveInFlight>(*journal->reserve("k", kEffect, kExpectation)));
}

TEST_F(DurableEffectJournalTest, FailedWriteOfANewReservationLeavesNoRecord) {
  auto journal = open_journal();
  JournalResult<ReserveOutcome> failed;
  {
    const foundation::ScopedWriteFault full_disk(ENOSPC);
    failed = journal->reserve("k", kEffect, kExpectation);
  }
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, EffectJournalErrorKind::io);
  EXPECT_EQ(record_of(*journal, "k"), std::nullopt);

  EXPECT_TRUE(std::holds_alternative<ReserveNew>(*journal->reserve("k", kEffect, kExpectation)));
}

TEST_F(DurableEffectJournalTest, FailedWriteOfARetryRestoresTheFailedRecord) {
  const EffectJournalRecord failed_record =
      journal_record("k", kEffect, kExpectation, EffectJournalState::failed, failed_receipt());
  auto journal = open_with({{"k", failed_record}});
  fs::remove(journal_path());
  fs::create_directory(journal_path());  // the rename over it fails

  auto failed = journal->reserve("k", kEffect, kExpectation);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, EffectJournalErrorKind::io);
  EXPECT_EQ(record_of(*journal, "k"), failed_record);

  fs::remove(journal_path());
  EXPECT_TRUE(std::holds_alternative<ReserveRetry>(*journal->reserve("k", kEffect, kExpectation)));
}

TEST_F(DurableEffectJournalTest, TransitionNeedsARecordAndFollowsAnyOrder) {
  auto journal = open_journal();
  auto missing = journal->transition("nope", EffectJournalState::executed, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "effect journal has no reservation for nope");
  EXPECT_FALSE(fs::exists(journal_path()));

  ASSERT_TRUE(journal->reserve("k", kEffect, kExpectation));
  ASSERT_TRUE(journal->transition("k", EffectJournalState::verified, verified_receipt(kEffect)));
  ASSERT_TRUE(journal->transition("k", EffectJournalState::reserved, std::nullopt));
  const EffectJournalRecord expected =
      journal_record("k", kEffect, kExpectation, EffectJournalState::reserved, std::nullopt);
  EXPECT_EQ(record_of(*journal, "k"), expected);
  EXPECT_EQ(read_bytes(journal_path()), write_journal_text({{"k", expected}}));
}

TEST_F(DurableEffectJournalTest, FailedTransitionWriteKeepsTheChangeInMemory) {
  auto journal = open_journal();
  ASSERT_TRUE(journal->reserve("k", kEffect, kExpectation));
  fs::remove(journal_path());
  fs::create_directory(journal_path());

  auto failed = journal->transition("k", EffectJournalState::executed, std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, EffectJournalErrorKind::io);
  EXPECT_EQ(record_of(*journal, "k")->state, EffectJournalState::executed);
}

TEST_F(DurableEffectJournalTest, SameKeyConcurrentlyIsReservedOnce) {
  auto journal = open_journal();
  constexpr int kThreads = 8;
  std::atomic<int> created{0};
  std::atomic<int> in_flight{0};
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        auto answer = journal->reserve("k", kEffect, kExpectation);
        if (answer && std::holds_alternative<ReserveNew>(*answer)) ++created;
        if (answer && std::holds_alternative<ReserveInFlight>(*answer)) ++in_flight;
      });
    }
  }
  EXPECT_EQ(created.load(), 1);
  EXPECT_EQ(in_flight.load(), kThreads - 1);
}

TEST_F(DurableEffectJournalTest, DifferentKeysConcurrentlyAreAllReservedAndWritten) {
  auto journal = open_journal();
  constexpr int kThreads = 8;
  std::atomic<int> created{0};
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        auto answer = journal->reserve("key-" + std::to_string(i), kEffect, kExpectation);
        if (answer && std::holds_alternative<ReserveNew>(*answer)) ++created;
      });
    }
  }
  EXPECT_EQ(created.load(), kThreads);
  journal.reset();
  auto reopened = open_journal();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_TRUE(record_of(*reopened, "key-" + std::to_string(i))) << i;
  }
}

class MigrationTest : public DurableEffectJournalTest {
 protected:
  void SetUp() override {
    journal_ = open_with({{"k", journal_record("k", kLegacyEffect, std::nullopt,
                                               EffectJournalState::verified, legacy_)}});
  }

  JournalResult<bool> migrate(const NativeReceipt& previous, NativeReceipt replacement) {
    return journal_->migrate_verified_binding("k", kLegacyEffect, std::nullopt, previous, kEffect,
                                              kExpectation, std::move(replacement));
  }

  const std::string kLegacyEffect = std::string(64, 'a');
  const NativeReceipt legacy_ = failed_receipt();
  std::unique_ptr<DurableEffectJournal> journal_;
};

TEST_F(MigrationTest, RebindsTheVerifiedRecord) {
  auto migrated = migrate(legacy_, verified_receipt(kEffect));
  ASSERT_TRUE(migrated) << migrated.error().message();
  EXPECT_TRUE(*migrated);
  const EffectJournalRecord rebound = journal_record(
      "k", kEffect, kExpectation, EffectJournalState::verified, verified_receipt(kEffect));
  EXPECT_EQ(record_of(*journal_, "k"), rebound);
  EXPECT_EQ(read_bytes(journal_path()), write_journal_text({{"k", rebound}}));
}

TEST_F(MigrationTest, RefusesAnInvalidNewReceipt) {
  NativeReceipt not_success = verified_receipt(kEffect);
  not_success.status = receipts::NativeReceiptStatus::partial;
  NativeReceipt other_effect = verified_receipt(std::string(64, 'b'));
  NativeReceipt bad_evidence = verified_receipt(kEffect);
  bad_evidence.evidence_digest = std::string(64, '0');
  for (const NativeReceipt& replacement : {not_success, other_effect, bad_evidence}) {
    auto migrated = migrate(legacy_, replacement);
    ASSERT_FALSE(migrated);
    EXPECT_EQ(migrated.error().message(), "effect journal verified migration receipt is invalid");
  }
}

TEST_F(MigrationTest, AnswersFalseWhenTheRecordDiffers) {
  const std::string before = read_bytes(journal_path());
  NativeReceipt other_previous = legacy_;
  other_previous.finished_at_unix_ms += 1;
  EXPECT_FALSE(migrate(other_previous, verified_receipt(kEffect)).value());
  EXPECT_FALSE(journal_
                   ->migrate_verified_binding("k", kLegacyEffect, "x", legacy_, kEffect,
                                              kExpectation, verified_receipt(kEffect))
                   .value());
  EXPECT_FALSE(journal_
                   ->migrate_verified_binding("missing", kLegacyEffect, std::nullopt, legacy_,
                                              kEffect, kExpectation, verified_receipt(kEffect))
                   .value());
  EXPECT_EQ(read_bytes(journal_path()), before);
}

TEST_F(MigrationTest, FailedWriteLeavesMemoryUnchanged) {
  const std::optional<EffectJournalRecord> before = record_of(*journal_, "k");
  fs::remove(journal_path());
  fs::create_directory(journal_path());
  auto migrated = migrate(legacy_, verified_receipt(kEffect));
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error().kind, EffectJournalErrorKind::io);
  EXPECT_EQ(record_of(*journal_, "k"), before);
}

}  // namespace
}  // namespace vask::execution::idempotency
