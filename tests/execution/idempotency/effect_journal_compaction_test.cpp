#include "execution/idempotency/effect_journal_compaction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "execution/idempotency/journal_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::idempotency {
namespace {

namespace fs = std::filesystem;
using receipts::NativeReceipt;
using test::journal_record;
using test::read_bytes;
using test::receipt_with_text;
using test::write_bytes;

using test::kEffect;
using test::kExpectation;

EffectJournalRecord record_of_state(const std::string& key, EffectJournalState state,
                                    std::optional<NativeReceipt> receipt) {
  return journal_record(key, kEffect, kExpectation, state, std::move(receipt));
}

std::string settled_key(int i) {
  return "settled-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
}

std::set<std::string> keys_of(const EffectJournalRecords& records) {
  std::set<std::string> keys;
  for (const auto& [key, record] : records) keys.insert(key);
  return keys;
}

TEST(EffectJournalCompaction, DropsTheOldestSettledRecordsAndNothingElse) {
  using enum EffectJournalState;
  const std::string blob(1000, 'x');
  const auto receipt = [&](std::uint64_t at) { return receipt_with_text("test.cap", blob, at); };
  EffectJournalRecords records = {
      {"reserved", record_of_state("reserved", reserved, std::nullopt)},
      {"executed", record_of_state("executed", executed, std::nullopt)},
      {"unknown", record_of_state("unknown", unknown_outcome, receipt(1))},
      {"bare", record_of_state("bare", verified, std::nullopt)},
      {"v10", record_of_state("v10", verified, receipt(10))},
      {"f20", record_of_state("f20", failed, receipt(20))},
      {"v30", record_of_state("v30", verified, receipt(30))},
      {"v40", record_of_state("v40", verified, receipt(40))},
  };
  const std::size_t budget = record_text_bytes("v40", records.at("v40")) +
                             record_text_bytes("v30", records.at("v30")) +
                             record_text_bytes("f20", records.at("f20"));

  EXPECT_EQ(drop_oldest_settled(records, budget + 1), 2u);
  EXPECT_EQ(keys_of(records),
            (std::set<std::string>{"reserved", "executed", "unknown", "f20", "v30", "v40"}));
  // Within the budget nothing more goes; with none, every settled record goes.
  EXPECT_EQ(drop_oldest_settled(records, budget), 0u);
  EXPECT_EQ(drop_oldest_settled(records, 0), 3u);
  EXPECT_EQ(keys_of(records), (std::set<std::string>{"reserved", "executed", "unknown"}));
}

TEST(EffectJournalCompaction, DropsOnlyTheTextOfAFileRead) {
  struct Case {
    std::string name;
    std::optional<NativeReceipt> receipt;
    bool dropped;
  };
  NativeReceipt no_result = receipt_with_text("files.read", "secret", 1);
  no_result.native_result.reset();
  const std::vector<Case> cases = {
      {"a read", receipt_with_text("files.read", "secret", 1), true},
      {"another capability", receipt_with_text("notes.create", "secret", 1), false},
      {"no result", no_result, false},
      {"no receipt", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EffectJournalRecord record =
        record_of_state("k", EffectJournalState::verified, c.receipt);
    const EffectJournalRecord before = record;
    EXPECT_EQ(drop_unjournaled_results(record), c.dropped) << c.name;
    if (!c.dropped) {
      EXPECT_EQ(record, before) << c.name;
      continue;
    }
    foundation::Json expected = *before.receipt->native_result;
    expected.erase("text");
    EXPECT_EQ(record.receipt->native_result, expected) << c.name;
  }
}

class CompactedJournal : public ::testing::Test {
 protected:
  fs::path journal_path() const { return effect_journal_path(root_.path()); }

  std::unique_ptr<DurableEffectJournal> open_journal() {
    auto journal = DurableEffectJournal::open(journal_path());
    EXPECT_TRUE(journal) << journal.error().message();
    return journal ? std::move(*journal) : nullptr;
  }

  test_support::TempDir root_;
};

TEST_F(CompactedJournal, OpeningDropsTheTextsOfReadsAndWritesTheFileBack) {
  using enum EffectJournalState;
  const NativeReceipt read = receipt_with_text("files.read", "private line\n", 5);
  write_bytes(journal_path(),
              write_journal_text({
                  {"read", record_of_state("read", verified, read)},
                  {"read-unknown",
                   record_of_state("read-unknown", unknown_outcome,
                                   receipt_with_text("files.read", "private line\n", 6))},
                  {"note", record_of_state("note", verified,
                                           receipt_with_text("notes.create", "kept note", 7))},
              }));

  auto journal = open_journal();
  ASSERT_TRUE(journal);
  const std::string text = read_bytes(journal_path());
  EXPECT_EQ(text.find("private line"), std::string::npos) << text;
  EXPECT_NE(text.find("kept note"), std::string::npos);

  // The read stays verified, with its digest, and is still answered as such.
  NativeReceipt reduced = read;
  reduced.native_result->erase("text");
  EXPECT_EQ(journal->lookup("read").value()->receipt, reduced);
  EXPECT_EQ(std::get<ReserveVerified>(journal->reserve("read", kEffect, kExpectation).value())
                .receipt,
            reduced);
  EXPECT_EQ(journal->lookup("read-unknown").value()->state, unknown_outcome);
}

TEST_F(CompactedJournal, AJournalTooLargeToReadWholeOpensWithoutItsTexts) {
  using enum EffectJournalState;
  const std::string page = std::string(12 * 1024 * 1024, 'p');
  EffectJournalRecords records = {{"left-reserved", record_of_state("left-reserved", reserved,
                                                                    std::nullopt)}};
  for (int i = 0; i < 3; ++i) {
    const std::string key = "read-" + std::to_string(i);
    records[key] = record_of_state(key, verified, receipt_with_text("files.read", page, 10 + i));
  }
  write_bytes(journal_path(), write_journal_text(records));
  ASSERT_GT(fs::file_size(journal_path()), kMaxEffectJournalBytes);

  auto journal = open_journal();
  ASSERT_TRUE(journal);
  EXPECT_LT(fs::file_size(journal_path()), 64u * 1024);
  for (auto& [key, record] : records) drop_unjournaled_results(record);
  for (const auto& [key, record] : records) EXPECT_EQ(journal->lookup(key).value(), record) << key;
  // The record left reserved is still there, and still abandoned.
  EXPECT_TRUE(std::holds_alternative<ReserveAbandoned>(
      journal->reserve("left-reserved", kEffect, kExpectation).value()));
}

TEST_F(CompactedJournal, GrowingPastTheMarkLetsGoOfTheOldestSettledRecords) {
  using enum EffectJournalState;
  const std::string blob(1100 * 1024, 'b');
  EffectJournalRecords records = {
      {"stuck-reserved", record_of_state("stuck-reserved", reserved, std::nullopt)},
      {"stuck-unknown", record_of_state("stuck-unknown", unknown_outcome,
                                        receipt_with_text("notes.create", "small", 0))},
  };
  constexpr int kSettled = 14;  // just under the mark
  for (int i = 1; i <= kSettled; ++i) {
    const std::string key = settled_key(i);
    records[key] = record_of_state(key, i % 2 ? verified : failed,
                                   receipt_with_text("notes.create", blob, i));
  }
  write_bytes(journal_path(), write_journal_text(records));
  const std::string written = read_bytes(journal_path());
  ASSERT_LT(written.size(), kCompactJournalAboveBytes);

  auto journal = open_journal();
  ASSERT_TRUE(journal);
  EXPECT_EQ(read_bytes(journal_path()), written);  // nothing to compact yet
  ASSERT_TRUE(journal->reserve("newest", kEffect, kExpectation));
  ASSERT_TRUE(journal->transition("newest", verified,
                                  receipt_with_text("notes.create", blob, 100)));
  ASSERT_GT(fs::file_size(journal_path()), kCompactJournalAboveBytes);
  ASSERT_TRUE(journal->reserve("after", kEffect, kExpectation));

  EXPECT_LE(fs::file_size(journal_path()), kSettledRecordBudgetBytes + 64 * 1024);
  journal.reset();
  auto reopened = open_journal();
  for (const char* key : {"stuck-reserved", "stuck-unknown", "newest", "after"}) {
    EXPECT_TRUE(reopened->lookup(key).value()) << key;
  }
  // What is left of the settled records is the newest ones.
  int oldest_kept = kSettled + 1;
  for (int i = kSettled; i >= 1; --i) {
    if (!reopened->lookup(settled_key(i)).value()) break;
    oldest_kept = i;
  }
  EXPECT_GT(oldest_kept, 1);
  EXPECT_LE(oldest_kept, kSettled);
  for (int i = 1; i < oldest_kept; ++i) {
    EXPECT_FALSE(reopened->lookup(settled_key(i)).value()) << i;
  }
  // A key let go of counts as new.
  EXPECT_TRUE(std::holds_alternative<ReserveNew>(
      reopened->reserve("settled-01", kEffect, kExpectation).value()));
}

}  // namespace
}  // namespace vask::execution::idempotency
